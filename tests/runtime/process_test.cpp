/*
 * Runs real programs through run_process and checks how each run ends: stopped on request, killed
 * along with its parent, finished normally or never started. The parent's end is staged in a
 * forked process, because the test itself has to outlive it. That process leaves the child's pid
 * in a file, which the test reads once it has reaped the parent.
 */
#include "runtime/process.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "test_support.hpp"

namespace quillo::testing {
namespace {

namespace fs = std::filesystem;

// A zombie counts as gone: a killed child keeps its /proc entry until the process that inherited
// it reaps it.
bool gone(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  // The command name stands in parentheses and may itself contain ") ", so the search runs from
  // the end; the state letter is two characters on.
  auto at = line.rfind(") ");
  return at != std::string::npos && line[at + 2] == 'Z';
}

TEST(ChildProcess, AStopAskedForWhileItRunsKillsIt) {
  std::atomic<int> asked{0};
  runtime::ProcessRequest request;
  request.program = "/bin/sleep";
  request.args = {"600"};
  // Answers no at the first call and yes from the second, so the stop comes from repeated asking.
  request.stop = [&] { return ++asked >= 2; };
  auto r = runtime::run_process(request);
  EXPECT_EQ(r.failure, runtime::ProcessResult::Failure::Wait);
  EXPECT_EQ(r.error, "the program was stopped");
  EXPECT_EQ(r.status, -SIGKILL);
}

// A child asked to end with this process is killed when the process ends, however it ends; one
// not asked runs on.
TEST(ChildProcess, OneThatEndsWithItsParentIsKilledWhenTheParentEnds) {
  TempDir dir;
  for (bool end_with_parent : {true, false}) {
    SCOPED_TRACE(end_with_parent);
    const fs::path pid_file = dir.path() / (end_with_parent ? "ends.pid" : "runs-on.pid");
    pid_t parent = ::fork();
    ASSERT_GE(parent, 0);
    if (parent == 0) {
      // The parent: starts the child on a thread of its own, and ends once it runs.
      std::thread([&] {
        runtime::ProcessRequest request;
        request.program = "/bin/sh";
        // The pid is written under another name and then moved, so the file is complete as soon as
        // it exists. The exec keeps the shell's pid, so the number written is that of the sleep.
        request.args = {"-c", "echo $$ > '" + pid_file.string() + ".tmp' && mv '" + pid_file.string() + ".tmp' '" +
                                  pid_file.string() + "' && exec sleep 600"};
        request.end_with_parent = end_with_parent;
        (void)runtime::run_process(request);
      }).detach();
      // Waits at most 30 s (3000 times 10 ms) for the child to report.
      for (int i = 0; i < 3000 && !fs::exists(pid_file); ++i) ::usleep(10'000);
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(parent, &status, 0), parent);
    ASSERT_TRUE(fs::exists(pid_file));
    pid_t child = 0;
    std::ifstream(pid_file) >> child;
    ASSERT_GT(child, 0);
    if (end_with_parent) {
      EXPECT_TRUE(eventually([&] { return gone(child); }, std::chrono::seconds(10)));
    } else {
      // This child would sleep on for 600 s, so the test has to kill it.
      EXPECT_FALSE(gone(child));
      ::kill(child, SIGKILL);
    }
  }
}

TEST(ChildProcess, OneThatEndsWithItsParentRunsAndAnswersAsAnyOther) {
  TempDir dir;
  const fs::path in = dir.path() / "in.txt", out = dir.path() / "out.txt";
  std::ofstream(in) << "three words here\n";
  runtime::ProcessRequest request;
  request.program = "/usr/bin/wc";
  request.args = {"-w"};
  request.input_file = in.string();
  request.output_file = out.string();
  request.end_with_parent = true;
  auto r = runtime::run_process(request);
  EXPECT_EQ(r.failure, runtime::ProcessResult::Failure::None) << r.error;
  EXPECT_EQ(r.status, 0);
  std::ifstream read(out);
  int words = 0;
  read >> words;
  EXPECT_EQ(words, 3);

  // A program that can't be started is reported as a Spawn failure with the system's error text,
  // not as an exit status.
  request.program = (dir.path() / "missing").string();
  r = runtime::run_process(request);
  EXPECT_EQ(r.failure, runtime::ProcessResult::Failure::Spawn);
  EXPECT_EQ(r.error, std::strerror(ENOENT));
}

}  // namespace
}  // namespace quillo::testing
