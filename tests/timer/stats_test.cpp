/*
 * Checks the statistics commands by writing sessions and tasks into the database with SQL and
 * comparing the JSON that the commands answer. The StatsZones tests start one child process per
 * time zone, and the filter passed along names the suite meant for that zone. The three suites are
 * aliases of one fixture, so they share its helpers and the guard in SetUp. A session is stored as
 * a start instant and a number of seconds; the tests then ask for local dates and check on which
 * day, hour, project or task those seconds were counted.
 */
#include <gtest/gtest.h>

#include "model/calendar.hpp"
#include "timer_test_support.hpp"
#include "zone_child.hpp"

namespace quillo::testing {
namespace {

using namespace std::chrono;

// Builds the instant from UTC calendar fields, whatever zone the process runs in, so the Berlin
// and Santiago tests can state a UTC time and expect a local day.
Instant utc(int y, unsigned m, unsigned d, int hh = 0, int mm = 0, int ss = 0) {
  return sys_days{year{y} / month{m} / day{d}} + hours{hh} + minutes{mm} + seconds{ss};
}

// Every test here runs in a child process: UTC for the plain rules, Berlin for the clock changes.
TEST(StatsZones, Utc) { expect_child_passes("UTC", "StatsUtc.*"); }
// The filter matches the suite name as written in TEST_F, so renaming an alias such as StatsBerlin
// means changing its filter here too.
TEST(StatsZones, Berlin) { expect_child_passes("Europe/Berlin", "StatsBerlin.*"); }
// Santiago is needed besides Berlin because its clock change falls on midnight itself, so one
// local day has no 00:00.
TEST(StatsZones, SkippedMidnight) { expect_child_passes("America/Santiago", "StatsSantiago.*"); }

class StatsFixture : public TimerFixture {
protected:
  // Inherited by the three aliases below, so the guard applies to the tests of each zone suite
  // without being repeated in them.
  void SetUp() override { QUILLO_ONLY_IN_ZONE_CHILD(); }

