/*
 * Helpers shared by the tests: temporary folders, a fixed instant, child processes and polling.
 * Tests that depend on the time zone go through run_in_zone, which starts this same test binary
 * again through run_child with TZ and a marker variable set; in_zone_child looks for that marker
 * in the child. The waits are built on eventually, which polls a condition up to a deadline.
 */
#include "test_support.hpp"

#include "runtime/runtime.hpp"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <thread>
#include <vector>

extern char** environ;

namespace quillo::testing {

// In blocks: a character at a time, unoptimized and sanitized, took a third of the largest
// repair test's time.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string out;
  // The last block is usually short: the read then fails, but gcount still tells how many bytes
  // arrived, and the loop keeps them.
  char block[1 << 16];
  while (in.read(block, sizeof block) || in.gcount() > 0) out.append(block, static_cast<std::size_t>(in.gcount()));
  return out;
}

TempDir::TempDir() {
  std::random_device rd;
  auto base = std::filesystem::temp_directory_path();
  for (;;) {
    auto candidate = base / ("quillo-test-" + std::to_string(rd()) + std::to_string(rd()));
    // False means the folder already exists, perhaps from another run, so a new name is drawn;
    // other errors throw.
    if (std::filesystem::create_directory(candidate)) {
      path_ = candidate;
      break;
    }
  }
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error code keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path_, ec);
}

std::chrono::system_clock::time_point test_instant() {
  using namespace std::chrono;
  return sys_days{year{2025} / January / 2} + hours{3} + minutes{4} + seconds{5};
}

bool in_zone_child() { return std::getenv("QUILLO_TZ_CHILD") != nullptr; }

std::string test_binary() {
  const char* self = std::getenv("QUILLO_TEST_BIN");
  // An empty variable counts as unset.
  return self && *self ? self : "/proc/self/exe";
}

std::string run_child(std::vector<std::string> argv, const std::vector<std::string>& env_set, int* status) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string_view entry(*e);
    // The parent's own test filter and output settings must not steer the child.
    if (entry.starts_with("GTEST_")) continue;
    bool replaced = false;
    // The comparison includes the equals sign: setting TZ drops "TZ=..." but leaves "TZDIR=..."
    // alone.
    for (const auto& set : env_set)
      if (entry.starts_with(set.substr(0, set.find('=') + 1))) replaced = true;
    if (!replaced) env.emplace_back(entry);
  }
  for (const auto& set : env_set) env.push_back(set);
  // These arrays point into the strings of env and argv, which must not change until the spawn is
  // done.
  std::vector<char*> envp;
  for (auto& s : env) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  int fds[2];
  if (pipe(fds) != 0) return "pipe failed";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, argv[0].c_str(), &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent's copy of the write end has to go before the reading starts, or the read would
  // never see the end of the output.
  close(fds[1]);
  std::string out;
  if (rc == 0) {
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
    // Waiting comes after the output is drained: a child blocked on a full pipe would never exit.
    waitpid(pid, status, 0);
  } else {
    out = "spawn failed";
    *status = -1;
  }
  close(fds[0]);
  return out;
}

std::string run_in_zone(const std::string& tz, const std::string& filter, int* status) {
  return run_child({test_binary(), "--gtest_filter=" + filter}, {"TZ=" + tz, "QUILLO_TZ_CHILD=1"}, status);
}

bool eventually(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  auto end = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    // The deadline is looked at only after a failed check, so the condition is tried at least
    // once, even with a timeout of zero.
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

bool blocking_pool_quiet(std::chrono::milliseconds timeout) {
  return eventually([] { return runtime::blocking_jobs() == 0; }, timeout);
}

}  // namespace quillo::testing
