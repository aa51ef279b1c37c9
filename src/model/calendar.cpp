/*
 * Turns day text, RFC 3339 text and local wall-clock times into dates and instants, and finds the
 * second at which a local day begins. The parsers move one position through the text with small
 * readers and accept it only if the position ends at the end. Local time is worked out from zone
 * offsets: offset_at asks the system, and resolve_wall tries the offsets near a wall time to see
 * which ones fit. The public functions for local time call tzset() first, because the helpers
 * depend on it.
 */
#include "model/calendar.hpp"

#include <time.h>

#include <algorithm>
#include <limits>
#include <vector>

#include <fmt/format.h>

namespace quillo {

namespace {

using namespace std::chrono;

// Reads 1..max_digits ASCII digits at `pos`.
std::optional<int> read_digits(std::string_view text, std::size_t& pos, std::size_t min_digits, std::size_t max_digits) {
  std::size_t start = pos;
  int value = 0;
  while (pos < text.size() && pos - start < max_digits && text[pos] >= '0' && text[pos] <= '9') {
    value = value * 10 + (text[pos] - '0');
    ++pos;
  }
  // On failure pos may already have moved, so callers give up instead of trying another reading.
  // Digits past max_digits stay unread and make the caller's next step fail.
  if (pos - start < min_digits) return std::nullopt;
  return value;
}

bool read_char(std::string_view text, std::size_t& pos, char c) {
  if (pos < text.size() && text[pos] == c) {
    ++pos;
    return true;
  }
  return false;
}

bool read_either(std::string_view text, std::size_t& pos, char a, char b) {
  return read_char(text, pos, a) || read_char(text, pos, b);
}

// The zone offset (seconds east of UTC) in force at `t`; tzset() must have run.
long offset_at(std::int64_t t) {
  time_t tt = static_cast<time_t>(t);
  struct tm tm {};
  // If the system cannot convert the time, it is treated as UTC.
  if (!localtime_r(&tt, &tm)) return 0;
  return tm.tm_gmtoff;
}

// The local clock reading at `t`, counted in seconds as if that reading were UTC.
std::int64_t wall_of(std::int64_t t) { return t + offset_at(t); }

// Whole seconds the nanosecond clock can hold.
constexpr std::int64_t kClockSeconds = std::numeric_limits<Instant::rep>::max() / 1'000'000'000;

std::optional<Instant> from_seconds(std::int64_t s) {
  // Beyond this limit the conversion to nanoseconds would overflow.
  if (s > kClockSeconds || s < -kClockSeconds) return std::nullopt;
  return Instant(seconds(s));
}

// Every instant whose wall-clock time is `w`, in order.
std::vector<std::int64_t> resolve_wall(std::int64_t w) {
  // A match must use an offset in force within two days of the wall time.
  std::vector<long> offsets;
  // Samples every six hours from 48 hours before to 48 hours after, keeping each distinct offset
  // once.
  for (std::int64_t k = -8; k <= 8; ++k) {
    long o = offset_at(w + k * 6 * 3600);
    if (std::find(offsets.begin(), offsets.end(), o) == offsets.end()) offsets.push_back(o);
  }
  std::vector<std::int64_t> hits;
  for (long o : offsets) {
    std::int64_t t = w - o;
    // An offset counts only if it is in force at the instant it leads to. If clocks go from +1 h
    // to +2 h at 01:00 UTC, 02:30 gives 01:30 UTC or 00:30 UTC; neither has the offset used, so
    // there is no hit.
    if (offset_at(t) == o && std::find(hits.begin(), hits.end(), t) == hits.end()) hits.push_back(t);
  }
  std::sort(hits.begin(), hits.end());
  return hits;
}

}  // namespace

std::optional<Date> parse_day(std::string_view text) {
  std::size_t pos = 0;
  auto y = read_digits(text, pos, 1, 4);
  if (!y || !read_char(text, pos, '-')) return std::nullopt;
  auto m = read_digits(text, pos, 1, 2);
  if (!m || !read_char(text, pos, '-')) return std::nullopt;
  auto d = read_digits(text, pos, 1, 2);
  if (!d || pos != text.size()) return std::nullopt;
  Date date{year{*y}, month{static_cast<unsigned>(*m)}, day{static_cast<unsigned>(*d)}};
  if (!date.ok()) return std::nullopt;
  return date;
}

// Counting in days carries over month and year ends: 2025-01-31 plus 1 is 2025-02-01.
Date date_add_days(Date d, long n) { return Date{sys_days{d} + days{n}}; }

std::optional<Instant> parse_rfc3339(std::string_view text) {
  std::size_t pos = 0;
  auto y = read_digits(text, pos, 4, 4);
  if (!y || !read_char(text, pos, '-')) return std::nullopt;
  auto mo = read_digits(text, pos, 2, 2);
  if (!mo || !read_char(text, pos, '-')) return std::nullopt;
  auto d = read_digits(text, pos, 2, 2);
  if (!d || !read_either(text, pos, 'T', 't')) return std::nullopt;
  auto h = read_digits(text, pos, 2, 2);
  if (!h || !read_char(text, pos, ':')) return std::nullopt;
  auto mi = read_digits(text, pos, 2, 2);
  if (!mi || !read_char(text, pos, ':')) return std::nullopt;
  auto s = read_digits(text, pos, 2, 2);
  if (!s) return std::nullopt;
  std::int64_t nanos = 0;
  if (read_char(text, pos, '.')) {
    std::size_t start = pos, digits = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
      // Digits after the ninth are read but dropped, so the fraction is cut and not rounded.
      if (digits < 9) {
        nanos = nanos * 10 + (text[pos] - '0');
        ++digits;
      }
      ++pos;
    }
    if (pos == start) return std::nullopt;
    // Scales a short fraction to nanoseconds: ".5" becomes 500000000.
    for (; digits < 9; ++digits) nanos *= 10;
  }
  long offset = 0;
  if (!read_either(text, pos, 'Z', 'z')) {
    int sign = 0;
    if (read_char(text, pos, '+')) sign = 1;
    else if (read_char(text, pos, '-')) sign = -1;
    else return std::nullopt;
    auto oh = read_digits(text, pos, 2, 2);
    if (!oh || !read_char(text, pos, ':')) return std::nullopt;
    auto om = read_digits(text, pos, 2, 2);
    if (!om || *oh > 23 || *om > 59) return std::nullopt;
    offset = sign * (*oh * 3600L + *om * 60L);
  }
  if (pos != text.size()) return std::nullopt;
  Date date{year{*y}, month{static_cast<unsigned>(*mo)}, day{static_cast<unsigned>(*d)}};
  // Second 60 is let through for leap seconds and counts as the first second of the next minute.
  if (!date.ok() || *h > 23 || *mi > 59 || *s > 60) return std::nullopt;
  // The offset is subtracted, since it says how far local time is ahead: 12:00:00+02:00 is
  // 10:00:00 UTC.
  const std::int64_t secs = sys_days{date}.time_since_epoch() / seconds(1) + *h * 3600L + *mi * 60L + *s - offset;
  // The limit itself is excluded to leave room for the fraction added next.
  if (secs >= kClockSeconds || secs <= -kClockSeconds) return std::nullopt;
  return Instant(duration_cast<Instant::duration>(seconds(secs) + nanoseconds(nanos)));
}

