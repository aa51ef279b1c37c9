/*
 * Converts weekday lists to comma-separated text and back; an absent list stays absent, while an
 * empty one becomes empty text.
 */
#include "model/weekdays.hpp"

#include <charconv>

namespace quillo {

std::string join_weekdays(const std::vector<std::int64_t>& days) {
  std::string out;
  for (std::size_t i = 0; i < days.size(); ++i) {
    if (i) out += ',';
    out += std::to_string(days[i]);
  }
  return out;
}

std::optional<std::string> join_weekdays(const std::optional<std::vector<std::int64_t>>& days) {
  if (!days) return std::nullopt;
  return join_weekdays(*days);
}

// Pieces that are not whole numbers are dropped without an error, and no range is checked:
// "1,x,+9" gives 1 and 9. Spaces are not trimmed, so " 2" is dropped.
std::vector<std::int64_t> split_weekdays(std::string_view text) {
  std::vector<std::int64_t> out;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find(',', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view piece = text.substr(start, end - start);
    // from_chars takes no plus sign, so one is removed first.
    if (piece.starts_with('+')) piece.remove_prefix(1);
    std::int64_t v = 0;
    if (!piece.empty() && piece[0] != '+') {
      auto [ptr, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), v);
      if (ec == std::errc() && ptr == piece.data() + piece.size() && piece != "-") out.push_back(v);
    }
    start = end + 1;
  }
  return out;
}

}  // namespace quillo
