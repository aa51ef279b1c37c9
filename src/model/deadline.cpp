/*
 * Reads deadline text in one pass from left to right; the member check only asks whether that
 * reading succeeds. Two small readers share one index, moving it past what they accept and leaving
 * it alone otherwise, so optional parts can be tried in turn. Text that ends after the date is a
 * whole day, and anything longer must be a complete date-time, which is converted to UTC.
 */
#include "model/deadline.hpp"

#include <string>

namespace quillo {

namespace {

// Reads exactly `n` digits at `i`, advancing it.
std::optional<int> digits(std::string_view s, std::size_t& i, std::size_t n) {
  if (i + n > s.size()) return std::nullopt;
  int v = 0;
  for (std::size_t k = 0; k < n; ++k) {
    char c = s[i + k];
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  i += n;
  return v;
}

bool take(std::string_view s, std::size_t& i, char c) {
  if (i < s.size() && s[i] == c) {
    ++i;
    return true;
  }
  return false;
}

}  // namespace

std::optional<Deadline> read_deadline(std::string_view s) {
  using namespace std::chrono;
  std::size_t i = 0;
  auto y = digits(s, i, 4);
  if (!y || !take(s, i, '-')) return std::nullopt;
  auto mo = digits(s, i, 2);
  if (!mo || !take(s, i, '-')) return std::nullopt;
  auto d = digits(s, i, 2);
  if (!d) return std::nullopt;
  year_month_day date{year{*y}, month{static_cast<unsigned>(*mo)}, day{static_cast<unsigned>(*d)}};
  if (!date.ok()) return std::nullopt;
  if (i == s.size()) {
    year_month_day next{sys_days{date} + days{1}};
    // The following day must have a four-digit year too, so "9999-12-31" is refused as a whole
    // day, while "9999-12-31T10:00:00Z" still reads.
    if (static_cast<int>(next.year()) > 9999) return std::nullopt;
    return Deadline{true, date, {}};
  }
  if (!(take(s, i, 'T') || take(s, i, 't') || take(s, i, ' '))) return std::nullopt;
  auto hh = digits(s, i, 2);
  if (!hh || !take(s, i, ':')) return std::nullopt;
  auto mm = digits(s, i, 2);
  if (!mm) return std::nullopt;
  int ss = 0;
  if (take(s, i, ':')) {
    auto sec = digits(s, i, 2);
    if (!sec) return std::nullopt;
    ss = *sec;
    if (take(s, i, '.')) {
      std::size_t start = i;
      while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
      if (i == start) return std::nullopt;  // a fraction of a second never changes the event's second
    }
  }
  // Second 60 is let through for leap seconds. The sum below carries it over, so 23:59:60 becomes
  // 00:00:00 of the next day.
  if (*hh > 23 || *mm > 59 || ss > 60) return std::nullopt;
  int offset_minutes = 0;
  // Nothing to do for "Z": the offset stays 0, as it does when no offset is written.
  if (take(s, i, 'Z') || take(s, i, 'z')) {
  } else if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    int sign = s[i] == '-' ? -1 : 1;
    ++i;
    auto oh = digits(s, i, 2);
    if (!oh) return std::nullopt;
    // The result is ignored because the colon is optional: "+0530" and "+05:30" both give 330
    // minutes.
    take(s, i, ':');
    auto om = digits(s, i, 2);
    if (!om || *oh > 23 || *om > 59) return std::nullopt;
    offset_minutes = sign * (*oh * 60 + *om);
  }
  if (i != s.size()) return std::nullopt;
  // Wall-clock time minus its offset is the UTC instant.
  sys_seconds utc = sys_days{date} + hours{*hh} + minutes{*mm} + seconds{ss} - minutes{offset_minutes};
  auto utc_day = floor<days>(utc);
  year_month_day ud{utc_day};
  // The offset can push a valid date over the edge, so the year is tested again:
  // 9999-12-31T23:30-01:00 lands in year 10000 and is refused.
  if (static_cast<int>(ud.year()) < 0 || static_cast<int>(ud.year()) > 9999) return std::nullopt;
  return Deadline{false, ud, utc};
}


Status check_deadline_member(std::string_view member, std::string_view text) {
  if (read_deadline(text)) return {};
  return AppError::bad_input(std::string(member) +
                             ": not a real date or date-time (\"YYYY-MM-DD\" or \"YYYY-MM-DDTHH:MM:SSZ\")");
}

}  // namespace quillo