LocalParts local_parts_of(Instant t) {
  tzset();
  // Rounds down, so half a second before 1970 falls in second -1 and not in second 0.
  time_t tt = static_cast<time_t>(floor<seconds>(t).time_since_epoch().count());
  struct tm tm {};
  if (!localtime_r(&tt, &tm)) return {};
  // tm_wday counts from Sunday as 0; the shift makes Monday (1) 0 and Sunday (0) 6.
  return LocalParts{tm.tm_hour, (tm.tm_wday + 6) % 7, tm.tm_mon + 1};
}

LocalResolution local_from_naive(local_seconds wall) {
  tzset();
  LocalResolution r;
  auto hits = resolve_wall(wall.time_since_epoch().count());
  if (hits.empty()) return r;
  auto earliest = from_seconds(hits.front()), latest = from_seconds(hits.back());
  if (!earliest || !latest) return r;
  r.kind = hits.size() == 1 ? LocalResolution::Kind::Single : LocalResolution::Kind::Ambiguous;
  r.earliest = *earliest;
  r.latest = *latest;
  return r;
}

std::int64_t local_day_start(Date d) {
  tzset();
  const std::int64_t midnight = sys_days{d}.time_since_epoch() / seconds(1);
  auto hits = resolve_wall(midnight);
  if (!hits.empty()) return hits.front();
  // Midnight was skipped: the day begins when the clock jumped past it.
  std::int64_t lo = midnight - 2 * 86'400, hi = midnight + 2 * 86'400;
  // Keeps the local clock before midnight at lo and at or past it at hi. When the two are one
  // second apart, hi is the first second of the day.
  while (hi - lo > 1) {
    std::int64_t mid = lo + (hi - lo) / 2;
    (wall_of(mid) >= midnight ? hi : lo) = mid;
  }
  return hi;
}

Result<DayBounds> local_day_bounds_utc(std::string_view day) {
  auto d = parse_day(day);
  if (!d) return AppError::bad_input("date must be YYYY-MM-DD");
  // The end is computed as the start of the next day, not by adding 24 hours, so it stays right
  // across a clock change.
  return DayBounds{format_rfc3339_parts(local_day_start(*d), 0),
                   format_rfc3339_parts(local_day_start(date_add_days(*d, 1)), 0)};
}

Result<std::pair<Date, Date>> parse_date_range(std::string_view start, std::string_view end) {
  auto first = parse_day(start);
  if (!first) return AppError::bad_input("start invalid");
  auto last = parse_day(end);
  if (!last) return AppError::bad_input("end invalid");
  if (*last < *first) return AppError::bad_input("end before start");
  if (range_too_long(*first, *last)) return range_too_long_error();
  return std::pair{*first, *last};
}

bool range_too_long(Date first, Date last) {
  // The difference leaves out one end: 3699 means 3700 days and passes, 3700 means 3701 and is too
  // long.
  return (sys_days{last} - sys_days{first}).count() >= kMaxRangeDays;
}

AppError range_too_long_error() { return AppError::bad_input(fmt::format("range longer than {} days", kMaxRangeDays)); }

}  // namespace quillo
