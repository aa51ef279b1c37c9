// The key commands against a real gnome-keyring (see fakes/keyring_child.hpp).
#include <gtest/gtest.h>
#include <libsecret/secret.h>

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
    // The blanks at both ends and the é, two bytes in UTF-8, would expose trimming or re-encoding
    // on the way to the keyring; the reads through a second store below compare the whole text.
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
  // The store in fresh was made, and had already read this entry, before the key was replaced, so
  // it must not answer from a remembered value.
  EXPECT_EQ(fresh->read("openai_api_key").value(), "replaced");

  for (const char* name : {"gemini", "openai", "anthropic"}) {
    std::string suffix = std::string("_") + name + "_api_key";
    EXPECT_EQ(h.ok("delete" + suffix), Json());
    EXPECT_EQ(h.ok("has" + suffix), false);
    // A missing entry is a successful read that holds nullopt, not an error; value() depends on
    // that.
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
  // Written straight to the store, so the settings row still holds its own key and the next check
  // shows which of the two wins.
  ASSERT_TRUE(store->write("anthropic_api_key", "store-key").ok());
  EXPECT_EQ(ai::get_api_key(h.app().db, *store, ai::KeyService::Anthropic).value(), "store-key");
  EXPECT_EQ(h.ok("delete_anthropic_api_key"), Json());
  EXPECT_EQ(settings_get(h.app().db, "secret.anthropic_api_key").value(), "");
  // False needs both places emptied: had the delete removed just the keyring entry, the settings
  // row would answer again, as it did before the store was written.
  EXPECT_EQ(h.ok("has_anthropic_api_key"), false);
}

// What `secret-tool store --label=... service co.vem.corvel account <entry>` leaves: the two
// attributes and no schema name.
void store_as_secret_tool(const char* entry, const char* secret) {
  GError* error = nullptr;
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
  ASSERT_NE(service, nullptr) << (error ? error->message : "");
  // Made without free functions, the table borrows its strings. That is why casting away const
  // does no harm, and why unref releases the table alone.
  GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
  g_hash_table_insert(attributes, const_cast<char*>("service"), const_cast<char*>(platform::kCredentialService));
  g_hash_table_insert(attributes, const_cast<char*>("account"), const_cast<char*>(entry));
  SecretValue* value = secret_value_new(secret, -1, "text/plain");
  // The null schema is what leaves the item without a schema name.
  gboolean ok = secret_service_store_sync(service, nullptr, attributes, SECRET_COLLECTION_DEFAULT, "by hand", value,
                                          nullptr, &error);
  secret_value_unref(value);
  g_hash_table_unref(attributes);
  g_object_unref(service);
  // Checked after the releases, so a failure leaks none of them. The assertion returns from this
  // helper alone; the calling test goes on and meets the missing key in its own checks.
  ASSERT_TRUE(ok) << (error ? error->message : "");
}

// How many items the keyring holds for the entry, whatever their schema.
int items_of(const char* entry) {
  GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
  g_hash_table_insert(attributes, const_cast<char*>("service"), const_cast<char*>(platform::kCredentialService));
  g_hash_table_insert(attributes, const_cast<char*>("account"), const_cast<char*>(entry));
  GError* error = nullptr;
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
  // SECRET_SEARCH_ALL asks for each match, where the default stops at one and would hide a
  // duplicate. Without a service the list stays null, which counts as 0, and the error is reported
  // below.
  GList* found = service ? secret_service_search_sync(service, nullptr, attributes, SECRET_SEARCH_ALL, nullptr, &error) : nullptr;
  int n = static_cast<int>(g_list_length(found));
  g_list_free_full(found, g_object_unref);
  if (service) g_object_unref(service);
  g_hash_table_unref(attributes);
  if (error) {
    ADD_FAILURE() << error->message;
    g_error_free(error);
  }
  return n;
}

TEST(SecretServiceKeys, AKeyStoredByHandWithoutTheSchemaNameIsFoundReplacedAndDeleted) {
  KEYRING_TEST_BODY();
  testing::CommandHarness h;
  h.app().manage(platform::make_secret_service_store());
  store_as_secret_tool("gemini_api_key", "hand-key");
  ASSERT_EQ(items_of("gemini_api_key"), 1);
  EXPECT_EQ(h.ok("has_gemini_api_key"), true);
  EXPECT_EQ(platform::make_secret_service_store()->read("gemini_api_key").value(), "hand-key");
  // Setting a key leaves one entry, the new one, never the old beside it.
  EXPECT_EQ(h.ok("set_gemini_api_key", {{"key", "app-key"}}), Json());
  // Two here would mean that the new key was stored beside the one without a schema name.
  EXPECT_EQ(items_of("gemini_api_key"), 1);
  EXPECT_EQ(platform::make_secret_service_store()->read("gemini_api_key").value(), "app-key");
  store_as_secret_tool("openai_api_key", "hand-openai");
  EXPECT_EQ(h.ok("delete_openai_api_key"), Json());
  // This key was neither read nor set through the app first, so the delete alone has to find an
  // item that lacks the schema name.
  EXPECT_EQ(items_of("openai_api_key"), 0);
  EXPECT_EQ(h.ok("has_openai_api_key"), false);
}

}  // namespace
}  // namespace quillo