  // Leaves ended_at NULL even when secs is above zero. The tests still expect those seconds to
  // count, so the statistics must work from started_at and duration_seconds, not from the end
  // time.
  void session(const std::string& task, Instant started, std::int64_t secs, const std::string& type = "focus") {
    exec("INSERT INTO sessions (id,task_id,type,started_at,ended_at,duration_seconds) VALUES ('" + new_id() + "','" +
         task + "','" + type + "','" + format_rfc3339(started) + "',NULL," + std::to_string(secs) + ")");
  }
  // An UPDATE, so the task must already exist; with an unknown id it would change no row and the
  // completion would be missing from the counts.
  void done(const std::string& task, Instant at) {
    exec("UPDATE tasks SET status='done', completed_at='" + format_rfc3339(at) + "' WHERE id='" + task + "'");
  }
  // A new task completed at `at`.
  void completed(const std::string& id, Instant at, std::optional<int> estimate_minutes = std::nullopt,
                 std::int64_t actual_seconds = 0) {
    // The task has to be inserted first, because done() and the estimate below only update an
    // existing row.
    add_task(id, actual_seconds);
    done(id, at);
    // Tests whether an estimate is present, not its value: an estimate of 0 is written to the row,
    // while nullopt leaves the column as add_task made it. The accuracy cases rely on both.
    if (estimate_minutes)
      exec("UPDATE tasks SET estimated_minutes=" + std::to_string(*estimate_minutes) + " WHERE id='" + id + "'");
  }
  // For commands that take a start and an end and are expected to succeed; other arguments, such
  // as limit, stay at the command's default.
  Json range(const std::string& cmd, const std::string& start, const std::string& end) {
    return h.ok(cmd, {{"start", start}, {"end", end}});
  }
  // Pulls one number out of each day, in order, so a whole range can be compared with a single
  // list. The member can be another count, such as "completed".
  std::vector<std::int64_t> minutes_of(const Json& days, const char* member = "focus_minutes") {
    std::vector<std::int64_t> out;
    for (const auto& d : days) out.push_back(d[member].get<std::int64_t>());
    return out;
  }
};

// ---------------------------------------------------------------- UTC: the plain rules

using StatsUtc = StatsFixture;

// Both ends of a range are included, so 3 to 9 March gives 7 entries, with zeros for days without
// focus time. On 3 March 119 + 1800 = 1919 s, which is 31 full minutes. On 5 March the 59 s stay
// below a minute and the break is not counted, so the day shows 0.
TEST_F(StatsUtc, FocusHistoryListsEveryDayWithTruncatedMinutes) {
  add_task("t1");
  session("t1", utc(2025, 3, 3, 9), 119);
  session("t1", utc(2025, 3, 3, 23, 50), 1800);  // counts wholly on the day it started
  session("t1", utc(2025, 3, 5, 10), 59);
  session("t1", utc(2025, 3, 5, 11), 600, "break");
  session("t1", utc(2025, 3, 9, 0), 60);
  auto days = range("get_focus_history", "2025-03-03", "2025-03-09");
  ASSERT_EQ(days.size(), 7u);
  EXPECT_EQ(days[0], Json::parse(R"({"date":"2025-03-03","focus_minutes":31})"));
  EXPECT_EQ(days[6]["date"], "2025-03-09");
  EXPECT_EQ(minutes_of(days), (std::vector<std::int64_t>{31, 0, 0, 0, 0, 0, 1}));
  // A leap day is a valid start and end, and a range of one day has one entry.
  EXPECT_EQ(range("get_focus_history", "2024-02-29", "2024-02-29").size(), 1u);
  EXPECT_EQ(range("get_focus_history", "2025-03-01", "2025-03-31").size(), 31u);
  // The ends of the calendar answer normally.
  EXPECT_EQ(range("get_focus_history", "9999-12-30", "9999-12-31").size(), 2u);
  EXPECT_EQ(range("get_range_report", "0001-01-01", "0001-01-01")["days"].size(), 1u);
}

// The order of the checks is fixed: start, then end, then whether they are in order. With "bad"
// and "worse" both are malformed, and the message names the start.
TEST_F(StatsUtc, RangeErrorsAreBadInput) {
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"2025-02-29", "2025-03-01", "bad input: start invalid"},
      {"2025-03-01", "2025-02-29", "bad input: end invalid"},
      {"bad", "worse", "bad input: start invalid"},
      {"2025-03-02", "2025-03-01", "bad input: end before start"},
      {" 2025-03-01", "2025-03-01", "bad input: start invalid"},
  };
  for (const char* cmd : {"get_focus_history", "get_range_report"}) {
    for (auto [start, end, message] : cases) {
      auto err = h.err(cmd, {{"start", start}, {"end", end}});
      EXPECT_EQ(err["kind"], "bad_input") << cmd << " " << start << " " << end;
      EXPECT_EQ(err["message"], message) << cmd << " " << start << " " << end;
    }
  }
  // These two commands do not say which end is malformed; they share one message for both.
  for (const char* cmd : {"get_productive_periods", "get_biggest_tasks"}) {
    EXPECT_EQ(h.err(cmd, {{"start", "2025-13-01"}, {"end", "x"}})["message"], "bad input: date must be YYYY-MM-DD");
  }
  // A missing argument is reported as a plain string, unlike a bad date, which gives an object
  // with kind and message.
  EXPECT_TRUE(h.err("get_focus_history", {{"start", "2025-03-01"}}).is_string());
}

