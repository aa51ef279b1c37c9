#pragma once
// Tests that need a time zone run in a child copy of the test binary with TZ set (never setenv in
// a process whose threads may be reading the zone). The parent test names the child's tests; the
// child's tests skip themselves when run anywhere else.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace quillo::testing {

inline bool in_zone_child() { return std::getenv("QUILLO_TZ_CHILD") != nullptr; }

#define QUILLO_ONLY_IN_ZONE_CHILD() \
  if (!::quillo::testing::in_zone_child()) GTEST_SKIP() << "runs in a child process with TZ set"

// Runs the tests matching `filter` in a child with TZ=`tz`; expects them all to pass.
inline void expect_child_passes(const std::string& tz, const std::string& filter) {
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
  ASSERT_EQ(pipe(fds), 0);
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
  int status = -1;
  if (rc == 0) {
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
    waitpid(pid, &status, 0);
  }
  close(fds[0]);
  ASSERT_EQ(rc, 0) << "spawn failed";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
  EXPECT_NE(out.find("[  PASSED  ]"), std::string::npos) << out;
  EXPECT_EQ(out.find("[  PASSED  ] 0 tests"), std::string::npos) << out;
  EXPECT_EQ(out.find("[  SKIPPED ]"), std::string::npos) << out;
}

}  // namespace quillo::testing
