#pragma once
// Turning a user's search text into an FTS5 MATCH expression. Every word becomes a quoted prefix
// term, so punctuation, operators and column names in ordinary text never reach FTS5's syntax.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quillo {

// The characters with the Unicode White_Space property.
bool is_unicode_white_space(std::uint32_t code_point);
// Length in bytes of the white-space character that starts at byte `i` of `s`, or 0 when none
// starts there. Bytes that are not well-formed UTF-8 count as one non-space character each.
std::size_t unicode_white_space_at(std::string_view s, std::size_t i);
// `s` without Unicode white space at either end.
std::string_view trim_unicode_white_space(std::string_view s);

// One term per word (words split on Unicode white space): `"word"*` with the word's own double
// quotes (and NUL characters, which would end FTS5's reading of the text) removed. Words made
// only of those give no term.
std::vector<std::string> fts_prefix_terms(std::string_view text);

// The terms of the trimmed text joined by single spaces; empty when there is nothing to search for.
std::string fts_match_text(std::string_view query);

}  // namespace quillo
