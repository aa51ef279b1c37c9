/*
 * Checks how an instant becomes a local day and how local times shift by whole days. The first
 * tests pass the UTC offset by hand. The LocalDaysInZone tests need a certain process time zone,
 * so LocalDays tests start them by name in a child with TZ set. A FixedClock supplies the current
 * time, so no result depends on the real date.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include "model/days.hpp"
#include "test_support.hpp"


namespace quillo {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

Instant utc(int y, unsigned m, unsigned d, int hh, int mm = 0, int ss = 0) {
  return sys_days{year{y} / month{m} / day{d}} + hours{hh} + minutes{mm} + seconds{ss};
}

std::string day_text(Instant t, seconds offset) { return date_to_string(date_of_offset_datetime(t, offset)); }

// ---------------------------------------------------------------- without a zone

TEST(LocalDays, DayChangesAtLocalMidnight) {
  // The offset is applied before the time of day is cut off: 04:30 less five hours is 23:30 on the
  // day before.
  EXPECT_EQ(day_text(utc(2024, 12, 15, 4, 30), -5h), "2024-12-14");
  EXPECT_EQ(day_text(utc(2025, 5, 14, 22), 10h), "2025-05-15");
  EXPECT_EQ(day_text(utc(2025, 5, 14, 23, 59, 59), 0s), "2025-05-14");
  EXPECT_EQ(day_text(utc(2025, 5, 14, 14), 10h), "2025-05-15");
  EXPECT_EQ(day_text(utc(2025, 5, 14, 13, 59, 59) + 999ms, 10h), "2025-05-14");
  EXPECT_EQ(day_text(utc(1969, 12, 31, 23), 2h), "1970-01-01");
  // Instants before 1970 are negative and must round down. Half an hour before the epoch would
  // come out as 1970-01-01 if it were rounded towards zero.
  EXPECT_EQ(day_text(utc(1970, 1, 1, 0, 30), -1h), "1969-12-31");
}

TEST(LocalDays, DayTextIsZeroPadded) {
  EXPECT_EQ(date_to_string(year{2026} / January / 5), "2026-01-05");
  EXPECT_EQ(date_to_string(year{1000} / January / 1), "1000-01-01");
  EXPECT_EQ(date_to_string(year{9999} / December / 31), "9999-12-31");
}

TEST(LocalDays, SpansAreWholeDaysOfFixedLength) {
  EXPECT_EQ(days_duration(0), 0s);
  EXPECT_EQ(days_duration(-3), seconds{-3 * 86400});
  // This is the largest number of days whose milliseconds fit a signed 64-bit integer:
  // 9,223,372,036,828,800,000. One more day overflows.
  EXPECT_EQ(days_duration(106'751'991'167), seconds{106'751'991'167LL * 86400});
  EXPECT_EQ(days_duration(106'751'991'168), std::nullopt);
  EXPECT_EQ(days_duration(std::numeric_limits<std::int64_t>::min()), std::nullopt);

  LocalDateTime start{utc(2025, 6, 1, 12), 0s};
  auto back = shift_local(start, *days_duration(-2));
  ASSERT_TRUE(back);
  EXPECT_EQ(start.instant - back->instant, 2 * 86400s);
  // Beyond the clock's range (about 292 years either side of 1970): none, not a wrapped instant.
  EXPECT_EQ(shift_local(start, *days_duration(300 * 366)), std::nullopt);
  // A billion days still fits a duration, so here it is shift_local that has to refuse.
  EXPECT_EQ(shift_local(start, *days_duration(-1'000'000'000)), std::nullopt);
}

// ---------------------------------------------------------------- in a child process with TZ set

void expect_passes_in_zone(const std::string& tz, const std::string& test) {
  int status = 0;
  auto out = testing::run_in_zone(tz, "LocalDaysInZone." + test, &status);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
  // A run whose filter matches no test can also exit with 0, so the OK line is needed to prove
  // that the test ran.
  EXPECT_NE(out.find("[       OK ] LocalDaysInZone." + test), std::string::npos) << out;
}


TEST(LocalDays, FixedZonesBehindAndAheadOfUtc) {
  // POSIX zone strings count the offset westwards, so "5" means UTC-5 and "-10" means UTC+10.
  expect_passes_in_zone("<-05>5", "FiveHoursBehind");
  expect_passes_in_zone("<+10>-10", "TenHoursAhead");
}

// Summer time runs from the last Sunday in March, at the default 02:00, to the last Sunday in
// October at 03:00 local time.
TEST(LocalDays, DaylightSavingChanges) { expect_passes_in_zone("CET-1CEST,M3.5.0,M10.5.0/3", "CentralEurope"); }

TEST(LocalDaysInZone, FiveHoursBehind) {
  QUILLO_ONLY_IN_ZONE_CHILD();
  auto t = utc(2024, 12, 15, 4, 30);
  EXPECT_EQ(local_offset_at(t), -5h);
  EXPECT_EQ(date_to_string(local_date_of(to_local(t))), "2024-12-14");
  FixedClock clock(t);
  EXPECT_EQ(today_string(clock), "2024-12-14");
  EXPECT_EQ(local_now(clock), (LocalDateTime{t, -5h}));
}

TEST(LocalDaysInZone, TenHoursAhead) {
  QUILLO_ONLY_IN_ZONE_CHILD();
  FixedClock clock(utc(2025, 5, 14, 22));
  EXPECT_EQ(today_string(clock), "2025-05-15");
  EXPECT_EQ(today_string(clock), date_to_string(local_date_of(local_now(clock))));
}

TEST(LocalDaysInZone, CentralEurope) {
  QUILLO_ONLY_IN_ZONE_CHILD();
  // Clocks go forward at 01:00 UTC on 30 March 2025 and back at 01:00 UTC on 26 October.
  EXPECT_EQ(local_offset_at(utc(2025, 3, 30, 0, 59, 59)), 1h);
  EXPECT_EQ(local_offset_at(utc(2025, 3, 30, 1)), 2h);
  EXPECT_EQ(local_offset_at(utc(2025, 10, 26, 0, 59, 59)), 2h);
  EXPECT_EQ(local_offset_at(utc(2025, 10, 26, 1)), 1h);

  // The day turns exactly when the local clock passes midnight, in winter and in summer time.
  FixedClock clock(utc(2025, 3, 29, 22, 59, 59));
  // 22:59:59 UTC is 23:59:59 at +1; the next evening the same local time is 21:59:59 UTC, at +2.
  EXPECT_EQ(today_string(clock), "2025-03-29");
  clock.advance(1s);
  EXPECT_EQ(today_string(clock), "2025-03-30");
  clock.set(utc(2025, 3, 30, 21, 59, 59));
  EXPECT_EQ(today_string(clock), "2025-03-30");
  clock.advance(1s);
  EXPECT_EQ(today_string(clock), "2025-03-31");

  // One day later is 86,400 s later with the new offset: an hour later on the wall clock in spring,
  // an hour earlier in autumn.
  auto spring = shift_local(to_local(utc(2025, 3, 29, 11)), *days_duration(1));
  ASSERT_TRUE(spring);
  // The wall clock goes from 12:00 at +1 to 13:00 at +2.
  EXPECT_EQ(spring->instant, utc(2025, 3, 30, 11));
  EXPECT_EQ(spring->offset, 2h);
  EXPECT_EQ(date_to_string(local_date_of(*spring)), "2025-03-30");
  auto autumn = shift_local(to_local(utc(2025, 10, 25, 10)), *days_duration(1));
  ASSERT_TRUE(autumn);
  EXPECT_EQ(autumn->offset, 1h);
  EXPECT_EQ(autumn->instant - utc(2025, 10, 25, 10), 86400s);
}

}  // namespace
}  // namespace quillo
