/*
 * Checks how typed search text becomes full-text prefix terms and how those terms are joined into
 * one match string.
 */
#include <gtest/gtest.h>

#include "db/fts.hpp"

namespace quillo {
namespace {

using Terms = std::vector<std::string>;

// Double quotes in the text are dropped before each word is wrapped: oat"milk gives the one term
// "oatmilk"*, and a word of quotes alone gives none. Repeated words stay, as does their case. OR,
// * and title: end up inside quotes.
TEST(FtsPrefixTerms, SplitsOnUnicodeWhiteSpaceAndQuotesEachWord) {
  struct Case {
    const char* text;
    Terms terms;
  } cases[] = {
      {"  Buy milk ", {"\"Buy\"*", "\"milk\"*"}},
      {"buy\t\n\v\f\rmilk", {"\"buy\"*", "\"milk\"*"}},
      {"buy\u00A0milk\u3000now\u2009x\u0085y", {"\"buy\"*", "\"milk\"*", "\"now\"*", "\"x\"*", "\"y\"*"}},
      {"buy \"oat milk\"", {"\"buy\"*", "\"oat\"*", "\"milk\"*"}},
      {"oat\"milk", {"\"oatmilk\"*"}},
      {"\"\" \"", {}},
      {"", {}},
      {"follow-up don't c++ e.g. OR title:milk * (x", {"\"follow-up\"*", "\"don't\"*", "\"c++\"*", "\"e.g.\"*",
                                                      "\"OR\"*", "\"title:milk\"*", "\"*\"*", "\"(x\"*"}},
      {"Café milk milk", {"\"Café\"*", "\"milk\"*", "\"milk\"*"}},
  };
  for (const auto& c : cases) EXPECT_EQ(fts_prefix_terms(c.text), c.terms) << c.text;
}

TEST(FtsPrefixTerms, MatchTextJoinsTermsWithOneSpace) {
  EXPECT_EQ(fts_match_text("  Buy   milk "), "\"Buy\"* \"milk\"*");
  EXPECT_EQ(fts_match_text(" \t\u00A0"), "");
  EXPECT_EQ(fts_match_text("\"\""), "");
}

}  // namespace
}  // namespace quillo
