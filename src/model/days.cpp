/*
 * Carries an instant from the clock to a local calendar day and its text, and reads such text
 * back. The instant is paired with the zone's offset at that moment, and the date is read off the
 * sum of the two. Shifting works on the instant and looks the offset up anew. Nothing here keeps
 * state beyond the C library's own zone data.
 */
#include "model/days.hpp"

#include <time.h>

#include <cstdio>
#include <limits>

namespace quillo {

namespace {
using std::chrono::seconds;
using std::chrono::system_clock;

// Whole seconds representable by the clock: the nanosecond duration's range.
constexpr std::int64_t kMaxSeconds = std::numeric_limits<system_clock::rep>::max() / 1'000'000'000;
}  // namespace

seconds local_offset_at(Instant t) {
  // tzset() each time, so a changed TZ or /etc/localtime is seen at the next call.
  tzset();
  // Floor rather than a plain cast, which would round an instant before 1970 towards zero and so
  // into the following second.
  time_t secs = static_cast<time_t>(std::chrono::floor<seconds>(t.time_since_epoch()).count());
  tm local{};
  if (!localtime_r(&secs, &local)) return seconds{0};
  return seconds{local.tm_gmtoff};
}

LocalDateTime to_local(Instant t) { return {t, local_offset_at(t)}; }

LocalDateTime local_now(const Clock& clock) { return to_local(clock.now()); }

std::chrono::year_month_day date_of_offset_datetime(Instant t, seconds offset) {
  // The sum is wall-clock time held in a UTC type: 23:30 with an offset of 7200 s becomes 01:30,
  // so the floor to days gives the next date.
  auto wall = std::chrono::floor<seconds>(t) + offset;
  return std::chrono::year_month_day{std::chrono::floor<std::chrono::days>(wall)};
}

std::chrono::year_month_day local_date_of(const LocalDateTime& t) {
  return date_of_offset_datetime(t.instant, t.offset);
}

std::string date_to_string(std::chrono::year_month_day day) {
  char buf[32];
  int n = std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(day.year()),
                        static_cast<unsigned>(day.month()), static_cast<unsigned>(day.day()));
  return std::string(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
}

std::string today_string(const Clock& clock) { return date_to_string(local_date_of(local_now(clock))); }

std::optional<std::chrono::year_month_day> parse_day_text(std::string_view text) {
  // The length test comes first, since it keeps every index below within the text.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  int parts[3] = {0, 0, 0};
  const std::size_t starts[3] = {0, 5, 8}, lengths[3] = {4, 2, 2};
  for (int p = 0; p < 3; ++p) {
    for (std::size_t i = starts[p]; i < starts[p] + lengths[p]; ++i) {
      if (text[i] < '0' || text[i] > '9') return std::nullopt;
      parts[p] = parts[p] * 10 + (text[i] - '0');
    }
  }
  std::chrono::year_month_day day{std::chrono::year{parts[0]}, std::chrono::month{static_cast<unsigned>(parts[1])},
                                  std::chrono::day{static_cast<unsigned>(parts[2])}};
  // Digits alone do not make a date: "2024-02-30" gets this far as 2024, 2, 30 and fails here.
  if (!day.ok()) return std::nullopt;
  return day;
}

std::optional<seconds> days_duration(std::int64_t n) {
  // The widest span any caller may ask for; shifting an instant checks the clock's own range.
  constexpr std::int64_t kMaxDays = 106'751'991'167;
  // Tested before the multiplication so the product fits 64 bits. A span that passes may still be
  // too long for the clock: 200,000 days is 17,280,000,000 s, which shift_local refuses.
  if (n > kMaxDays || n < -kMaxDays) return std::nullopt;
  return seconds{n * 86'400};
}

std::optional<LocalDateTime> shift_local(const LocalDateTime& t, seconds span) {
  auto ns = t.instant.time_since_epoch().count();
  auto secs = span.count();
  // This bound keeps the multiplication by 1,000,000,000 from overflowing; the addition after it
  // needs its own test.
  if (secs > kMaxSeconds || secs < -kMaxSeconds) return std::nullopt;
  system_clock::rep moved;
  if (__builtin_add_overflow(ns, secs * 1'000'000'000, &moved)) return std::nullopt;
  return to_local(Instant(system_clock::duration(moved)));
}

}  // namespace quillo
