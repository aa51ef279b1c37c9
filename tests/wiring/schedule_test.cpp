// The scheduled background work, driven by moving a fixed clock and polling the jobs; the zone
// cases run in a child process with TZ set.
#include "wiring/schedule.hpp"

#include <gtest/gtest.h>

#include "command_harness.hpp"
#include "db/settings.hpp"
#include "timer/timer_fakes.hpp"
#include "timer/zone_child.hpp"

namespace quillo::testing {
namespace {

using namespace std::chrono;

// A day that does not parse fails the test but does not stop it: the sum goes on from a default
// Date.
Instant utc(const char* day, int hour, int minute = 0, int second = 0) {
  auto d = parse_day(day);
  EXPECT_TRUE(d) << day;
  return sys_days(d.value_or(Date{})) + hours(hour) + minutes(minute) + seconds(second);
}

// Only the two fields the digest text is built from are set; a nullopt stands for a task without
// an estimate.
Task task(const char* status, std::optional<std::int64_t> minutes) {
  Task t;
  t.status = status;
  t.estimated_minutes = minutes;
  return t;
}

TEST(ScheduleTexts, Digest) {
  // 30 + 45 = 75; the done task's 60 minutes stay out of the sum and out of the count.
  auto two_open = digest_notice({task("todo", 30), task("in_progress", 45), task("done", 60)});
  ASSERT_TRUE(two_open);
  EXPECT_EQ(two_open->title, "Today's plan");
  EXPECT_EQ(two_open->body, "2 tasks, ~75 min estimated.");
  // A missing estimate adds 0 minutes, and the task is still counted.
  EXPECT_EQ(digest_notice({task("todo", std::nullopt)})->body, "1 task, ~0 min estimated.");
  // Neither open nor done (a status of its own) adds its minutes but is not counted.
  EXPECT_EQ(digest_notice({task("todo", 10), task("blocked", 5)})->body, "1 task, ~15 min estimated.");
  // With no open task there is no notice at all, rather than one saying "0 tasks".
  EXPECT_FALSE(digest_notice({task("done", 30), task("done", 10)}));
  EXPECT_FALSE(digest_notice({}));
}

// The count and the titles come in separately, so the tail is the count less the titles given: 5 -
// 3 = 2, 70 - 3 = 67. At 3 of 3 nothing is left over and the tail is dropped.
TEST(ScheduleTexts, Backlog) {
  struct Case {
    std::int64_t count;
    std::vector<std::string> titles;
    const char* title;
    const char* body;
  };
  const std::vector<Case> cases = {
      {1, {"A"}, "1 backlog task ready to develop", "A"},
      {3, {"A", "B", "C"}, "3 backlog tasks ready to develop", "A \u00B7 B \u00B7 C"},
      {5, {"A", "B", "C"}, "5 backlog tasks ready to develop", "A \u00B7 B \u00B7 C \u2026 and 2 more"},
      {70, {"A", "B", "C"}, "70 backlog tasks ready to develop", "A \u00B7 B \u00B7 C \u2026 and 67 more"},
  };
  for (const auto& c : cases) {
    auto n = backlog_notice(c.count, c.titles);
    EXPECT_EQ(n.title, c.title);
    EXPECT_EQ(n.body, c.body);
  }
}

class SchedulePasses : public ::testing::Test {
protected:
  void SetUp() override {
    // The app and the fixture share one notifier, so what a pass shows can be read back here.
    h.app().manage<Notifier>(notifier);
    auto p = h.ok("list_projects", {{"includeArchived", true}});
    project = p[0]["id"];
    // Noon UTC falls on the same calendar day from UTC-12 up to just short of UTC+12, which keeps
    // "today" at 2025-03-12 across those local zones.
    h.clock().set(utc("2025-03-12", 12));
  }
  // The extras are laid over the create input and can replace its fields. A status_after is also
  // applied by a second command, update_task, once the task has its id.
  void task_on(const std::string& title, const std::string& day, Json extra = Json::object()) {
    Json input = {{"project_id", project}, {"title", title}, {"scheduled_for_date", day}};
    for (auto& [k, v] : extra.items()) input[k] = v;
    Json t = h.ok("create_task", {{"input", input}});
    if (extra.contains("status_after")) h.ok("update_task", {{"id", t["id"]}, {"patch", {{"status", extra["status_after"]}}}});
  }
  void set(std::string_view key, std::string_view value) { ASSERT_TRUE(settings_set(h.app().db, key, value).ok()); }
  // A failed read and a key never written both come back as "".
  std::string last_notified() {
    auto v = settings_get(h.app().db, setting_key::backlog_last_notified_date);
    return v.ok() && v.value() ? *v.value() : "";
  }

