/*
 * Re-runs the current test in a child copy of the test program, under a private session bus with
 * an unlocked keyring. An environment variable marks the child, so the same test body runs there
 * instead of spawning again.
 */
#include "fakes/keyring_child.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "test_support.hpp"

namespace quillo::testing {

namespace {

bool on_path(const char* program) {
  std::string cmd = std::string("command -v ") + program + " >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

}  // namespace

bool in_keyring_child() { return std::getenv("QUILLO_KEYRING_CHILD") != nullptr; }

void run_in_keyring_child() {
  if (!on_path("gnome-keyring-daemon") || !on_path("dbus-run-session"))
    GTEST_SKIP() << "gnome-keyring-daemon or dbus-run-session is missing (scripts/install-deps installs them)";
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  // Suite.Name selects just the running test.
  std::string filter = std::string(info->test_suite_name()) + "." + info->name();
  TempDir home;
  std::filesystem::create_directories(home.path() / "runtime");
  // The runtime directory must be accessible to its owner alone, as the XDG specification demands.
  std::filesystem::permissions(home.path() / "runtime", std::filesystem::perms::owner_all);
  // The daemon reads the password from stdin; an empty one would create no login collection.
  const std::string script =
      "printf 'quillo-test' | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1 || exit 97; "
      "exec \"$0\" --gtest_filter=\"$1\"";
  int status = 0;
  // After the script, sh takes the test binary as $0 and the filter as $1.
  std::string out = run_child({"dbus-run-session", "--", "sh", "-c", script, test_binary(), filter},
                              {"QUILLO_KEYRING_CHILD=1", "HOME=" + home.path().string(),
                               "XDG_DATA_HOME=" + (home.path() / "data").string(),
                               "XDG_RUNTIME_DIR=" + (home.path() / "runtime").string(),
                               "XDG_CONFIG_HOME=" + (home.path() / "config").string()},
                              &status);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
  // The exit status is not enough: googletest also exits 0 when the filter matches nothing or the
  // test skips.
  ASSERT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
}

}  // namespace quillo::testing
