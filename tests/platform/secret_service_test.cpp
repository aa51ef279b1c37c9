// The key commands against a real gnome-keyring: each test runs in a child copy of this program
// inside a private session bus of its own, with its own home, keyring unlocked by a password.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "ai/keys.hpp"
#include "command_harness.hpp"
#include "db/settings.hpp"
#include "platform/secrets.hpp"
#include "test_support.hpp"

namespace quillo {
namespace {

bool in_keyring_child() { return std::getenv("QUILLO_KEYRING_CHILD") != nullptr; }

bool on_path(const char* program) {
  std::string cmd = std::string("command -v ") + program + " >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

// In the parent: runs this very test in the child and checks that it passed there.
void run_in_keyring_child() {
  if (!on_path("gnome-keyring-daemon") || !on_path("dbus-run-session"))
    GTEST_SKIP() << "gnome-keyring-daemon or dbus-run-session is missing (scripts/install-deps installs them)";
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string filter = std::string(info->test_suite_name()) + "." + info->name();
  testing::TempDir home;
  std::filesystem::create_directories(home.path() / "runtime");
  std::filesystem::permissions(home.path() / "runtime", std::filesystem::perms::owner_all);
  // The daemon reads the password from stdin; an empty one would create no login collection.
  const std::string script =
      "printf 'quillo-test' | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1 || exit 97; "
      "exec \"$0\" --gtest_filter=\"$1\"";
  int status = 0;
  std::string out = testing::run_child({"dbus-run-session", "--", "sh", "-c", script, testing::test_binary(), filter},
                                       {"QUILLO_KEYRING_CHILD=1", "HOME=" + home.path().string(),
                                        "XDG_DATA_HOME=" + (home.path() / "data").string(),
                                        "XDG_RUNTIME_DIR=" + (home.path() / "runtime").string(),
                                        "XDG_CONFIG_HOME=" + (home.path() / "config").string()},
                                       &status);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
  ASSERT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
}

#define KEYRING_TEST_BODY()  \
  if (!in_keyring_child()) { \
    run_in_keyring_child();  \
    return;                  \
  }

TEST(SecretServiceKeys, SetHasDeleteThroughTheCommands) {
  KEYRING_TEST_BODY();
  testing::CommandHarness h;
  h.app().manage(platform::make_secret_service_store());
  for (const char* name : {"gemini", "openai", "anthropic"}) {
    SCOPED_TRACE(name);
    std::string suffix = std::string("_") + name + "_api_key";
    EXPECT_EQ(h.ok("has" + suffix), false);
    EXPECT_EQ(h.ok("set" + suffix, {{"key", std::string(" key of ") + name + " é "}}), Json());
    EXPECT_EQ(h.ok("has" + suffix), true);
    EXPECT_EQ(settings_get(h.app().db, "secret." + std::string(name) + "_api_key").value(), "");
  }
  // A store made afresh (as after a restart) finds what was written, byte for byte.
  auto fresh = platform::make_secret_service_store();
  EXPECT_EQ(fresh->read("openai_api_key").value(), " key of openai é ");
  auto key = ai::get_api_key(h.app().db, *fresh, ai::KeyService::Gemini);
  ASSERT_TRUE(key.ok());
  EXPECT_EQ(key.value(), " key of gemini é ");

  EXPECT_EQ(h.ok("set_openai_api_key", {{"key", "replaced"}}), Json());
  EXPECT_EQ(fresh->read("openai_api_key").value(), "replaced");

  for (const char* name : {"gemini", "openai", "anthropic"}) {
    std::string suffix = std::string("_") + name + "_api_key";
    EXPECT_EQ(h.ok("delete" + suffix), Json());
    EXPECT_EQ(h.ok("has" + suffix), false);
    EXPECT_EQ(fresh->read(std::string(name) + "_api_key").value(), std::nullopt);
  }
  // Deleting what is not there is no failure.
  EXPECT_EQ(h.ok("delete_gemini_api_key"), Json());
}

TEST(SecretServiceKeys, TheOldSettingsRowIsAReadOnlyFallback) {
  KEYRING_TEST_BODY();
  testing::CommandHarness h;
  auto store = platform::make_secret_service_store();
  h.app().manage(store);
  ASSERT_TRUE(settings_set(h.app().db, "secret.anthropic_api_key", "row-key").ok());
  EXPECT_EQ(h.ok("has_anthropic_api_key"), true);
  EXPECT_EQ(ai::get_api_key(h.app().db, *store, ai::KeyService::Anthropic).value(), "row-key");
  ASSERT_TRUE(store->write("anthropic_api_key", "store-key").ok());
  EXPECT_EQ(ai::get_api_key(h.app().db, *store, ai::KeyService::Anthropic).value(), "store-key");
  EXPECT_EQ(h.ok("delete_anthropic_api_key"), Json());
  EXPECT_EQ(settings_get(h.app().db, "secret.anthropic_api_key").value(), "");
  EXPECT_EQ(h.ok("has_anthropic_api_key"), false);
}

}  // namespace
}  // namespace quillo