  CommandHarness h;
  std::shared_ptr<RecordingNotifier> notifier = std::make_shared<RecordingNotifier>();
  std::string project;
};

TEST_F(SchedulePasses, BacklogOncePerDayWithTheTrueCount) {
  // A pass that finds nothing must not use up the day, or the pass below, still on 2025-03-12,
  // would stay silent.
  backlog_pass(h.app());
  EXPECT_TRUE(notifier->shown().empty());
  EXPECT_EQ(last_notified(), "");  // nothing overdue: no date kept

  const char* titles[] = {"A", "B", "C", "D", "E"};
  // Days 2025-03-01 to 2025-03-05, all before the clock's day. Of the seven tasks made here, the
  // done one and today's are left out, which gives the count of 5.
  for (int i = 0; i < 5; ++i) task_on(titles[i], "2025-03-0" + std::to_string(i + 1));
  task_on("done long ago", "2025-02-01", {{"status_after", "done"}});
  task_on("today", "2025-03-12");
  backlog_pass(h.app());
  auto shown = notifier->shown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].title, "5 backlog tasks ready to develop");
  EXPECT_EQ(shown[0].body, "A \u00B7 B \u00B7 C \u2026 and 2 more");
  EXPECT_EQ(last_notified(), "2025-03-12");

  // The kept date equals today, so the second pass is silent; a day later it differs and the
  // notice comes again.
  backlog_pass(h.app());
  EXPECT_EQ(notifier->shown().size(), 1u);
  h.clock().advance(hours(24));
  backlog_pass(h.app());
  EXPECT_EQ(notifier->shown().size(), 2u);

  // A new day first, so that only the switches can hold the notice back. Each is tried alone: the
  // backlog's own, then the one for all notifications.
  h.clock().advance(hours(24));
  set(setting_key::notifications_backlog, "false");
  backlog_pass(h.app());
  set(setting_key::notifications_backlog, "true");
  set(setting_key::notifications_enabled, "false");
  backlog_pass(h.app());
  EXPECT_EQ(notifier->shown().size(), 2u);
}

TEST_F(SchedulePasses, BacklogCountsBeyondFifty) {
  // 35 tasks on each of two past days. The title must give the full 70 although the body names
  // three of them: 70 - 3 = 67.
  for (int i = 0; i < 70; ++i) task_on("t" + std::to_string(i), i < 35 ? "2025-03-01" : "2025-03-02");
  backlog_pass(h.app());
  ASSERT_EQ(notifier->shown().size(), 1u);
  EXPECT_EQ(notifier->shown()[0].title, "70 backlog tasks ready to develop");
  EXPECT_TRUE(notifier->shown()[0].body.ends_with("\u2026 and 67 more")) << notifier->shown()[0].body;
}