// The length counts both ends. From 2016-01-01 to 2025-12-31 there are 3653 days, three of them
// leap days; 31 in January and 16 in February make 3700, and one more day is refused.
TEST_F(StatsUtc, RangesLongerThanTheCapAreRefused) {
  const Json too_long = {{"kind", "bad_input"}, {"message", "bad input: range longer than 3700 days"}};
  for (const char* cmd : {"get_focus_history", "get_range_report", "get_productive_periods", "get_biggest_tasks"}) {
    EXPECT_EQ(h.err(cmd, {{"start", "0000-01-01"}, {"end", "9999-12-31"}}), too_long) << cmd;
    EXPECT_EQ(h.err(cmd, {{"start", "2016-01-01"}, {"end", "2026-02-17"}}), too_long) << cmd;  // 3,701 days
  }
  // Malformed ends are still named first.
  EXPECT_EQ(h.err("get_range_report", {{"start", "0000-01-01"}, {"end", "9999-02-30"}})["message"],
            "bad input: end invalid");
  // The longest range allowed answers.
  EXPECT_EQ(range("get_focus_history", "2016-01-01", "2026-02-16").size(), 3700u);
  // No rows exist here, so these two answers show only that the longest range is accepted and
  // gives the usual empty result.
  EXPECT_EQ(range("get_productive_periods", "2016-01-01", "2026-02-16"),
            Json::parse(R"({"hour":null,"weekday":null,"month":null})"));
  EXPECT_EQ(range("get_biggest_tasks", "2016-01-01", "2026-02-16"), Json::array());
}

// Each day gets 60 s for task a and 1200 s for task b, so 1260 s or 21 minutes. Only the 1200 s
// session is long enough to be a pomodoro. The second one starts at 23:59:59 and still counts
// wholly on that day.
TEST_F(StatsUtc, TheLongestRangeCountsEveryDay) {
  add_task("a", 0, "p1");
  add_task("b", 0, "p2");
  // Sessions at the first and the last second of every day, and a task done at noon every tenth day.
  std::string values;
  const sys_days first{year{2016} / 1 / 1};
  // Gathers the 7400 rows into one INSERT, with a comma before each row but the first.
  for (int d = 0; d < 3700; ++d) {
    using Row = std::tuple<Instant, int, const char*>;
    for (auto [at, secs, task] : {Row{first + days{d}, 60, "a"}, Row{first + days{d + 1} - seconds{1}, 1200, "b"}}) {
      if (!values.empty()) values += ",";
      values += "('" + new_id() + "','" + task + "','focus','" + format_rfc3339(at) + "'," + std::to_string(secs) + ")";
    }
  }
  exec("INSERT INTO sessions (id,task_id,type,started_at,duration_seconds) VALUES " + values);
  // These two catch a range bound that is off by a second: the first or last day would then hold
  // 60 + 1200 + 999 = 2259 s and show 37 minutes instead of 21.
  session("a", first - seconds{1}, 999);            // the second before the range
  session("a", first + days{3700}, 999);            // the first second after it
  for (int d = 0; d < 3700; d += 10) completed("done" + std::to_string(d), first + days{d} + hours{12});

  auto report = range("get_range_report", "2016-01-01", "2026-02-16");
  ASSERT_EQ(report["days"].size(), 3700u);
  // ASSERT stops at the first wrong day; a mistake that affects the whole range would otherwise
  // print thousands of failures.
  for (int d = 0; d < 3700; ++d) {
    const Json& day = report["days"][d];
    ASSERT_EQ(day["date"], date_to_string(year_month_day{first + days{d}})) << d;
    ASSERT_EQ(day["focus_minutes"], 21) << day;
    ASSERT_EQ(day["pomodoros"], 1) << day;
    ASSERT_EQ(day["completed"], d % 10 == 0 ? 1 : 0) << day;
  }
  EXPECT_EQ(report["total_focus_minutes"], 21 * 3700);
  EXPECT_EQ(report["total_pomodoros"], 3700);
  EXPECT_EQ(report["total_completed"], 370);
  EXPECT_EQ(report["days_with_activity"], 3700);
  // Task a gives p1 3700 times 60 s, which is 3700 minutes; task b gives p2 3700 times 1200 s,
  // which is 74000. The completed tasks have no sessions and add nothing.
  EXPECT_EQ(report["per_project_minutes"], Json::parse(R"([["p1",3700],["p2",74000]])"));
  auto history = range("get_focus_history", "2016-01-01", "2026-02-16");
  EXPECT_EQ(minutes_of(history), std::vector<std::int64_t>(3700, 21));
}

