// The key commands against a real gnome-keyring (see fakes/keyring_child.hpp).
#include <gtest/gtest.h>

#include "ai/keys.hpp"
#include "command_harness.hpp"
#include "db/settings.hpp"
#include "fakes/keyring_child.hpp"
#include "platform/secrets.hpp"
#include "test_support.hpp"

namespace quillo {
namespace {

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