TEST_F(SchedulePasses, DigestOnlyWhenSwitchedOnAndSomethingIsOpen) {
  task_on("open", "2025-03-12", {{"estimated_minutes", 30}});
  task_on("started", "2025-03-12", {{"estimated_minutes", 45}, {"status_after", "in_progress"}});
  task_on("finished", "2025-03-12", {{"estimated_minutes", 60}, {"status_after", "done"}});
  task_on("tomorrow", "2025-03-13", {{"estimated_minutes", 90}});
  // With the setting never written the digest is off, and "yes" does not turn it on either; "true"
  // does.
  digest_pass(h.app());
  EXPECT_TRUE(notifier->shown().empty());
  set(setting_key::notifications_daily_digest, "yes");
  digest_pass(h.app());
  EXPECT_TRUE(notifier->shown().empty());
  set(setting_key::notifications_daily_digest, "true");
  digest_pass(h.app());
  ASSERT_EQ(notifier->shown().size(), 1u);
  EXPECT_EQ(notifier->shown()[0].title, "Today's plan");
  // 30 + 45 from today's open tasks; the finished 60 and tomorrow's 90 are not in it.
  EXPECT_EQ(notifier->shown()[0].body, "2 tasks, ~75 min estimated.");
  // Two days on is 2025-03-14, past the task of the 13th: the switch is on, but no task falls on
  // that day.
  h.clock().advance(hours(48));
  digest_pass(h.app());
  EXPECT_EQ(notifier->shown().size(), 1u);
}

TEST_F(SchedulePasses, SpawnerJobRunsAtOnceAndAnnouncesWithNull) {
  h.ok("create_recurring_rule", {{"input", {{"project_id", project}, {"title_template", "Plan"}, {"freq", "daily"}}}});
  // Drops what making the rule announced, so that the single event below is the job's own.
  h.events().clear();
  auto job = make_spawner_job(h.app());
  auto wait = job->poll();
  // The next run is hours away, yet the wait is held to one slice.
  EXPECT_LE(wait, duration_cast<milliseconds>(kWaitSlice));
  // Seven days after the clock's day, so one run fills in at least the week ahead.
  EXPECT_EQ(h.ok("list_tasks", {{"filter", {{"date", "2025-03-19"}}}}).size(), 1u);
  auto events = h.events().events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name, "recurring:spawned");
  EXPECT_EQ(events[0].payload, "null");
  EXPECT_GT(job->due(), h.clock().now());
  // Nothing more happens until the next wake-up.
  h.clock().advance(minutes(1));
  job->poll();
  EXPECT_EQ(h.events().events().size(), 1u);
}

