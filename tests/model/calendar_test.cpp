/*
 * Checks that the day, range and RFC 3339 parsers accept only well-formed, existing dates and
 * times, and that adding days follows the calendar. The tables pair a text with its expected
 * value, nullopt meaning refusal.
 */
#include <gtest/gtest.h>

#include "model/calendar.hpp"

namespace quillo {
namespace {

using namespace std::chrono;

// Month and day may be written with one digit, but a sign, outer spaces or an extra digit refuses
// the text.
TEST(Calendar, DayTextReadsOnlyExistingDates) {
  const std::pair<const char*, std::optional<Date>> cases[] = {
      {"2024-02-29", year{2024} / February / 29},
      {"2025-3-7", year{2025} / March / 7},
      {"0001-01-01", year{1} / January / 1},
      {"9999-12-31", year{9999} / December / 31},
      {"2025-02-29", std::nullopt},
      {"2025-13-01", std::nullopt},
      {"2025-00-10", std::nullopt},
      {"12025-01-01", std::nullopt},
      {"+2025-01-01", std::nullopt},
      {"2025-01-01 ", std::nullopt},
      {" 2025-01-01", std::nullopt},
      {"2025/01/01", std::nullopt},
      {"2025-001-01", std::nullopt},
      {"", std::nullopt},
  };
  for (auto [text, expected] : cases) EXPECT_EQ(parse_day(text), expected) << text;
}

// When both ends are bad, the start is the one reported. Equal ends are a valid range of one day.
TEST(Calendar, RangeChecksStartThenEndThenOrder) {
  EXPECT_EQ(parse_date_range("x", "y").error(), AppError::bad_input("start invalid"));
  EXPECT_EQ(parse_date_range("2025-01-02", "y").error(), AppError::bad_input("end invalid"));
  EXPECT_EQ(parse_date_range("2025-01-02", "2025-01-01").error(), AppError::bad_input("end before start"));
  auto one = parse_date_range("2025-01-02", "2025-01-02");
  ASSERT_TRUE(one.ok());
  EXPECT_EQ(one->first, one->second);
}

TEST(Calendar, AddingDaysCrossesMonthsAndYears) {
  EXPECT_EQ(date_add_days(year{2025} / December / 31, 1), year{2026} / January / 1);
  EXPECT_EQ(date_add_days(year{2024} / March / 1, -1), year{2024} / February / 29);
}

// The offset is subtracted to reach UTC: 04:04:05+01:00 is 03:04:05Z, and 22:04:05-05:00 falls on
// the next day. Digits beyond the ninth decimal are cut off, so .123456789123 counts as 123456789
// ns.
TEST(Calendar, Rfc3339Forms) {
  const auto base = sys_days{year{2025} / January / 2} + hours{3} + minutes{4} + seconds{5};
  const std::pair<const char*, std::optional<Instant>> cases[] = {
      {"2025-01-02T03:04:05+00:00", base},
      {"2025-01-02T03:04:05Z", base},
      {"2025-01-02t03:04:05z", base},
      {"2025-01-02T04:04:05+01:00", base},
      {"2025-01-01T22:04:05-05:00", base},
      {"2025-01-02T03:04:05.250+00:00", base + milliseconds{250}},
      {"2025-01-02T03:04:05.123456789123Z", base + nanoseconds{123456789}},
      {"2025-01-02 03:04:05Z", std::nullopt},
      {"2025-01-02T03:04:05", std::nullopt},
      {"2025-01-02T03:04:05.Z", std::nullopt},
      {"2025-02-30T03:04:05Z", std::nullopt},
      {"2025-01-02T24:00:00Z", std::nullopt},
      {"9999-01-01T00:00:00Z", std::nullopt},  // beyond the nanosecond clock
  };
  for (auto [text, expected] : cases) EXPECT_EQ(parse_rfc3339(text), expected) << text;
}

}  // namespace
}  // namespace quillo
