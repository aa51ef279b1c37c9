#include "test_support.hpp"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

extern char** environ;

namespace quillo::testing {

TempDir::TempDir() {
  std::random_device rd;
  auto base = std::filesystem::temp_directory_path();
  for (;;) {
    auto candidate = base / ("quillo-test-" + std::to_string(rd()) + std::to_string(rd()));
    if (std::filesystem::create_directory(candidate)) {
      path_ = candidate;
      break;
    }
  }
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::chrono::system_clock::time_point test_instant() {
  using namespace std::chrono;
  return sys_days{year{2025} / January / 2} + hours{3} + minutes{4} + seconds{5};
}

bool in_zone_child() { return std::getenv("QUILLO_TZ_CHILD") != nullptr; }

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

}  // namespace quillo::testing
