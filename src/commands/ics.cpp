#include "commands/ics.hpp"

#include <chrono>

#include <fmt/format.h>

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

std::string compact_date(const std::chrono::year_month_day& d) {
  return fmt::format("{:04}{:02}{:02}", static_cast<int>(d.year()), static_cast<unsigned>(d.month()),
                     static_cast<unsigned>(d.day()));
}

}  // namespace

std::optional<IcsTime> ics_time_of_deadline(std::string_view s) {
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
    if (static_cast<int>(next.year()) > 9999) return std::nullopt;
    return IcsTime{true, compact_date(date), compact_date(next)};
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
  if (*hh > 23 || *mm > 59 || ss > 60) return std::nullopt;
  int offset_minutes = 0;
  if (take(s, i, 'Z') || take(s, i, 'z')) {
  } else if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    int sign = s[i] == '-' ? -1 : 1;
    ++i;
    auto oh = digits(s, i, 2);
    if (!oh) return std::nullopt;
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
  if (static_cast<int>(ud.year()) < 0 || static_cast<int>(ud.year()) > 9999) return std::nullopt;
  hh_mm_ss<seconds> tod{utc - utc_day};
  return IcsTime{false,
                 fmt::format("{}T{:02}{:02}{:02}Z", compact_date(ud), tod.hours().count(), tod.minutes().count(),
                             tod.seconds().count()),
                 {}};
}

std::string ics_escape(std::string_view text, bool description) {
  std::string out;
  out.reserve(text.size());
  const char* line_break = description ? "\\n" : " ";
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    switch (c) {
      case '\\': out += "\\\\"; break;
      case ';': out += "\\;"; break;
      case ',': out += "\\,"; break;
      case '\n': out += line_break; break;
      case '\r':
        if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        out += line_break;
        break;
      default:
        // TEXT allows tab but no other control character.
        if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7F) break;
        out.push_back(c);
    }
  }
  return out;
}

std::string build_ics(const std::vector<Task>& tasks, const std::function<void(const Task&)>& on_skipped) {
  std::string out = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Quillo//Tasks//EN\r\nCALSCALE:GREGORIAN\r\n";
  for (const auto& task : tasks) {
    if (!task.deadline_at) continue;
    auto when = ics_time_of_deadline(*task.deadline_at);
    if (!when) {
      if (on_skipped) on_skipped(task);
      continue;
    }
    out += "BEGIN:VEVENT\r\n";
    out += "UID:" + task.id + "@quillo\r\n";
    if (when->all_day) {
      out += "DTSTAMP:" + when->start + "T000000Z\r\n";
      out += "DTSTART;VALUE=DATE:" + when->start + "\r\n";
      out += "DTEND;VALUE=DATE:" + when->end + "\r\n";
    } else {
      out += "DTSTAMP:" + when->start + "\r\n";
      out += "DTSTART:" + when->start + "\r\n";
      out += "DTEND:" + when->start + "\r\n";
    }
    out += "SUMMARY:" + ics_escape(task.title, false) + "\r\n";
    // An empty DESCRIPTION is refused by calendar parsers: without notes the line is left out.
    if (task.notes && !task.notes->empty()) out += "DESCRIPTION:" + ics_escape(*task.notes, true) + "\r\n";
    out += std::string("STATUS:") + (task.status == "done" ? "COMPLETED" : "CONFIRMED") + "\r\n";
    out += "END:VEVENT\r\n";
  }
  out += "END:VCALENDAR\r\n";
  return out;
}

}  // namespace quillo
