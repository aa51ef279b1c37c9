/*
 * Checks stored settings from the raw key and value up to the typed readers built on them. The
 * plain get and set report a database error as a failed result. The parsing rules for numbers and
 * switches are tested without a database. The lenient readers turn a missing, malformed or
 * unreadable value into a default, while the strict ones apply defaults but hand a database error
 * back to the caller. Failures are forced by dropping the settings table, which is why that step
 * comes last in the longer tests.
 */
#include <gtest/gtest.h>

#include "db/db_test_support.hpp"
#include "db/settings.hpp"

namespace quillo::testing {
namespace {

class Settings : public ::testing::Test {
protected:
  void SetUp() override { db = open_ok(dir, clock); }
  // A failed ASSERT inside a helper returns from the helper alone, so the test is marked as failed
  // but carries on.
  void set(std::string_view key, std::string_view value) { ASSERT_TRUE(settings_set(db, key, value).ok()); }
  // Makes every settings read fail with a database error.
  void break_table() { exec_ok(db, Stmt("DROP TABLE settings")); }
  TempDir dir;
  FixedClock clock{test_instant()};
  Db db;
};

// The result holds an optional: a key that was never written gives nullopt, while a stored empty
// text is a value of its own.
TEST_F(Settings, GetSetAndUpsert) {
  EXPECT_EQ(settings_get(db, "never.written").value(), std::nullopt);
  set("window.normal_x", "");
  EXPECT_EQ(settings_get(db, "window.normal_x").value(), "");
  set("pomo.focus_secs", "60");
  set("pomo.focus_secs", "90");
  EXPECT_EQ(settings_get(db, "pomo.focus_secs").value(), "90");
  // The second write replaced the first one's row instead of adding another under the same key.
  EXPECT_EQ(count(db, "SELECT COUNT(*) FROM settings WHERE key = 'pomo.focus_secs'"), 1);
  // Keys and values are data, never SQL.
  set("odd'key", "x'); DROP TABLE settings; --");
  EXPECT_EQ(settings_get(db, "odd'key").value(), "x'); DROP TABLE settings; --");
}

// A missing key is a normal answer, but a missing table is an error, for reading and writing
// alike.
TEST_F(Settings, FailuresAreDbErrors) {
  break_table();
  auto got = settings_get(db, "ai.provider");
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error().kind(), AppError::Kind::Db);
  auto st = settings_set(db, "ai.provider", "openai");
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().kind(), AppError::Kind::Db);
}

TEST(SettingRules, NumbersAndSwitches) {
  // The whole text must be digits, with at most one plus sign in front, so spaces, a minus sign
  // and a decimal point are refused. 4294967295 is the largest 32-bit value; one more gives
  // nullopt instead of wrapping round to 0.
  const std::pair<const char*, std::optional<std::uint32_t>> numbers[] = {
      {"60", 60}, {"+60", 60}, {"0", 0}, {"4294967295", 4294967295u}, {"abc", std::nullopt},
      {"-5", std::nullopt}, {" 60", std::nullopt}, {"60 ", std::nullopt}, {"4294967296", std::nullopt},
      {"", std::nullopt}, {"+", std::nullopt}, {"1.5", std::nullopt}, {"99999999999999999999", std::nullopt},
  };
  for (const auto& [text, want] : numbers) EXPECT_EQ(parse_setting_u32(text), want) << text;

  using Opt = std::optional<std::string>;
  // Matching is exact and case-sensitive. The first reading is off only for "false" and the second
  // is on only for "true", so "True" or an empty text leaves both at their defaults.
  const std::tuple<Opt, bool, bool> switches[] = {
      // value, on-by-default reading, off-by-default reading
      {std::nullopt, true, false}, {"false", false, false}, {"FALSE", true, false},
      {"true", true, true},        {"True", true, false},   {"", true, false},
  };
  for (const auto& [value, on, off] : switches) {
    EXPECT_EQ(switch_on_by_default(value), on) << value.value_or("(none)");
    EXPECT_EQ(switch_off_by_default(value), off) << value.value_or("(none)");
  }
}

