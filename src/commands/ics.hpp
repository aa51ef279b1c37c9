#pragma once
// The calendar export: tasks with a deadline as iCalendar text (RFC 5545), CR LF line ends.
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/records.hpp"

namespace quillo {

// When an event stands, in iCalendar form. A date-time deadline is one UTC instant
// ("20260517T090000Z"); a bare date is an all-day event ("20260517" up to the next day).
struct IcsTime {
  bool all_day = false;
  std::string start;  // DTSTART value (and DTEND for a date-time)
  std::string end;    // DTEND value of an all-day event
};

// Reads a deadline: "YYYY-MM-DD", or a date-time with optional seconds, fraction and offset
// ("Z", "+HH:MM", "+HHMM"; none reads as UTC). Anything else gives nothing.
std::optional<IcsTime> ics_time_of_deadline(std::string_view deadline);

// Escapes TEXT: backslash, semicolon and comma get a backslash; a line break (LF, CR LF or CR)
// becomes one space in a summary or "\n" in a description; other control characters are dropped.
std::string ics_escape(std::string_view text, bool description);

// One content line with its CR LF, folded so that no line holds more than 75 octets: the rest
// goes on lines that start with a space, never inside a UTF-8 character.
std::string ics_fold(std::string_view line);

// "20260517T090000Z": a UTC date-time, seconds cut.
std::string ics_stamp(std::chrono::system_clock::time_point t);

// The whole calendar, one event per task in the given order (DESCRIPTION only for tasks with
// notes); DTSTAMP is `exported_at`, when this copy was made. Tasks whose deadline cannot be read
// are left out and handed to `on_skipped`.
std::string build_ics(const std::vector<Task>& tasks, std::chrono::system_clock::time_point exported_at,
                      const std::function<void(const Task&)>& on_skipped = {});

}  // namespace quillo
