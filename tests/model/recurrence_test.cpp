/*
 * Checks the date arithmetic behind recurring rules. next_occurrence takes a rule and a date and
 * gives the following date, weekday_list turns the rule's weekday text into numbers, and skip_to
 * moves an old date forward until it reaches a floor. The tables feed each result back in as the
 * next start, because some rules depend on the date they came from.
 */
#include "model/recurrence.hpp"

#include <gtest/gtest.h>

namespace quillo {
namespace {

// A bad date in a test table is recorded as a failure with its text, and a default Date is
// returned so that the remaining cases still run.
Date day(const char* text) {
  auto d = parse_day(text);
  EXPECT_TRUE(d) << text;
  return d.value_or(Date{});
}

// Fills just the members that the date functions are tested on and leaves the rest at their
// defaults.
RecurringRule rule(std::string freq, std::optional<std::string> weekdays = std::nullopt,
                   std::optional<std::int64_t> day_of_month = std::nullopt) {
  RecurringRule r;
  r.freq = std::move(freq);
  r.weekdays = std::move(weekdays);
  r.day_of_month = day_of_month;
  return r;
}

struct NextDayCase {
  const char* name;
  RecurringRule rule;
  const char* from;
  std::vector<const char*> next;  // the following dates, in order
};

TEST(NextOccurrence, FollowsEachFrequency) {
  // A monthly rule moves to the next month even if its day is still ahead: the 15th from January 3
  // gives February 15. With day 31 the day is taken from the rule each time, so February 28 is
  // followed by March 31. Without a day it comes from the previous date, so January 31 shrinks to
  // February 28 and then stays on the 28th.
  const std::vector<NextDayCase> cases = {
      {"daily", rule("daily"), "2025-01-30", {"2025-01-31", "2025-02-01", "2025-02-02"}},
      {"daily across a leap day", rule("daily"), "2024-02-28", {"2024-02-29", "2024-03-01"}},
      {"unknown words repeat daily", rule("Daily"), "2025-01-06", {"2025-01-07", "2025-01-08"}},
      {"empty frequency repeats daily", rule(""), "2025-12-31", {"2026-01-01"}},
      {"yearly repeats daily", rule("yearly"), "2025-01-06", {"2025-01-07"}},
      // 2025-01-06 is a Monday.
      {"weekly on Mon Wed Fri", rule("weekly", "1,3,5"), "2025-01-06", {"2025-01-08", "2025-01-10", "2025-01-13"}},
      {"weekly on Sunday is day 7", rule("weekly", "7"), "2025-01-06", {"2025-01-12", "2025-01-19"}},
      {"weekly from a day off its list", rule("weekly", "1"), "2025-01-08", {"2025-01-13", "2025-01-20"}},
      {"weekly order and repeats do not matter", rule("weekly", "5,1,5"), "2025-01-06", {"2025-01-10", "2025-01-13"}},
      {"weekly pieces with white space count", rule("weekly", " 2 ,\t4"), "2025-01-06", {"2025-01-07", "2025-01-09"}},
      {"weekly bad pieces are skipped", rule("weekly", "0,8,x,,-3,1.5,3"), "2025-01-06", {"2025-01-08", "2025-01-15"}},
      {"weekly with only bad pieces is every 7 days", rule("weekly", "0,8"), "2025-01-08", {"2025-01-15", "2025-01-22"}},
      {"weekly with no weekdays is every 7 days", rule("weekly"), "2025-01-08", {"2025-01-15"}},
      {"weekly with empty weekdays is every 7 days", rule("weekly", ""), "2025-01-08", {"2025-01-15"}},
      {"monthly on the 31st", rule("monthly", {}, 31), "2025-01-31", {"2025-02-28", "2025-03-31", "2025-04-30"}},
      {"monthly on the 30th in a leap February", rule("monthly", {}, 30), "2024-01-30", {"2024-02-29", "2024-03-30"}},
      {"monthly without a day keeps a shortened day", rule("monthly"), "2025-01-31", {"2025-02-28", "2025-03-28", "2025-04-28"}},
      {"monthly from Feb 29 without a day", rule("monthly"), "2024-02-29", {"2024-03-29", "2024-04-29"}},
      {"monthly on the 15th from the 3rd", rule("monthly", {}, 15), "2025-01-03", {"2025-02-15", "2025-03-15"}},
      {"monthly past December", rule("monthly", {}, 5), "2025-12-05", {"2026-01-05"}},
      {"monthly day 0 is the last day", rule("monthly", {}, 0), "2025-01-10", {"2025-02-28", "2025-03-31"}},
      {"monthly day -1 is the last day", rule("monthly", {}, -1), "2024-01-10", {"2024-02-29", "2024-03-31"}},
      {"monthly day 40 is the last day", rule("monthly", {}, 40), "2025-03-10", {"2025-04-30"}},
  };
  for (const auto& c : cases) {
    Date d = day(c.from);
    for (const char* want : c.next) {
      // The result replaces the start, so one wrong date also shifts the later dates of the same
      // case.
      d = next_occurrence(c.rule, d);
      EXPECT_EQ(date_to_string(d), want) << c.name;
    }
  }
}

TEST(WeekdayList, KeepsValidPiecesInTextOrder) {
  EXPECT_EQ(weekday_list(std::nullopt), std::vector<int>{});
  EXPECT_EQ(weekday_list(""), std::vector<int>{});
  EXPECT_EQ(weekday_list("7,1,1"), (std::vector<int>{7, 1, 1}));
  // Blanks, a plus sign and a leading zero are accepted, so "+4" and "05" give 4 and 5. Numbers
  // outside 1 to 7, words and empty pieces are dropped.
  EXPECT_EQ(weekday_list(" 3 ,+4,05,x,9,,0"), (std::vector<int>{3, 4, 5}));
}

TEST(SkipTo, LandsOnTheRuleSequenceAtOrAfterTheFloor) {
  const Date floor = day("2024-01-02");
  // A date already at or past the floor stays.
  EXPECT_EQ(date_to_string(skip_to(rule("daily"), day("2024-05-01"), floor)), "2024-05-01");
  // The floor itself is a valid answer, so a daily rule lands exactly on it.
  EXPECT_EQ(date_to_string(skip_to(rule("daily"), day("0001-01-01"), floor)), "2024-01-02");
  // Wednesdays only (2024-01-03 is a Wednesday), from a Saturday long ago.
  EXPECT_EQ(date_to_string(skip_to(rule("weekly", "3"), day("1999-01-02"), floor)), "2024-01-03");
  // Every 7 days from a Friday: the sequence keeps its weekday.
  EXPECT_EQ(date_to_string(skip_to(rule("weekly"), day("2023-06-02"), floor)), "2024-01-05");
  // The shortened day must carry over: January 31 passes through February 28, so the sequence
  // reaches January 28 and not January 31. A direct jump by months would miss this.
  EXPECT_EQ(date_to_string(skip_to(rule("monthly"), day("2023-01-31"), floor)), "2024-01-28");
  EXPECT_EQ(date_to_string(skip_to(rule("monthly", {}, 31), day("1900-03-31"), floor)), "2024-01-31");
}

}  // namespace
}  // namespace quillo
