#pragma once
// Record ids, stored instants and small text helpers.
#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace quillo {

using Uuid = std::array<std::uint8_t, 16>;
using Instant = std::chrono::system_clock::time_point;

// A time-ordered UUID version 7: ids made by one process sort in creation order as text.
Uuid new_uuid_v7();
Uuid new_uuid_v7_at(Instant when);
std::string display_to_string(const Uuid& id);
void format_uuid_text(const Uuid& id, std::string& sink);
// Shorthand for the text id of a new row.
inline std::string new_id() { return display_to_string(new_uuid_v7()); }

// An instant as whole seconds since 1970 and the nanoseconds after them (0 to 999999999, before
// 1970 too).
struct UnixTime {
  std::int64_t seconds;
  std::uint32_t nanos;
};
UnixTime unix_time_of(Instant t);

// RFC 3339 UTC with "+00:00" and the shortest exact fraction of 0/3/6/9 digits.
std::string format_rfc3339(Instant t);
// Same for a (seconds, nanoseconds) pair; nanos may reach 2e9 for a leap second.
std::string format_rfc3339_parts(std::int64_t unix_seconds, std::uint32_t nanos);
// "20260102T030405Z": UTC to the second, safe in a file name.
std::string format_file_stamp(Instant t);

std::string trim_end_code_fences(std::string text);

}  // namespace quillo
