// "today" in the task commands is the local day, not the UTC one: checked in a child process
// whose TZ puts the test instant (03:04 UTC on 2 January) on the evening of 1 January.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "commands/task_fixture.hpp"

extern char** environ;

namespace quillo::testing {
namespace {

bool in_zone_child() { return std::getenv("QUILLO_TZ_CHILD") != nullptr; }

// Runs the tests matching `filter` in a child copy of this binary with TZ set.
std::string run_in_zone(const std::string& tz, const std::string& filter, int* status) {
  const char* self = std::getenv("QUILLO_TEST_BIN");
  std::string bin = self && *self ? self : "/proc/self/exe";
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "TZ=", 3) && std::strncmp(*e, "GTEST_", 6)) env.emplace_back(*e);
  env.push_back("TZ=" + tz);
  env.push_back("QUILLO_TZ_CHILD=1");
  std::vector<char*> envp;
  for (auto& s : env) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::string filter_arg = "--gtest_filter=" + filter;
  std::vector<char*> argv = {bin.data(), filter_arg.data(), nullptr};
  int fds[2];
  if (pipe(fds) != 0) return "pipe failed";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, bin.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  std::string out;
  if (rc == 0) {
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
    waitpid(pid, status, 0);
  } else {
    out = "spawn failed";
    *status = -1;
  }
  close(fds[0]);
  return out;
}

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
