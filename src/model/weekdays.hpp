#pragma once
// Weekday lists of habits and recurring rules: numbers in the arguments, one text in the row.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quillo {

// The numbers in decimal, in the order given, repeats kept, joined by "," without spaces; an
// empty list gives the empty text and no list gives none.
std::string join_weekdays(const std::vector<std::int64_t>& days);
std::optional<std::string> join_weekdays(const std::optional<std::vector<std::int64_t>>& days);

}  // namespace quillo
