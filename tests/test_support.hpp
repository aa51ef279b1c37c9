#pragma once
// Shared fixture: a real SQLite file in a fresh temporary folder, a recording event sink and a
// fixed clock.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/app.hpp"

namespace quillo::testing {

// A whole file's bytes; empty when it cannot be read.
std::string read_file(const std::filesystem::path& path);

// A fresh temporary folder, removed at the end of the test.
class TempDir {
public:
  TempDir();
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }

private:
  std::filesystem::path path_;
};

// Polls `done` until it is true or `timeout` passes: the wait on a condition that tests use
// instead of a guessed sleep. Answers whether it came true.
bool eventually(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(5));

// Waits until every job handed to the blocking pool has ended: for a check that nothing more
// happened, the sign that whatever a call or a timer started there would have happened by now.
bool blocking_pool_quiet(std::chrono::milliseconds timeout = std::chrono::seconds(10));

// 2025-01-02T03:04:05Z, a fixed instant for tests that need one.
std::chrono::system_clock::time_point test_instant();

// Tests that need a time zone run in a child copy of the test binary with TZ set (never setenv in
// a process whose threads may read the zone). The child's tests skip themselves anywhere else.
bool in_zone_child();
#define QUILLO_ONLY_IN_ZONE_CHILD() \
  if (!::quillo::testing::in_zone_child()) GTEST_SKIP() << "runs in a child process with TZ set"

// Runs the tests matching `filter` in a child with TZ=`tz`; returns its output and wait status.
std::string run_in_zone(const std::string& tz, const std::string& filter, int* status);

// This test program's own path, for running some of its tests in a child.
std::string test_binary();
// Runs `argv` (found on PATH) with this environment, less GTEST_* and with each "NAME=value" of
// `env_set` replacing its variable; returns stdout and stderr together, and the wait status.
std::string run_child(std::vector<std::string> argv, const std::vector<std::string>& env_set, int* status);

}  // namespace quillo::testing
