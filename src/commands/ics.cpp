#include "commands/ics.hpp"

#include <chrono>

#include <fmt/format.h>

#include "model/deadline.hpp"
#include "model/utf8.hpp"

namespace quillo {

namespace {

std::string compact_date(const std::chrono::year_month_day& d) {
  return fmt::format("{:04}{:02}{:02}", static_cast<int>(d.year()), static_cast<unsigned>(d.month()),
                     static_cast<unsigned>(d.day()));
}

}  // namespace

std::optional<IcsTime> ics_time_of_deadline(std::string_view s) {
  using namespace std::chrono;
  auto d = read_deadline(s);
  if (!d) return std::nullopt;
  if (d->all_day) {
    year_month_day next{sys_days{d->date} + days{1}};
    if (static_cast<int>(next.year()) > 9999) return std::nullopt;
    return IcsTime{true, compact_date(d->date), compact_date(next)};
  }
  auto utc_day = floor<days>(d->utc);
  hh_mm_ss<seconds> tod{d->utc - utc_day};
  return IcsTime{false,
                 fmt::format("{}T{:02}{:02}{:02}Z", compact_date(d->date), tod.hours().count(), tod.minutes().count(),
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

std::string ics_fold(std::string_view line) {
  constexpr std::size_t kMax = 75;
  std::string out;
  out.reserve(line.size() + line.size() / kMax * 3 + 2);
  std::size_t room = kMax;
  while (line.size() > room) {
    // Back off to the start of a character: a fold never splits a UTF-8 sequence.
    const std::size_t cut = utf8::floor_boundary(line, room);
    out.append(line.substr(0, cut));
    out += "\r\n ";
    line.remove_prefix(cut);
    room = kMax - 1;  // the leading space counts
  }
  out.append(line);
  out += "\r\n";
  return out;
}

std::string ics_stamp(std::chrono::system_clock::time_point t) {
  using namespace std::chrono;
  auto secs = floor<seconds>(t);
  auto day = floor<days>(secs);
  hh_mm_ss<seconds> tod{secs - day};
  return fmt::format("{}T{:02}{:02}{:02}Z", compact_date(year_month_day{day}), tod.hours().count(),
                     tod.minutes().count(), tod.seconds().count());
}

std::string build_ics(const std::vector<Task>& tasks, std::chrono::system_clock::time_point exported_at,
                      const std::function<void(const Task&)>& on_skipped) {
  std::string out = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Quillo//Tasks//EN\r\nCALSCALE:GREGORIAN\r\n";
  const std::string stamp = "DTSTAMP:" + ics_stamp(exported_at) + "\r\n";
  for (const auto& task : tasks) {
    if (!task.deadline_at) continue;
    auto when = ics_time_of_deadline(*task.deadline_at);
    if (!when) {
      if (on_skipped) on_skipped(task);
      continue;
    }
    out += "BEGIN:VEVENT\r\n";
    out += ics_fold("UID:" + task.id + "@quillo");
    // When this copy of the event was made.
    out += stamp;
    if (when->all_day) {
      out += "DTSTART;VALUE=DATE:" + when->start + "\r\n";
      out += "DTEND;VALUE=DATE:" + when->end + "\r\n";
    } else {
      out += "DTSTART:" + when->start + "\r\n";
      out += "DTEND:" + when->start + "\r\n";
    }
    out += ics_fold("SUMMARY:" + ics_escape(task.title, false));
    // An empty DESCRIPTION is refused by calendar parsers: without notes the line is left out.
    if (task.notes && !task.notes->empty()) out += ics_fold("DESCRIPTION:" + ics_escape(*task.notes, true));
    // An event's status is TENTATIVE, CONFIRMED or CANCELLED (COMPLETED belongs to a to-do): a
    // deadline stands whether or not the task is done.
    out += "STATUS:CONFIRMED\r\n";
    out += "END:VEVENT\r\n";
  }
  out += "END:VCALENDAR\r\n";
  return out;
}

}  // namespace quillo