TEST_F(StatsUtc, EmptyWindowsAnswerNullsAndEmptyLists) {
  add_task("t1");
  // Lies before the April window, and between the two dates of the reversed window below. Were the
  // ends swapped into order, the session would be found and the answers would not be empty.
  session("t1", utc(2025, 3, 3, 9), 600);
  auto empty = Json::parse(R"({"hour":null,"weekday":null,"month":null})");
  EXPECT_EQ(range("get_productive_periods", "2025-04-01", "2025-04-30"), empty);
  EXPECT_EQ(range("get_biggest_tasks", "2025-04-01", "2025-04-30"), Json::array());
  // An end before the start is an empty window, not an error.
  EXPECT_EQ(range("get_productive_periods", "2025-03-04", "2025-03-02"), empty);
  EXPECT_EQ(range("get_biggest_tasks", "2025-03-04", "2025-03-02"), Json::array());
}

// Hour, weekday and month are chosen separately, each by its sum of seconds. Hour 9 has 1200 s
// against 1000 s for hour 14; Sunday has 1300 s against 900 s for Monday; March has 2100 s against
// 100 s for April. Weekdays count from Monday as 0, so Sunday is 6.
TEST_F(StatsUtc, ProductivePeriodsPickTheBusiestBuckets) {
  add_task("t1");
  session("t1", utc(2025, 3, 2, 9), 600);    // Sunday
  session("t1", utc(2025, 3, 2, 9, 30), 600);
  session("t1", utc(2025, 3, 3, 14), 900);   // Monday
  session("t1", utc(2025, 4, 6, 14), 100);   // Sunday in April
  EXPECT_EQ(range("get_productive_periods", "2025-03-01", "2025-04-30"),
            Json::parse(R"({"hour":9,"weekday":6,"month":3})"));
  // With only Monday's session in the window, the 900 s at 14:00 decide all three values.
  EXPECT_EQ(range("get_productive_periods", "2025-03-03", "2025-03-03"),
            Json::parse(R"({"hour":14,"weekday":0,"month":3})"));
}

