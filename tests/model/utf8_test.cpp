/*
 * Pins how UTF-8 bytes are decoded, encoded, repaired and cut. One table drives decode, valid and
 * append over the same bytes, so the three must agree on what a well-formed character is. The
 * later tests carry the same rules into sanitize, the boundary functions, the position of a fault
 * and the lossy reader. Expected text is written as byte escapes, which keeps the results
 * independent of how the source is encoded.
 */
#include "model/utf8.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

namespace quillo {
namespace {

struct Sequence {
  std::string bytes;
  std::uint32_t code_point;  // meaningful when length > 0
  std::size_t length;        // 0: not a well-formed character
};

TEST(Utf8, DecodesWellFormedCharactersAndNothingElse) {
  // The good rows sit on the edges of each length: one byte ends at 0x7F, two bytes cover 0x80 to
  // 0x7FF, three start at 0x800 and four at 0x10000. 0xD7FF and 0xE000 are the neighbours of the
  // surrogate range.
  const Sequence cases[] = {
      {"A", 'A', 1},
      {"\x7F", 0x7F, 1},
      {"\xC2\x80", 0x80, 2},
      {"\xDF\xBF", 0x7FF, 2},
      {"\xE0\xA0\x80", 0x800, 3},
      {"\xED\x9F\xBF", 0xD7FF, 3},
      {"\xEE\x80\x80", 0xE000, 3},
      {"\xEF\xBF\xBD", 0xFFFD, 3},
      {"\xF0\x90\x80\x80", 0x10000, 4},
      {"\xF4\x8F\xBF\xBF", 0x10FFFF, 4},
      {"\x80", 0, 0},                  // a continuation byte alone
      {"\xC0\x80", 0, 0},              // overlong NUL
      {"\xC1\xBF", 0, 0},              // overlong
      {"\xE0\x9F\xBF", 0, 0},          // overlong
      {"\xF0\x8F\xBF\xBF", 0, 0},      // overlong
      {"\xED\xA0\x80", 0, 0},          // a surrogate
      {"\xED\xBF\xBF", 0, 0},          // a surrogate
      {"\xF4\x90\x80\x80", 0, 0},      // above U+10FFFF
      {"\xF5\x80\x80\x80", 0, 0},
      {"\xFF", 0, 0},
      {"\xE2\x82", 0, 0},              // cut short
      {"\xE2\x28\xA1", 0, 0},          // a bad continuation
  };
  for (const auto& c : cases) {
    auto got = utf8::decode(c.bytes, 0);
    EXPECT_EQ(got.length, c.length) << ::testing::PrintToString(c.bytes);
    if (c.length) EXPECT_EQ(got.code_point, c.code_point) << ::testing::PrintToString(c.bytes);
    // A row holds at most one character, so its text is valid exactly when the decoded length
    // covers all the bytes. A bad row has length 0 against a size of at least 1, so false is
    // expected.
    EXPECT_EQ(utf8::valid(c.bytes), c.length == c.bytes.size()) << ::testing::PrintToString(c.bytes);
    if (c.length) {
      std::string encoded;
      utf8::append(encoded, c.code_point);
      EXPECT_EQ(encoded, c.bytes);
    }
  }
}

TEST(Utf8, SanitizeReplacesEachBadByteAndKeepsTheRest) {
  EXPECT_EQ(utf8::sanitize("plain"), "plain");
  EXPECT_EQ(utf8::sanitize("caf\xC3\xA9"), "caf\xC3\xA9");
  // The literals are split because a hex escape swallows every hex digit after it: without the
  // gap, the b would become part of the escape.
  EXPECT_EQ(utf8::sanitize("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
  // One replacement per byte, not one per broken character: three bad bytes in, three times U+FFFD
  // out.
  EXPECT_EQ(utf8::sanitize("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(utf8::sanitize("x\xE2\x82"), "x\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_TRUE(utf8::valid(""));
  EXPECT_FALSE(utf8::valid("ok\xC3"));
}

TEST(Utf8, FloorBoundaryStepsBackToTheStartOfTheCharacterItFallsIn) {
  // "a" "é" (2 bytes) "€" (3 bytes) "😀" (4 bytes): characters start at 0, 1, 3 and 6.
  const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
  const std::size_t expected[] = {0, 1, 1, 3, 3, 3, 6, 6, 6, 6};
  for (std::size_t i = 0; i < text.size(); ++i) EXPECT_EQ(utf8::floor_boundary(text, i), expected[i]) << i;
  EXPECT_EQ(utf8::floor_boundary(text, text.size()), text.size());
  EXPECT_EQ(utf8::floor_boundary(text, 99), text.size());
  EXPECT_EQ(utf8::floor_boundary("", 0), 0u);
  // Continuation bytes with no start before them step back to the front.
  EXPECT_EQ(utf8::floor_boundary("\x80\x80x", 1), 0u);

  // The limit is in bytes. Five bytes would end inside the euro sign, which fills bytes 3 to 5, so
  // the cut falls back to 3; six bytes end just after it.
  EXPECT_EQ(utf8::prefix(text, 5), "a\xC3\xA9");
  EXPECT_EQ(utf8::prefix(text, 6), "a\xC3\xA9\xE2\x82\xAC");
  EXPECT_EQ(utf8::prefix(text, 99), text);
}

TEST(Utf8, LossyAndPrefix) {
  EXPECT_EQ(utf8::sanitize("caf\xC3\xA9"), "caf\xC3\xA9");
  EXPECT_EQ(utf8::sanitize("a\xC3"), "a\xEF\xBF\xBD");
  EXPECT_EQ(utf8::sanitize("\xFF" "b\xED\xA0\x80"), "\xEF\xBF\xBD" "b\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(utf8::prefix("abc", 5), "abc");
  EXPECT_EQ(utf8::prefix("ab\xE2\x82\xAC", 4), "ab");
  EXPECT_EQ(utf8::prefix("ab\xE2\x82\xAC", 5), "ab\xE2\x82\xAC");
  EXPECT_EQ(utf8::prefix("ab\xE2\x82\xACz", 5), "ab\xE2\x82\xAC");
}

// The vault names the first fault of a decrypted text by its index and length.
TEST(Utf8, FirstFaultNamesWhereAndHowLong) {
  struct Case {
    std::string text;
    std::optional<std::pair<std::size_t, std::size_t>> fault;  // index, length (0: cut short)
  };
  // Length 0 means the text ended while the sequence could still have been completed. Otherwise it
  // counts the bytes that fitted before the break: E2 82 followed by a bracket gives 2, while E0
  // 80 already fails at its second byte and gives 1.
  for (const auto& c : {Case{"plain caf\xC3\xA9", std::nullopt}, Case{"a\xFF", std::pair{1, 1}},
                        Case{"\xC3(", std::pair{0, 1}}, Case{"ab\xE2\x82(", std::pair{2, 2}},
                        Case{"x\xE2\x82", std::pair{1, 0}}, Case{"\xF0\x9F\x98", std::pair{0, 0}},
                        Case{"\xC0\x80", std::pair{0, 1}}, Case{"\xE0\x80\x80", std::pair{0, 1}},
                        Case{"\xED\xA0\x80", std::pair{0, 1}}, Case{"\xF4\x90\x80\x80", std::pair{0, 1}}}) {
    const auto got = utf8::first_fault(c.text);
    // Must stop the test on a mismatch, as the comparison below dereferences c.fault.
    ASSERT_EQ(got.has_value(), c.fault.has_value()) << ::testing::PrintToString(c.text);
    if (got) {
      EXPECT_EQ(std::pair(got->index, got->length), *c.fault) << ::testing::PrintToString(c.text);
    }
  }
}

// A lossy reader moves on by one byte at each bad one, reading U+FFFD there.
TEST(Utf8, LossyDecodeReadsTheReplacementForABadByte) {
  EXPECT_EQ(utf8::decode("\xFF", 0, utf8::Lossy).code_point, 0xFFFDu);
  EXPECT_EQ(utf8::decode("\xFF", 0, utf8::Lossy).length, 1u);
  // One byte, not two: a loop that adds the length meets 82 next, as a bad byte of its own.
  EXPECT_EQ(utf8::decode("\xE2\x82", 0, utf8::Lossy).length, 1u);
  EXPECT_EQ(utf8::decode("\xE2\x82\xAC", 0, utf8::Lossy).code_point, 0x20ACu);
  EXPECT_EQ(utf8::decode("\xE2\x82", 0, utf8::Strict).length, 0u);
}

}  // namespace
}  // namespace quillo
