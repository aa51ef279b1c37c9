#pragma once
// Turning a user's search text into an FTS5 MATCH expression. Every word becomes a quoted prefix
// term, so punctuation, operators and column names in ordinary text never reach FTS5's syntax.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/white_space.hpp"

namespace quillo {

// One term per word (words split on Unicode white space): `"word"*` with the word's own double
// quotes (and NUL characters, which would end FTS5's reading of the text) removed. Words made
// only of those give no term.
std::vector<std::string> fts_prefix_terms(std::string_view text);

// The terms of the trimmed text joined by single spaces; empty when there is nothing to search for.
std::string fts_match_text(std::string_view query);

}  // namespace quillo
