#pragma once
// Weekday lists of habits and recurring rules: numbers in the arguments, one text in the row.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillo {

// The numbers in decimal, in the order given, repeats kept, joined by "," without spaces; an
// empty list gives the empty text and no list gives none.
std::string join_weekdays(const std::vector<std::int64_t>& days);
std::optional<std::string> join_weekdays(const std::optional<std::vector<std::int64_t>>& days);
// The stored text back into numbers: pieces between "," read as signed decimals (an optional
// sign, digits only, no spaces); pieces that do not read are dropped.
std::vector<std::int64_t> split_weekdays(std::string_view text);

}  // namespace quillo