TEST_F(SchedulePasses, AJobSleepsInSlicesAndRunsOnceDue) {
  int runs = 0;
  auto clock = std::static_pointer_cast<const Clock>(h.app().clock);
  // The instant the callback returns becomes the job's next due time.
  WallClockJob job(clock, h.clock().now() + minutes(3) + milliseconds(500), [&] {
    ++runs;
    return h.clock().now() + hours(1);
  });
  // 180.5 seconds remain, so the wait is cut to a slice of 60 seconds.
  EXPECT_EQ(job.poll(), milliseconds(60'000));
  h.clock().advance(minutes(3));
  // Less than a slice remains, so the wait is exact and the job lands on its due time.
  EXPECT_EQ(job.poll(), milliseconds(500));
  EXPECT_EQ(runs, 0);
  // A machine that slept through the due time runs the job at its first look after waking.
  h.clock().advance(hours(5));
  // Almost five hours late, it still runs once. The new due time is an hour from now, so the wait
  // is a full slice again.
  EXPECT_EQ(job.poll(), milliseconds(60'000));
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(job.due(), h.clock().now() + hours(1));
}

// ---- in a child process with TZ=Europe/Berlin (CET = UTC+1, CEST = UTC+2 from 2025-03-30)

TEST(ScheduleZones, Berlin) { expect_child_passes("Europe/Berlin", "ScheduleInBerlin.*"); }

TEST(ScheduleInBerlin, SpawnerWakesAt0400OfTheNextDay) {
  QUILLO_ONLY_IN_ZONE_CHILD();
  // Started at 02:00: next run the following day at 04:00, 26 hours later; at 05:00, 23 hours.
  EXPECT_EQ(next_spawner_run(utc("2025-01-10", 1)) - utc("2025-01-10", 1), hours(26));
  EXPECT_EQ(next_spawner_run(utc("2025-01-10", 4)) - utc("2025-01-10", 4), hours(23));
  // Into summer time the night is an hour shorter, out of it an hour longer.
  EXPECT_EQ(next_spawner_run(utc("2025-03-29", 4)), utc("2025-03-30", 2));
  // 05:00 CEST to 04:00 CET is 24 hours; the spring case above, 05:00 CET to 04:00 CEST, is 22.
  EXPECT_EQ(next_spawner_run(utc("2025-10-25", 3)), utc("2025-10-26", 3));
}

TEST(ScheduleInBerlin, DigestAt0900) {
  QUILLO_ONLY_IN_ZONE_CHILD();
  // 08:59:30 CET: unlike the spawner, the digest takes today's time when it is still ahead.
  EXPECT_EQ(next_digest_run(utc("2025-01-10", 7, 59, 30)) - utc("2025-01-10", 7, 59, 30), seconds(30));
  // Exactly 09:00 CET gives tomorrow; answering the same instant would make a job that has just
  // run due again.
  EXPECT_EQ(next_digest_run(utc("2025-01-10", 8)), utc("2025-01-11", 8));
  // 10:00 CET to 09:00 CEST, 22 hours later.
  EXPECT_EQ(next_digest_run(utc("2025-03-29", 9)), utc("2025-03-30", 7));
}

TEST(ScheduleInBerlin, JobsFollowTheLocalClockAcrossTheChange) {
  QUILLO_ONLY_IN_ZONE_CHILD();
  CommandHarness h;
  h.clock().set(utc("2025-03-29", 4));  // 05:00 CET
  auto spawner = make_spawner_job(h.app());
  // The spawner is due as soon as it is made, so this poll runs it and sets the next due time from
  // 05:00 CET.
  spawner->poll();
  EXPECT_EQ(spawner->due(), utc("2025-03-30", 2));  // 04:00 CEST
  h.clock().set(utc("2025-03-30", 1, 59, 30));
  EXPECT_EQ(spawner->poll(), seconds(30));
  h.clock().set(utc("2025-03-30", 2));
  // Reaching the due time exactly is enough to run. Both mornings are in CEST, so the next is 24
  // hours on.
  spawner->poll();
  EXPECT_EQ(spawner->due(), utc("2025-03-31", 2));

  // Back to the day before; the digest job is made after this, since its first due time is worked
  // out from the clock.
  h.clock().set(utc("2025-03-29", 7, 59, 30));  // 08:59:30 CET
  auto digest = make_digest_job(h.app());
  // No run at the start here: the first is the coming 09:00 CET.
  EXPECT_EQ(digest->due(), utc("2025-03-29", 8));
  EXPECT_EQ(digest->poll(), seconds(30));
  h.clock().set(utc("2025-03-29", 8));
  digest->poll();
  EXPECT_EQ(digest->due(), utc("2025-03-30", 7));  // 09:00 CEST
}

// ---- a zone whose clocks spring forward at 04:00 and fall back at 05:00

TEST(ScheduleZones, ShiftAtFour) { expect_child_passes("<+01>-1<+02>,M3.5.0/4,M10.5.0/5", "ScheduleShiftAtFour.*"); }

// In a POSIX TZ string the sign is reversed: "<+01>-1" is one hour ahead of UTC. Both changes fall
// on the last Sunday of their month.
TEST(ScheduleShiftAtFour, SkippedRunsAtTheJumpRepeatedRunsAtTheFirst) {
  QUILLO_ONLY_IN_ZONE_CHILD();
  // 2025-03-30 04:00 does not exist: the clock jumps from 04:00 +01 (03:00 UTC) to 05:00 +02.
  EXPECT_EQ(local_time_on(*parse_day("2025-03-30"), kSpawnerTimeOfDay), utc("2025-03-30", 3));
  EXPECT_EQ(next_spawner_run(utc("2025-03-29", 12)), utc("2025-03-30", 3));
  // 2025-10-26 04:00 happens twice (+02, then +01): the first.
  EXPECT_EQ(local_time_on(*parse_day("2025-10-26"), kSpawnerTimeOfDay), utc("2025-10-26", 2));
  // 09:00 comes after the clocks went back, so it is counted at +01: 08:00 UTC.
  EXPECT_EQ(local_time_on(*parse_day("2025-10-26"), kDigestTimeOfDay), utc("2025-10-26", 8));
}

}  // namespace
}  // namespace quillo::testing
