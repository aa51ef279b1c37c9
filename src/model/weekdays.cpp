#include "model/weekdays.hpp"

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

}  // namespace quillo
