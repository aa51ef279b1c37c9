#pragma once
// Calendar days of the statistics: day text in and out, the UTC bounds of one local day, ranges
// of days. "Local" is the system's zone, read afresh at every call (glibc: tzset, localtime_r).
// A local day runs from its first instant to the first instant of the next day, so a day of a
// clock change lasts 23 or 25 hours and every instant belongs to exactly one day.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "model/days.hpp"
#include "model/error.hpp"
#include "model/ids.hpp"

namespace quillo {

using Date = std::chrono::year_month_day;

// "%Y-%m-%d": a year of 1 to 4 digits, a month and a day of 1 or 2 digits, nothing else, and an
// existing date ("2025-3-7" reads; "2025-02-29" does not).
std::optional<Date> parse_day(std::string_view text);
// The day `days` later (earlier when negative).
Date date_add_days(Date d, long days);

// An RFC 3339 instant with any fraction and an offset or "Z"; none outside the clock's range.
std::optional<Instant> parse_rfc3339(std::string_view text);

// Where an instant falls on the local clock, for bucketing.
struct LocalParts {
  int hour = 0;     // 0..23
  int weekday = 0;  // 0 = Monday .. 6 = Sunday
  int month = 1;    // 1..12
};
LocalParts local_parts_of(Instant t);

// A local wall-clock time resolved in the system zone: one instant, two (the clock passed it
// twice; earlier first) or none (the clock skipped it, or the time lies outside the clock's range).
struct LocalResolution {
  enum class Kind { Single, Ambiguous, None } kind = Kind::None;
  Instant earliest{};
  Instant latest{};
};
LocalResolution local_from_naive(std::chrono::local_seconds wall);

// The first second of a local day, in Unix seconds (years 0 to 9999 lie beyond the nanosecond
// clock): its midnight, the earlier one when midnight repeats, or the moment the clock jumped
// over it when it was skipped.
std::int64_t local_day_start(Date d);

struct DayBounds {
  std::string start;  // RFC 3339 UTC, as stored instants are written
  std::string end;
};
// The day's [start, next day's start) as text. BadInput "date must be YYYY-MM-DD".
Result<DayBounds> local_day_bounds_utc(std::string_view day);
// The most days a range of the statistics may hold, ends included: a little over ten years.
inline constexpr long kMaxRangeDays = 3700;
// BadInput "start invalid", "end invalid", "end before start", "range longer than 3700 days",
// checked in that order.
Result<std::pair<Date, Date>> parse_date_range(std::string_view start, std::string_view end);
// Whether first..last (ends included) holds more than kMaxRangeDays days.
bool range_too_long(Date first, Date last);
// The text of the error for a range that holds too many days.
AppError range_too_long_error();

}  // namespace quillo