TEST_F(StatsUtc, BiggestTasksSumTheirFocusInTheWindow) {
  for (int i = 0; i < 12; ++i) {
    // The task's own total of 99,999 s must not appear in the answer: actual_seconds there is the
    // sum of the sessions inside the window.
    add_task("t" + std::to_string(i), 99'999);
    session("t" + std::to_string(i), utc(2025, 3, 3, 9), 100 + i);
  }
  // Lifts t0 from the smallest sum to the largest, 100 + 500 = 600 s, ahead of t11 with 111 s.
  session("t0", utc(2025, 3, 3, 10), 500);
  session("t0", utc(2025, 2, 3, 10), 9999);  // outside the window
  session("t1", utc(2025, 3, 3, 11), 0);     // still running
  auto top = range("get_biggest_tasks", "2025-03-01", "2025-03-31");
  ASSERT_EQ(top.size(), 10u);
  EXPECT_EQ(top[0], Json::parse(R"({"id":"t0","title":"Task t0","project_id":"p1","actual_seconds":600})"));
  EXPECT_EQ(top[1]["id"], "t11");
  // A limit of 0 gives no tasks, a negative one gives all 12, and null acts like a missing limit,
  // which means 10. A fraction is refused with a plain string.
  EXPECT_EQ(h.ok("get_biggest_tasks", {{"start", "2025-03-01"}, {"end", "2025-03-31"}, {"limit", 0}}), Json::array());
  EXPECT_EQ(h.ok("get_biggest_tasks", {{"start", "2025-03-01"}, {"end", "2025-03-31"}, {"limit", -1}}).size(), 12u);
  EXPECT_EQ(h.ok("get_biggest_tasks", {{"start", "2025-03-01"}, {"end", "2025-03-31"}, {"limit", nullptr}}).size(), 10u);
  EXPECT_TRUE(h.err("get_biggest_tasks", {{"start", "2025-03-01"}, {"end", "2025-03-31"}, {"limit", 2.5}}).is_string());

  add_task("fresh");
  // A session of 0 s is enough to list its task: having a session in the window decides, not the
  // size of the sum.
  session("fresh", utc(2025, 3, 20, 9), 0);
  auto all = h.ok("get_biggest_tasks", {{"start", "2025-03-20"}, {"end", "2025-03-20"}});
  EXPECT_EQ(all, Json::parse(R"([{"id":"fresh","title":"Task fresh","project_id":"p1","actual_seconds":0}])"));
}

// On 2 March 90 + 1200 + 1199 = 2489 s give 41 minutes; truncating each session first would give
// 40. The one pomodoro is the 1200 s session: 1199 s is too short, and a break does not count
// however long it is.
TEST_F(StatsUtc, RangeReportCountsDaysTotalsAndProjects) {
  add_task("a", 0, "p1");
  add_task("b", 0, "p2");
  add_task("c", 0, "p2");
  session("a", utc(2025, 3, 1, 9), 90);
  session("a", utc(2025, 3, 2, 9), 90);
  session("b", utc(2025, 3, 2, 10), 1200);
  session("b", utc(2025, 3, 2, 11), 1199);
  session("b", utc(2025, 3, 2, 12), 5000, "break");
  session("c", utc(2025, 3, 3, 10), 59);
  completed("done1", utc(2025, 3, 4, 15));
  session("a", utc(2025, 3, 5, 10), 60);

  auto report = range("get_range_report", "2025-03-01", "2025-03-06");
  EXPECT_EQ(report["days"][1], Json::parse(R"({"date":"2025-03-02","completed":0,"focus_minutes":41,"pomodoros":1})"));
  EXPECT_EQ(minutes_of(report["days"]), (std::vector<std::int64_t>{1, 41, 0, 0, 1, 0}));
  EXPECT_EQ(minutes_of(report["days"], "completed"), (std::vector<std::int64_t>{0, 0, 0, 1, 0, 0}));
  EXPECT_EQ(report["total_completed"], 1);
  // The sum of the truncated days, 1 + 41 + 1. The projects add up to 44 because they are
  // truncated only once, so the two figures need not agree.
  EXPECT_EQ(report["total_focus_minutes"], 43);
  EXPECT_EQ(report["total_pomodoros"], 1);
  // Active: 03-01 (90 s), 03-02, 03-04 (a completion), 03-05 (60 s); not 03-03 (59 s).
  EXPECT_EQ(report["days_with_activity"], 4);
  // Per project the seconds are summed over the span before truncating: 240 s and 2458 s.
  EXPECT_EQ(report["per_project_minutes"], Json::parse(R"([["p1",4],["p2",40]])"));

  auto one = range("get_range_report", "2025-03-03", "2025-03-03");
  EXPECT_EQ(one["days"].size(), 1u);
  // A project with less than a minute is still listed, with 0 minutes; one without focus sessions
  // in the range is left out, as the next check shows.
  EXPECT_EQ(one["per_project_minutes"], Json::parse(R"([["p2",0]])"));
  EXPECT_EQ(range("get_range_report", "2025-03-06", "2025-03-06")["per_project_minutes"], Json::array());
}

// Focus is 3059 s, so 50 minutes. Accuracy divides the summed actual time by the summed estimates:
// 1800 s are 30 minutes, against 20 + 30 = 50 estimated, so 60 percent. Averaging the tasks' own
// 100 and 33.3 percent would give about 67.
TEST_F(StatsUtc, DailyStatsWithAccuracy) {
  h.clock().set(utc(2025, 3, 7, 12));
  add_task("f", 0, "p2");
  session("f", utc(2025, 3, 7, 9), 3000);
  session("f", utc(2025, 3, 7, 10), 59, "focus");
  completed("x", utc(2025, 3, 7, 11), 20, 1200);
  completed("y", utc(2025, 3, 7, 12), 30, 600);
  completed("z", utc(2025, 3, 7, 13), std::nullopt, 99'999);  // no estimate: left out of both sums
  auto stats = h.ok("get_daily_stats");
  EXPECT_EQ(dump_json(stats), R"({"date":"2025-03-07","completed_count":3,"focus_minutes":50,)"
                              R"("accuracy_pct":60.0,"per_project_minutes":[["p2",50]]})");
  // The date comes back as given.
  EXPECT_EQ(h.ok("get_daily_stats", {{"date", "2025-3-7"}})["date"], "2025-3-7");
  // Null is treated like a missing date and means today by the test clock.
  EXPECT_EQ(h.ok("get_daily_stats", {{"date", nullptr}})["date"], "2025-03-07");

  // Accuracy is not capped at 100: 6000 s are 100 minutes against 50 estimated, so 200. An
  // estimate of 0 leaves nothing to divide by and gives null, as does having no estimate.
  const std::tuple<std::optional<int>, std::int64_t, Json> cases[] = {
      {50, 3000, 100.0}, {50, 1500, 50.0}, {50, 6000, 200.0}, {0, 1500, Json()}, {std::nullopt, 1500, Json()}};
  // Each case gets its own date, 10 to 14 March, so its task is the only one in that day's sums.
  // Starting at 10 keeps the day at two digits in the date string.
  int day = 10;
  for (const auto& [estimate, actual, pct] : cases) {
    completed("e" + std::to_string(day), utc(2025, 3, day, 9), estimate, actual);
    auto s = h.ok("get_daily_stats", {{"date", "2025-03-" + std::to_string(day)}});
    EXPECT_EQ(s["accuracy_pct"], pct) << day;
    // The tasks carry actual seconds but have no sessions, and focus minutes come from sessions
    // alone.
    EXPECT_EQ(s["focus_minutes"], 0);
    EXPECT_EQ(s["per_project_minutes"], Json::array());
    ++day;
  }
  EXPECT_EQ(h.err("get_daily_stats", {{"date", "2025-02-29"}}),
            Json::parse(R"({"kind":"bad_input","message":"bad input: date must be YYYY-MM-DD"})"));
}

TEST_F(StatsUtc, StreakCountsConsecutiveDaysEndingToday) {
  h.clock().set(utc(2025, 3, 10, 12));
  EXPECT_EQ(h.ok("get_streak"), 0);
  // Five days in a row, 6 to 10 March. The second completion on the 10th adds no day, the empty
  // 5th cuts off the 4th, and a done task without a completion time is ignored.
  for (int d = 6; d <= 10; ++d) completed("s" + std::to_string(d), utc(2025, 3, d, 9));
  completed("again", utc(2025, 3, 10, 10));
  completed("gap", utc(2025, 3, 4, 9));
  add_task("no_time");
  exec("UPDATE tasks SET status='done', completed_at=NULL WHERE id='no_time'");
  EXPECT_EQ(h.ok("get_streak"), 5);
  h.clock().set(utc(2025, 3, 11, 12));  // nothing done today yet
  EXPECT_EQ(h.ok("get_streak"), 0);

  // The streak runs across the turn of the year: 1 January and 31 December give 2.
  h.clock().set(utc(2026, 1, 1, 12));
  completed("ny", utc(2026, 1, 1, 8));
  completed("nye", utc(2025, 12, 31, 8));
  EXPECT_EQ(h.ok("get_streak"), 2);
}

// ---------------------------------------------------------------- Berlin: days of 23 and 25 hours

using StatsBerlin = StatsFixture;

// Berlin is one hour ahead of UTC in winter and two in summer, so local midnight is 23:00 or 22:00
// UTC of the day before. The end of one day is the start of the next, as the rows for 30 and 31
// March show.
TEST_F(StatsBerlin, DayBoundsFollowLocalMidnight) {
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"2025-03-10", "2025-03-09T23:00:00+00:00", "2025-03-10T23:00:00+00:00"},
      {"2025-03-30", "2025-03-29T23:00:00+00:00", "2025-03-30T22:00:00+00:00"},  // 23 hours
      {"2025-03-31", "2025-03-30T22:00:00+00:00", "2025-03-31T22:00:00+00:00"},
      {"2025-10-26", "2025-10-25T22:00:00+00:00", "2025-10-26T23:00:00+00:00"},  // 25 hours
  };
  for (auto [day, start, end] : cases) {
    auto b = local_day_bounds_utc(day);
    ASSERT_TRUE(b.ok()) << day;
    EXPECT_EQ(b->start, start) << day;
    EXPECT_EQ(b->end, end) << day;
  }
}

