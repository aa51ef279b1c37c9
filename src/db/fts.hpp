#pragma once
// Turning a user's search text into an FTS5 MATCH expression. Every word becomes a quoted prefix
// term, so punctuation, operators and column names in ordinary text never reach FTS5's syntax.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "db/pool.hpp"
#include "model/error.hpp"
#include "model/white_space.hpp"

namespace quillo {

// The words of a text (split on Unicode white space) with their double quotes (and NUL
// characters, which would end FTS5's reading of the text) removed; words made only of those drop.
std::vector<std::string> fts_words(std::string_view text);

// One term per word: `"word"*`.
std::vector<std::string> fts_prefix_terms(std::string_view text);

// The terms of the trimmed text joined by single spaces; empty when there is nothing to search for.
std::string fts_match_text(std::string_view query);

// The rank of both searches: FTS5's bm25 with a match in the title (each table's second column,
// after the unindexed id) weighing ten times a match in the body, so a note or task named by the
// words comes before one that only mentions them often.
inline constexpr const char* kTitleFirstRank = "bm25(0.0, 10.0, 1.0)";

// What a search looks for: its MATCH text, and the words its exact titles are made of.
struct FtsQuery {
  using Fold = std::string (*)(std::string_view);
  std::string match;
  // A title equal to the query, word for word after `fold` (the caller's case folding), comes first.
  std::vector<std::string> folded_words;
  Fold fold = nullptr;

  bool same_title(std::string_view title) const;
};
FtsQuery fts_query(std::string_view query, FtsQuery::Fold fold);

// The rows of `fts_table` (an index whose second column is `title`, sharing its rows' rowid with
// `table`) whose title is the query's own text, in row order. Only the rows whose title begins
// with the query's words side by side are read.
Result<std::vector<std::int64_t>> exact_title_rows(Connection& conn, std::string_view fts_table, std::string_view table,
                                                   const FtsQuery& query);

}  // namespace quillo
