#pragma once
// Calendar days of the user's local time zone ("%Y-%m-%d"). The instant comes from the Clock, the
// zone's offset from glibc (TZ or /etc/localtime, read again at every call).
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "model/clock.hpp"
#include "model/ids.hpp"

namespace quillo {

// An instant with the offset from UTC that the local zone has at that instant.
struct LocalDateTime {
  Instant instant;
  std::chrono::seconds offset{0};
  bool operator==(const LocalDateTime&) const = default;
};

// The local zone's offset at `t`; 0 when the system cannot tell.
std::chrono::seconds local_offset_at(Instant t);
LocalDateTime to_local(Instant t);
LocalDateTime local_now(const Clock& clock);

// The wall-clock date of instant + offset.
std::chrono::year_month_day date_of_offset_datetime(Instant t, std::chrono::seconds offset);
std::chrono::year_month_day local_date_of(const LocalDateTime& t);
// "%Y-%m-%d": four-digit year, two-digit month and day.
std::string date_to_string(std::chrono::year_month_day day);
// The current local day as text.
std::string today_string(const Clock& clock);
// Day text exactly as date_to_string writes it ("%Y-%m-%d", ten characters) naming a real
// calendar date; none otherwise ("2024-02-30", "2024-2-3", "not-a-day").
std::optional<std::chrono::year_month_day> parse_day_text(std::string_view text);

// n whole days of exactly 86,400 s each; none when |n| exceeds 106,751,991,167 days.
std::optional<std::chrono::seconds> days_duration(std::int64_t n);
// Moves the instant by exactly `span` and takes the zone's offset at the new instant; none when
// the result leaves the clock's range.
std::optional<LocalDateTime> shift_local(const LocalDateTime& t, std::chrono::seconds span);

}  // namespace quillo