// Adding 24 hours to a day's start would fail here. The 30 March day would run to 23:00 UTC and
// take in the 1200 s session as well, showing 30 minutes instead of 10; the 26 October day would
// stop at 22:00 UTC and lose its 300 s.
TEST_F(StatsBerlin, SessionsAroundClockChangesCountOnTheirLocalDay) {
  add_task("t1");
  session("t1", utc(2025, 3, 30, 21, 30), 600);   // 23:30 CEST on the 23-hour day
  session("t1", utc(2025, 3, 30, 22, 30), 1200);  // 00:30 the day after: only there
  session("t1", utc(2025, 10, 26, 22, 30), 300);  // 23:30 CET on the 25-hour day
  session("t1", utc(2025, 10, 26, 23, 0), 120);   // midnight after it: the next day
  EXPECT_EQ(minutes_of(range("get_focus_history", "2025-03-29", "2025-03-31")), (std::vector<std::int64_t>{0, 10, 20}));
  EXPECT_EQ(minutes_of(range("get_focus_history", "2025-10-26", "2025-10-27")), (std::vector<std::int64_t>{5, 2}));
  auto report = range("get_range_report", "2025-03-30", "2025-03-31");
  EXPECT_EQ(report["total_focus_minutes"], 30);
  EXPECT_EQ(report["total_pomodoros"], 1);
  EXPECT_EQ(report["days"][1]["pomodoros"], 1);
  EXPECT_EQ(h.ok("get_daily_stats", {{"date", "2025-03-30"}})["focus_minutes"], 10);
}

