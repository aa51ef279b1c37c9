// "today" in the task commands is the local day, not the UTC one: checked in a child process
// whose TZ puts the test instant (03:04 UTC on 2 January) on the evening of 1 January.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include "commands/task_fixture.hpp"
#include "test_support.hpp"

namespace quillo::testing {
namespace {


TEST(TaskCommandsZone, TodayIsTheLocalDay) {
  int status = 0;
  std::string out = run_in_zone("<-05>5", "TaskCommandsInZone.*", &status);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
  EXPECT_NE(out.find("[       OK ] TaskCommandsInZone.FiveHoursBehindUtc"), std::string::npos) << out;
}

using TaskCommandsInZone = TaskCommands;

TEST_F(TaskCommandsInZone, FiveHoursBehindUtc) {
  if (!in_zone_child()) GTEST_SKIP() << "runs in a child process with TZ set";
  const std::string local_day = "2025-01-01";
  ASSERT_EQ(today(), local_day);
  std::string created = task_id("created", {{"scheduled_for_date", "today"}});
  EXPECT_EQ(titles(h.ok("list_tasks", {{"filter", {{"date", local_day}}}})), std::vector<std::string>{"created"});
  std::string moved = task_id("moved");
  h.ok("reorder_task", {{"id", moved}, {"newPosition", 0}, {"scheduledForDate", "today"}});
  std::string updated = task_id("updated");
  h.ok("update_task", {{"id", updated}, {"patch", {{"scheduled_for_date", "today"}}}});
  h.ok("seed_project_from_template", {{"projectId", project}, {"templateKey", "personal"}});
  EXPECT_EQ(h.ok("list_tasks", {{"filter", {{"date", "today"}}}}).size(), 6u);
  EXPECT_EQ(h.ok("list_tasks", {{"filter", {{"date", "2025-01-02"}}}}), Json::array());
  // The stale cut-off is an instant, the same in every zone: 3 days before 03:04:05 UTC.
  h.clock().set(test_instant() - std::chrono::hours(72) - std::chrono::seconds(1));
  task("stale", {{"scheduled_for_date", local_day}});
  h.clock().set(test_instant() - std::chrono::hours(72) + std::chrono::seconds(1));
  task("fresh", {{"scheduled_for_date", local_day}});
  h.clock().set(test_instant());
  EXPECT_EQ(titles(h.ok("list_stale_tasks")), std::vector<std::string>{"stale"});
}

}  // namespace
}  // namespace quillo::testing
