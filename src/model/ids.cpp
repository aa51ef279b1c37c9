/*
 * Makes time-ordered ids and writes ids and instants as text. An id takes its leading bytes from
 * the time and a counter shared by all threads under a lock, and the rest from a generator owned
 * by the calling thread. Instants are first split into seconds and nanoseconds, then printed by
 * plain calendar arithmetic in UTC.
 */
#include "model/ids.hpp"

#include <ctime>
#include <mutex>
#include <random>

#include <fmt/format.h>

namespace quillo {

namespace {
std::uint64_t random_u64() {
  thread_local std::mt19937_64 gen{std::random_device{}()};
  return gen();
}
}  // namespace

Uuid new_uuid_v7_at(Instant when) {
  // 48-bit millisecond time, then a 12-bit counter that keeps ids of one millisecond in order.
  static std::mutex mu;
  // The time and counter of the last id made. Both are read and written only under the lock, since
  // together they decide the next id.
  static std::uint64_t last_ms = 0;
  static std::uint16_t counter = 0;
  std::uint64_t ms = static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count());
  std::uint16_t seq;
  {
    std::lock_guard lock(mu);
    // A clock that stands still or runs back continues from the last time used, so ids still rise.
    // Such an id carries that later time, not `when`.
    if (ms <= last_ms) {
      ms = last_ms;
      if (++counter > 0x0FFF) {
        // Counter exhausted within one millisecond: borrow the next one.
        ++ms;
        counter = static_cast<std::uint16_t>(random_u64() & 0x01FF);
      }
    } else {
      // A start of at most 511 leaves at least 3,584 further ids before the 12-bit counter runs
      // out.
      counter = static_cast<std::uint16_t>(random_u64() & 0x01FF);
    }
    last_ms = ms;
    seq = counter;
  }
  Uuid u{};
  // Highest byte first, so comparing bytes or text compares times.
  for (int i = 0; i < 6; ++i) u[i] = static_cast<std::uint8_t>(ms >> (8 * (5 - i)));
  // The high half of this byte is the version, 7, and the low half the counter's top four bits:
  // 0x0ABC gives 0x7A here and 0xBC in the next byte.
  u[6] = static_cast<std::uint8_t>(0x70 | ((seq >> 8) & 0x0F));
  u[7] = static_cast<std::uint8_t>(seq & 0xFF);
  std::uint64_t r = random_u64();
  for (int i = 8; i < 16; ++i) u[i] = static_cast<std::uint8_t>(r >> (8 * (i - 8)));
  u[8] = static_cast<std::uint8_t>(0x80 | (u[8] & 0x3F));  // RFC 4122 variant
  return u;
}

Uuid new_uuid_v7() { return new_uuid_v7_at(std::chrono::system_clock::now()); }

// Appends to the sink without clearing it.
void format_uuid_text(const Uuid& id, std::string& sink) {
  static const char* hex = "0123456789abcdef";
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) sink.push_back('-');
    sink.push_back(hex[id[i] >> 4]);
    sink.push_back(hex[id[i] & 0x0F]);
  }
}

std::string display_to_string(const Uuid& id) {
  std::string s;
  s.reserve(36);
  format_uuid_text(id, s);
  return s;
}

std::string format_rfc3339_parts(std::int64_t secs, std::uint32_t nanos) {
  using namespace std::chrono;
  bool leap = nanos >= 1'000'000'000u;
  if (leap) nanos -= 1'000'000'000u;
  // Rounds down for times before 1970 too: -1 s gives day -1 and a remainder of 86,399, which is
  // 23:59:59 on 1969-12-31.
  std::int64_t days = secs >= 0 ? secs / 86400 : -((-secs + 86399) / 86400);
  std::int64_t rem = secs - days * 86400;
  year_month_day ymd{sys_days{std::chrono::days{days}}};
  int y = static_cast<int>(ymd.year());
  unsigned hh = static_cast<unsigned>(rem / 3600), mm = static_cast<unsigned>(rem / 60 % 60),
           ss = static_cast<unsigned>(rem % 60);
  // A leap second arrives as the second before it with a nanosecond part of 1e9 or more, hence 60
  // in place of the computed value.
  if (leap) ss = 60;
  std::string out;
  if (y >= 0 && y <= 9999)
    out = fmt::format("{:04}", y);
  else
    out = fmt::format("{}{:04}", y < 0 ? "-" : "+", y < 0 ? -static_cast<long>(y) : y);
  out += fmt::format("-{:02}-{:02}T{:02}:{:02}:{:02}", static_cast<unsigned>(ymd.month()),
                     static_cast<unsigned>(ymd.day()), hh, mm, ss);
  if (nanos != 0) {
    if (nanos % 1'000'000 == 0)
      out += fmt::format(".{:03}", nanos / 1'000'000);
    else if (nanos % 1'000 == 0)
      out += fmt::format(".{:06}", nanos / 1'000);
    else
      out += fmt::format(".{:09}", nanos);
  }
  out += "+00:00";
  return out;
}

std::string format_file_stamp(Instant t) {
  std::time_t secs = std::chrono::system_clock::to_time_t(t);
  std::tm tm{};
  gmtime_r(&secs, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%dT%H%M%SZ", &tm);
  return buf;
}

UnixTime unix_time_of(Instant t) {
  using namespace std::chrono;
  auto ns = duration_cast<nanoseconds>(t.time_since_epoch()).count();
  std::int64_t secs = ns / 1'000'000'000;
  std::int64_t sub = ns % 1'000'000'000;
  // Division rounds towards zero, so a negative rest borrows a second: -1 ns becomes -1 s and
  // 999,999,999 ns.
  if (sub < 0) {
    sub += 1'000'000'000;
    --secs;
  }
  return {secs, static_cast<std::uint32_t>(sub)};
}

std::string format_rfc3339(Instant t) {
  const auto [secs, nanos] = unix_time_of(t);
  return format_rfc3339_parts(secs, nanos);
}

// Only the very end is compared, so a newline after the fence keeps it in place. Fences are
// removed repeatedly: seven closing backquotes leave one.
std::string trim_end_code_fences(std::string text) {
  while (text.size() >= 3 && text.compare(text.size() - 3, 3, "```") == 0) text.resize(text.size() - 3);
  return text;
}

}  // namespace quillo
