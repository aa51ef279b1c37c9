#pragma once
// A task's deadline as text: "YYYY-MM-DD" (a whole day), or a date-time with optional seconds,
// fraction and offset ("Z", "+HH:MM", "+HHMM"; none reads as UTC). Only real dates and times
// read: "2026-02-30T10:00:00Z" is no deadline.
#include <chrono>
#include <optional>
#include <string_view>

#include "model/error.hpp"

namespace quillo {

struct Deadline {
  bool all_day = false;
  std::chrono::year_month_day date;  // the day as written (all day), or the UTC day of the instant
  std::chrono::sys_seconds utc{};    // the instant (date-times only), whole seconds
};

// Nothing for text that is no deadline, or one outside the years 0 to 9999 in UTC.
std::optional<Deadline> read_deadline(std::string_view text);

// BadInput naming `member` when the text is no deadline.
Status check_deadline_member(std::string_view member, std::string_view text);

}  // namespace quillo