// Ten years of days of 23, 24 and 25 hours: a session just after each local midnight and one
// just before the next count on their own day only.
TEST_F(StatsBerlin, TheLongestRangeFollowsEveryClockChange) {
  add_task("t1");
  std::string values;
  std::vector<std::string> names;
  const year_month_day first{year{2016} / 1 / 1};
  for (int d = 0; d < 3700; ++d) {
    Date day = date_add_days(first, d);
    names.push_back(date_to_string(day));
    // The end is taken from the next day's start, not as start plus 86400 s, which would be wrong
    // on days of 23 or 25 hours.
    std::int64_t start = local_day_start(day), end = local_day_start(date_add_days(day, 1));
    // 120 + 1200 = 1320 s make 22 minutes. The sessions sit on the first and last second of the
    // day, so a bound that is an hour off would move one of them to a neighbour and break the
    // count.
    for (auto [at, secs] : {std::pair{start, 120}, std::pair{end - 1, 1200}}) {
      if (!values.empty()) values += ",";
      values += "('" + new_id() + "','t1','focus','" + format_rfc3339_parts(at, 0) + "'," + std::to_string(secs) + ")";
    }
  }
  exec("INSERT INTO sessions (id,task_id,type,started_at,duration_seconds) VALUES " + values);
  auto report = range("get_range_report", "2016-01-01", "2026-02-16");
  ASSERT_EQ(report["days"].size(), 3700u);
  int short_days = 0, long_days = 0;
  for (int d = 0; d < 3700; ++d) {
    const Json& day = report["days"][d];
    ASSERT_EQ(day["date"], names[d]);
    ASSERT_EQ(day["focus_minutes"], 22) << day;
    ASSERT_EQ(day["pomodoros"], 1) << day;
    // Measures the real length of the day in hours. Counting the short and long days proves that
    // the range did cross the clock changes.
    auto hours = (local_day_start(date_add_days(first, d + 1)) - local_day_start(date_add_days(first, d))) / 3600;
    short_days += hours == 23;
    long_days += hours == 25;
  }
  EXPECT_EQ(short_days, 10);  // the last Sundays of March, 2016 to 2025
  EXPECT_EQ(long_days, 10);   // and of October
  EXPECT_EQ(report["total_focus_minutes"], 22 * 3700);
}

