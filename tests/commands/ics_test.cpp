/*
 * Checks the two text conversions behind calendar export, calling them directly with no fixture or
 * shared state. A deadline becomes either a UTC time or an all-day span, or nothing when it cannot
 * be read. Escaping then prepares free text for a calendar line, with a flag that decides whether
 * line breaks survive.
 */
#include <gtest/gtest.h>

#include "commands/ics.hpp"

namespace quillo {
namespace {

// A time without an offset is read as UTC, and fractions of a second are dropped.
TEST(IcsDeadline, UtcForms) {
  for (const char* d : {"2026-05-17T09:00:00+00:00", "2026-05-17T09:00:00.250+00:00", "2026-05-17T09:00:00.000Z",
                        "2026-05-17T09:00:00Z", "2026-05-17T09:00:00-00:00", "2026-05-17T09:00:00",
                        "2026-05-17T09:00:00+0000"}) {
    auto t = ics_time_of_deadline(d);
    ASSERT_TRUE(t) << d;
    EXPECT_FALSE(t->all_day);
    EXPECT_EQ(t->start, "20260517T090000Z") << d;
  }
}

// The offset is subtracted, which may move the date: 03:30 at +05:30 is 22:00 the day before.
TEST(IcsDeadline, OffsetsAreConvertedToUtc) {
  struct Case {
    const char* deadline;
    const char* utc;
  } cases[] = {
      {"2026-05-17T09:00:00+08:00", "20260517T010000Z"},
      {"2026-05-17T09:00:00.999+08:00", "20260517T010000Z"},
      {"2026-05-17T03:30:00+05:30", "20260516T220000Z"},
      {"2026-12-31T20:00:00-05:00", "20270101T010000Z"},
      {"2026-05-17T09:00-0300", "20260517T120000Z"},
      {"2024-02-29T23:59:59-01:00", "20240301T005959Z"},
  };
  for (const auto& c : cases) {
    auto t = ics_time_of_deadline(c.deadline);
    ASSERT_TRUE(t) << c.deadline;
    EXPECT_EQ(t->start, c.utc) << c.deadline;
  }
}

TEST(IcsDeadline, BareDateIsAllDay) {
  auto t = ics_time_of_deadline("2026-12-31");
  ASSERT_TRUE(t);
  EXPECT_TRUE(t->all_day);
  EXPECT_EQ(t->start, "20261231");
  // The end is the day after, here crossing into the next year.
  EXPECT_EQ(t->end, "20270101");
}

TEST(IcsDeadline, UnreadableTextsGiveNothing) {
  for (const char* d : {"", "tomorrow", "2026-02-30", "2026-5-17", "2026-05-17T25:00:00Z", "2026-05-17T09:00:00+8",
                        "2026-05-17T09:00:00.Z", "2026-05-17T09:00:00Zjunk", "20260517T090000Z",
                        "2026-05-17T09:00:00+24:00"})
    EXPECT_FALSE(ics_time_of_deadline(d)) << d;
}

TEST(IcsEscape, SummaryAndDescription) {
  EXPECT_EQ(ics_escape("a\\b;c", false), "a\\\\b\\;c");
  EXPECT_EQ(ics_escape("Call the client, then\nsend notes", false), "Call the client\\, then send notes");
  EXPECT_EQ(ics_escape("Agenda: budget, hiring\nRoom 4", true), "Agenda: budget\\, hiring\\nRoom 4");
  EXPECT_EQ(ics_escape("a\r\nb\rc", true), "a\\nb\\nc");
  EXPECT_EQ(ics_escape("a\r\nb\rc", false), "a b c");
  // Length 9 passes the embedded NUL and the literal's closing one; control characters vanish but
  // the tab stays.
  EXPECT_EQ(ics_escape(std::string("x\x01y\x7f\tz\0w", 9), false), "xy\tzw");
}

}  // namespace
}  // namespace quillo
