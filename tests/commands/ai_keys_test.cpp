/*
 * Runs the set, has and delete commands for three services' API keys against a fake credential
 * store and the older settings rows. The store is the place a key is written to, and the row is a
 * fallback that still counts while it holds text. Most tests build the command names from a small
 * service table, then look into the store and the row directly, since the commands themselves
 * never answer the key.
 */
#include <gtest/gtest.h>

#include "ai/keys.hpp"
#include "command_harness.hpp"
#include "db/settings.hpp"
#include "fakes/credential_store.hpp"
#include "log/log.hpp"

namespace quillo {
namespace {

using testing::CommandHarness;
using testing::FakeCredentialStore;

struct Service {
  const char* name;     // in the command names
  const char* entry;    // credential entry
  const char* setting;  // old settings row
};
// Some tests pick a service by position, openai at 1 and anthropic at 2, so the order matters.
const Service kServices[] = {{"gemini", "gemini_api_key", "secret.gemini_api_key"},
                             {"openai", "openai_api_key", "secret.openai_api_key"},
                             {"anthropic", "anthropic_api_key", "secret.anthropic_api_key"}};

class KeyCommands : public ::testing::Test {
protected:
  KeyCommands() : store(std::make_shared<FakeCredentialStore>()) {
    h.app().manage<platform::CredentialStore>(store);
  }
  // For the verb "set" and gemini this gives set_gemini_api_key.
  std::string cmd(const char* verb, const Service& s) { return std::string(verb) + "_" + s.name + "_api_key"; }
  // Tells a missing row (nullopt) from an emptied one (""). Set and delete empty an old row and
  // leave it in place.
  std::optional<std::string> row(const Service& s) { return settings_get(h.app().db, s.setting).value(); }

  CommandHarness h;
  std::shared_ptr<FakeCredentialStore> store;
};

TEST_F(KeyCommands, SetHasDeleteKeepTheKeyInTheStoreOnly) {
  for (const auto& s : kServices) {
    SCOPED_TRACE(s.name);
    EXPECT_EQ(h.ok(cmd("has", s)), false);
    ASSERT_TRUE(settings_set(h.app().db, s.setting, "old-row-key").ok());
    EXPECT_EQ(h.ok(cmd("has", s)), true);  // the old row still counts

    log::Capture capture("trace");
    EXPECT_EQ(h.ok(cmd("set", s), {{"key", "  sk-spaces  "}}), Json());
    EXPECT_EQ(capture.text().find("sk-spaces"), std::string::npos);
    // The blanks around the key are kept; nothing trims it on the way to the store.
    EXPECT_EQ(store->entries().at(s.entry), "  sk-spaces  ");
    EXPECT_EQ(row(s), "");  // the old copy is gone
    EXPECT_EQ(h.ok(cmd("has", s)), true);

    EXPECT_EQ(h.ok(cmd("delete", s)), Json());
    EXPECT_FALSE(store->entries().contains(s.entry));
    EXPECT_EQ(row(s), "");
    EXPECT_EQ(h.ok(cmd("has", s)), false);

    // An empty key is a key once stored; an empty row is none.
    EXPECT_EQ(h.ok(cmd("set", s), {{"key", ""}}), Json());
    EXPECT_EQ(h.ok(cmd("has", s)), true);
    EXPECT_EQ(h.ok(cmd("delete", s)), Json());
  }
}

TEST_F(KeyCommands, AKeyWithAControlCharacterIsRefusedAndNotEchoed) {
  for (const auto& s : kServices) {
    // The cases hold a line break, a tab and the DEL character. The last literal is split because
    // a and the letters after it are hex digits and would be read as part of the \x7f escape.
    for (const char* bad : {"sk-abc\r\nX-Injected: 1", "sk-abc\t", "sk-\x7f" "abc"}) {
      Json err = h.err(cmd("set", s), {{"key", bad}});
      EXPECT_EQ(err["kind"], "bad_input");
      EXPECT_EQ(err["message"].get<std::string>().find("sk-"), std::string::npos) << err.dump();
    }
    EXPECT_FALSE(store->entries().contains(s.entry));
  }
}

TEST_F(KeyCommands, StoreFailures) {
  const Service& s = kServices[1];
  ASSERT_TRUE(settings_set(h.app().db, s.setting, "row-key").ok());
  // With the store down, set must fail before it touches the row, or the only usable key would be
  // lost. Delete still succeeds and empties the row.
  store->unavailable = true;
  Json err = h.err(cmd("set", s), {{"key", "new"}});
  EXPECT_EQ(err["kind"], "keychain");
  EXPECT_EQ(err["message"], "keychain: the keyring is not available");
  EXPECT_EQ(row(s), "row-key");          // untouched: the old key still counts
  EXPECT_EQ(h.ok(cmd("has", s)), true);  // a failing store falls back to the row
  EXPECT_EQ(h.ok(cmd("delete", s)), Json());
  EXPECT_EQ(row(s), "");
  EXPECT_EQ(h.ok(cmd("has", s)), false);

  store->unavailable = false;
  // Here the store is reachable but does not give back what was written, and set must report that
  // as a failure too.
  store->reads_back_other = true;
  err = h.err(cmd("set", s), {{"key", "new"}});
  EXPECT_EQ(err["kind"], "keychain");
}

TEST_F(KeyCommands, TheStoreEntryWinsOverTheRow) {
  const Service& s = kServices[2];
  ASSERT_TRUE(store->write(s.entry, "from-store").ok());
  ASSERT_TRUE(settings_set(h.app().db, s.setting, "from-row").ok());
  // Asks the key function directly, because has answers only whether a key exists, not which of
  // the two won.
  auto key = ai::get_api_key(h.app().db, *store, ai::KeyService::Anthropic);
  ASSERT_TRUE(key.ok());
  EXPECT_EQ(key.value(), "from-store");
  ASSERT_TRUE(store->erase(s.entry).ok());
  EXPECT_EQ(ai::get_api_key(h.app().db, *store, ai::KeyService::Anthropic).value(), "from-row");
  ASSERT_TRUE(settings_set(h.app().db, s.setting, " ").ok());  // blanks are a key; only "" is none
  EXPECT_EQ(ai::get_api_key(h.app().db, *store, ai::KeyService::Anthropic).value(), " ");
}

TEST_F(KeyCommands, AMissingKeyArgumentIsTheDispatchersError) {
  Json err = h.err("set_gemini_api_key", Json::object());
  // The final word is the argument's name, which happens to be key as well.
  EXPECT_EQ(err, "invalid args `key` for command `set_gemini_api_key`: command set_gemini_api_key missing required key key");
  err = h.err("set_gemini_api_key", {{"key", 5}});
  EXPECT_TRUE(err.is_string());
  EXPECT_TRUE(store->entries().empty());
}

}  // namespace
}  // namespace quillo