TEST_F(Settings, LenientReadersFallBackToTheirDefaults) {
  // Nothing is stored yet, so the default of 1500 applies. It applies again for " 60", because the
  // leading space makes the number invalid.
  EXPECT_EQ(read_u32_setting(db, setting_key::pomo_focus_secs, kDefaultFocusSecs), 1500u);
  set(setting_key::pomo_focus_secs, " 60");
  EXPECT_EQ(read_u32_setting(db, setting_key::pomo_focus_secs, kDefaultFocusSecs), 1500u);
  set(setting_key::pomo_focus_secs, "45");
  EXPECT_EQ(read_u32_setting(db, setting_key::pomo_focus_secs, kDefaultFocusSecs), 45u);

  EXPECT_TRUE(read_switch_on_by_default(db, setting_key::capture_auto_on_copy));
  set(setting_key::capture_auto_on_copy, "FALSE");
  EXPECT_TRUE(read_switch_on_by_default(db, setting_key::capture_auto_on_copy));
  set(setting_key::capture_auto_on_copy, "false");
  EXPECT_FALSE(read_switch_on_by_default(db, setting_key::capture_auto_on_copy));
  EXPECT_FALSE(read_switch_off_by_default(db, setting_key::notifications_daily_digest));

  // notifications.enabled: the command needs "true" or nothing; the backlog notifier only stops on "false".
  const std::tuple<std::optional<std::string>, bool, bool> enabled[] = {
      {std::nullopt, true, true}, {"false", false, false}, {"yes", false, true}, {"true", true, true}};
  for (const auto& [value, command, backlog] : enabled) {
    SCOPED_TRACE(value.value_or("(none)"));
    if (value) set(setting_key::notifications_enabled, *value);
    EXPECT_EQ(read_notification_command_enabled(db), command);
    EXPECT_EQ(read_switch_on_by_default(db, setting_key::notifications_enabled), backlog);
  }

  // A device name made of spaces counts as no device, the same as a missing one.
  EXPECT_EQ(read_voice_input_device(db), std::nullopt);
  set(setting_key::voice_input_device, "  ");
  EXPECT_EQ(read_voice_input_device(db), std::nullopt);
  set(setting_key::voice_input_device, "USB Mic");
  EXPECT_EQ(read_voice_input_device(db), "USB Mic");

  // From here on every read fails, yet the lenient readers still answer. The device was "USB Mic"
  // a moment ago, so nullopt shows the fallback and not a stored value.
  break_table();
  EXPECT_EQ(read_u32_setting(db, setting_key::pomo_long_break_every, kDefaultLongBreakEvery), 4u);
  EXPECT_TRUE(read_switch_on_by_default(db, setting_key::notifications_backlog));
  EXPECT_TRUE(read_notification_command_enabled(db));
  EXPECT_EQ(read_voice_input_device(db), std::nullopt);
}

TEST_F(Settings, StrictReadersApplyDefaultsAndReportFailures) {
  // A new database holds the provider and model written by the migrations.
  EXPECT_EQ(read_ai_provider(db).value(), "gemini");
  // The model the migrations wrote is still accepted and comes back as stored, unlike the names in
  // the loop below.
  EXPECT_EQ(read_ai_model(db, "gemini").value(), "gemini-2.5-flash");
  // Blank and retired names are replaced by the default of the provider passed in, not of the one
  // stored: the same text gives a Gemini model for "gemini" and gpt-5.4-mini for "custom".
  for (const char* retired : {"", " ", "gemini-3-flash", "gemini-flash-lite-latest"}) {
    set(setting_key::ai_model, retired);
    EXPECT_EQ(read_ai_model(db, "gemini").value(), "gemini-3.1-flash-lite") << retired;
    EXPECT_EQ(read_ai_model(db, "custom").value(), "gpt-5.4-mini") << retired;
  }
  EXPECT_EQ(default_ai_model("openai"), "gpt-5.4-mini");
  EXPECT_EQ(default_ai_model("anthropic"), "claude-sonnet-4-6");
  EXPECT_EQ(default_ai_model("ollama"), "llama3.1");

  EXPECT_EQ(read_ai_embed_model(db).value(), "nomic-embed-text");
  EXPECT_FALSE(read_ai_auto_apply(db).value());
  set(setting_key::ai_auto_apply, "True");
  EXPECT_FALSE(read_ai_auto_apply(db).value());
  set(setting_key::ai_auto_apply, "true");
  EXPECT_TRUE(read_ai_auto_apply(db).value());

  EXPECT_EQ(read_user_working_hours(db).value(), "unspecified");
  set(setting_key::user_working_hours, "");
  // Empty working hours are treated as not set.
  EXPECT_EQ(read_user_working_hours(db).value(), "unspecified");
  set(setting_key::user_working_hours, "9-17");
  EXPECT_EQ(read_user_working_hours(db).value(), "9-17");

  EXPECT_EQ(read_capture_shortcut(db).value(), "CmdOrCtrl+Shift+C");
  set(setting_key::shortcut_capture_selection, "");
  // An empty shortcut is returned as it is, in contrast to empty working hours; the default stands
  // in only while nothing is stored.
  EXPECT_EQ(read_capture_shortcut(db).value(), "");

  break_table();
  // These readers share one result type and can go in one list. The auto-apply reader returns a
  // bool result, so it is checked on its own below.
  for (auto r : {read_ai_provider(db), read_ai_model(db, "gemini"), read_user_working_hours(db),
                 read_capture_shortcut(db), read_ai_embed_model(db)}) {
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().kind(), AppError::Kind::Db);
  }
  EXPECT_FALSE(read_ai_auto_apply(db).ok());
}

}  // namespace
}  // namespace quillo::testing