// The later session outweighs the first, 6000 s against 600 s, so it decides all three values.
// Read in UTC it would give hour 22, weekday 5 and month 5.
TEST_F(StatsBerlin, ProductivePeriodsUseTheLocalClock) {
  add_task("t1");
  session("t1", utc(2025, 3, 10, 0, 30), 600);  // Monday 01:30 CET
  EXPECT_EQ(range("get_productive_periods", "2025-03-10", "2025-03-10"),
            Json::parse(R"({"hour":1,"weekday":0,"month":3})"));
  session("t1", utc(2025, 5, 31, 22, 30), 6000);  // Sunday 1 June 00:30 CEST (Saturday in May, UTC)
  EXPECT_EQ(range("get_productive_periods", "2025-03-01", "2025-06-30"),
            Json::parse(R"({"hour":0,"weekday":6,"month":6})"));
}

TEST_F(StatsBerlin, TodayAndTheStreakAreLocalDates) {
  h.clock().set(utc(2025, 3, 9, 23, 30));  // 00:30 on the 10th in Berlin
  EXPECT_EQ(h.ok("get_daily_stats")["date"], "2025-03-10");
  completed("late", utc(2025, 3, 9, 23, 15));  // stored with the UTC date of the 9th
  EXPECT_EQ(h.ok("get_daily_stats")["completed_count"], 1);
  EXPECT_EQ(h.ok("get_streak"), 1);
  // 13:00 in Berlin on the 9th, the day before "late". By UTC dates both would fall on the 9th and
  // the streak would stay at 1.
  completed("before", utc(2025, 3, 9, 12));
  EXPECT_EQ(h.ok("get_streak"), 2);
}

// ---------------------------------------------------------------- Santiago: midnight skipped

using StatsSantiago = StatsFixture;

// On 7 September 2025 Chile's clocks jump from 00:00 to 01:00: that day starts at 01:00 local.
TEST_F(StatsSantiago, DayWithoutMidnightStartsWhenTheClockJumps) {
  auto b = local_day_bounds_utc("2025-09-07");
  ASSERT_TRUE(b.ok());
  EXPECT_EQ(b->start, "2025-09-07T04:00:00+00:00");
  EXPECT_EQ(b->end, "2025-09-08T03:00:00+00:00");
  // The day before ends at the very instant the short day starts, so no session can fall between
  // them or count twice.
  EXPECT_EQ(local_day_bounds_utc("2025-09-06")->end, "2025-09-07T04:00:00+00:00");
  // The wall clock never shows 00:00 on that date, so looking it up finds no instant; a day start
  // cannot simply be the conversion of midnight.
  EXPECT_EQ(local_from_naive(local_days{year{2025} / September / 7}).kind, LocalResolution::Kind::None);

  add_task("t1");
  // 01:10 local time, ten minutes after the jump, so it belongs to the 7th and not to the day
  // before.
  session("t1", utc(2025, 9, 7, 4, 10), 120);
  EXPECT_EQ(minutes_of(range("get_focus_history", "2025-09-06", "2025-09-08")), (std::vector<std::int64_t>{0, 2, 0}));
}

}  // namespace
}  // namespace quillo::testing
