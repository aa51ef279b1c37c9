/*
 * Tests how settings are read and changed by going in through the commands and looking at the
 * table behind them. Rows are planted and inspected directly in the database, which lets a test
 * set up keys the commands refuse and tell a missing row from an empty one. An update is expected
 * to be all or nothing: one bad key, bad value or failed write leaves every pair of the patch
 * unwritten. The later tests walk setting_rules(), so the allowed values, the refusal texts and
 * the list of rules are held to one another.
 */
#include "commands/settings.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "app/window_modes.hpp"
#include "command_harness.hpp"
#include "db/settings.hpp"
#include "model/setting_rules.hpp"
#include "timer/session.hpp"
#include "updater/updater.hpp"

namespace quillo {
namespace {

using testing::CommandHarness;

// Writes straight to the table, past the checks of update_settings, so it can plant secret and
// timer keys. A failed ASSERT here returns only from this helper; the calling test is marked as
// failed but runs on.
void put(CommandHarness& h, const char* key, const char* value) { ASSERT_TRUE(settings_set(h.app().db, key, value)); }

// Gives nullopt for a key without a row, which the tests keep apart from a stored empty text.
std::optional<std::string> stored(CommandHarness& h, const char* key) { return settings_get(h.app().db, key).value(); }

TEST(GetSettings, AnswersEveryRowButTheSecretArea) {
  CommandHarness h;
  // The migrations store the provider; start from a known table.
  ASSERT_TRUE(db_execute(h.app().db, Stmt("DELETE FROM settings")));
  EXPECT_EQ(h.ok("get_settings"), Json::object());

  put(h, "secret.openai_api_key", "sk-1");
  // The bare prefix with nothing after the dot counts as part of the secret area too.
  put(h, "secret.", "x");
  EXPECT_EQ(h.ok("get_settings"), Json::object());

  put(h, "ai.auto_apply", "true");
  // These three come close to the hidden prefix but lack the dot, differ in case or start with a
  // space, so they are answered like any other row. The match is exact.
  put(h, "secret", "plain");
  put(h, "Secret.x", "case");
  put(h, " secret.x", "space");
  put(h, "user.working_hours", "  ");
  put(h, "empty", "");
  Json got = h.ok("get_settings");
  EXPECT_EQ(got, (Json{{"ai.auto_apply", "true"}, {"secret", "plain"}, {"Secret.x", "case"}, {" secret.x", "space"},
                       {"user.working_hours", "  "}, {"empty", ""}}));
}

TEST(UpdateSettings, WritesEachPair) {
  CommandHarness h;
  EXPECT_EQ(h.ok("update_settings", {{"patch", {{"user.working_hours", "unspecified"},
                                                {"ai.auto_apply", "true"},
                                                {"quiet.start", ""},
                                                {"user.name", "  v  "}}}}),
            Json());
  // Values land in the table as given: the empty text stays a row and the spaces around v are not
  // trimmed.
  EXPECT_EQ(stored(h, "user.working_hours"), "unspecified");
  EXPECT_EQ(stored(h, "ai.auto_apply"), "true");
  EXPECT_EQ(stored(h, "quiet.start"), "");
  EXPECT_EQ(stored(h, "user.name"), "  v  ");

  // An empty patch is a success that changes nothing, not an error.
  EXPECT_EQ(h.ok("update_settings", {{"patch", Json::object()}}), Json());
  EXPECT_EQ(h.ok("update_settings", {{"patch", {{"user.name", "again"}}}}), Json());
  EXPECT_EQ(stored(h, "user.name"), "again");
}

// The timer, the window-mode commands, the keychain and the backlog notice write these keys
// themselves; a page writing them would go around those writers.
TEST(UpdateSettings, RefusesTheKeysTheBackEndKeepsForItself) {
  CommandHarness h;
  put(h, "secret.openai_api_key", "old");
  put(h, "timer.active.task_id", "t0");
  for (const char* key : {"secret.openai_api_key", "secret.", "timer.active.task_id", "timer.active.paused",
                          "window.normal_x", "backlog.last_notified_date", "shortcut.capture_selection"}) {
    // The valid theme.mode pair stands first in the patch, so a command that wrote pairs while
    // still checking them would leave it behind. The check after the loop shows it was never
    // stored.
    Json wire = h.err("update_settings", {{"patch", {{"theme.mode", "dark"}, {key, "x"}}}});
    EXPECT_EQ(wire, (Json{{"kind", "bad_input"},
                          {"message", std::string("bad input: the setting ") + key + " cannot be changed here"}}));
  }
  EXPECT_EQ(stored(h, "secret.openai_api_key"), "old");
  EXPECT_EQ(stored(h, "timer.active.task_id"), "t0");
  // Keys that were not planted must still have no row, so the refusal did not create one either.
  EXPECT_EQ(stored(h, "timer.active.paused"), std::nullopt);
  EXPECT_EQ(stored(h, "window.normal_x"), std::nullopt);
  EXPECT_EQ(stored(h, "theme.mode"), std::nullopt);
}

// A value whose only member is named like the old marker of written replies is data like any
// other, and comes back as it went in.
TEST(GetSettings, AValueShapedLikeAWrittenReplyIsSentAsData) {
  CommandHarness h;
  ASSERT_TRUE(db_execute(h.app().db, Stmt("DELETE FROM settings")));
  const std::string marker = "\x01raw-json";
  put(h, marker.c_str(), R"({"injected":true})");
  // call() gives the whole envelope with its ok member, where ok() is used elsewhere for the reply
  // alone. The value must stay a quoted string in it and not turn into a nested object.
  Json env = h.call("get_settings");
  EXPECT_EQ(env, (Json{{"ok", {{marker, R"({"injected":true})"}}}}));
}

// One refused call: args is the JSON text of the arguments, and error is the complete answer,
// which is a plain string for this sort of failure.
struct RejectCase {
  const char* args;
  const char* error;
};
// GoogleTest finds this by its name and parameter type and prints the arguments of a failing case
// instead of the raw bytes of two pointers.
void PrintTo(const RejectCase& c, std::ostream* os) { *os << c.args; }

class UpdateSettingsRejects : public ::testing::TestWithParam<RejectCase> {};

// Three of the cases put a text value for notifications.backlog ahead of the bad one. Finding no
// row for it shows that the types of the whole patch are checked before anything is written.
TEST_P(UpdateSettingsRejects, WritesNothing) {
  CommandHarness h;
  EXPECT_EQ(h.err("update_settings", Json::parse(GetParam().args)), GetParam().error);
  EXPECT_EQ(stored(h, "notifications.backlog"), std::nullopt);
}

// Types are judged before keys: x is no known setting and secret.k may not be changed, yet both
// cases answer with the type error.
INSTANTIATE_TEST_SUITE_P(
    Commands, UpdateSettingsRejects,
    ::testing::Values(
        RejectCase{R"({})", "invalid args `patch` for command `update_settings`: command update_settings missing "
                            "required key patch"},
        RejectCase{R"({"patch":null})",
                   "invalid args `patch` for command `update_settings`: invalid type: null, expected a map"},
        RejectCase{R"({"patch":["a"]})",
                   "invalid args `patch` for command `update_settings`: invalid type: sequence, expected a map"},
        RejectCase{R"({"patch":{"notifications.backlog":"false","pomo.focus_secs":1500}})",
                   // The value itself stays out of the answer: a patch can carry secrets.
                   "invalid args `patch` for command `update_settings`: invalid type: integer, expected a string"},
        RejectCase{R"({"patch":{"notifications.backlog":"false","x":null}})",
                   "invalid args `patch` for command `update_settings`: invalid type: null, expected a string"},
        // An internal key does not excuse a value that is not text.
        RejectCase{R"({"patch":{"notifications.backlog":"false","secret.k":{"a":1}}})",
                   "invalid args `patch` for command `update_settings`: invalid type: map, expected a string"}));

TEST(UpdateSettings, AFailedWriteLeavesTheWholeBatchUnwritten) {
  CommandHarness h;
  put(h, "user.name", "old");
  // The trigger makes SQLite abort the insert of one key in the middle of the patch, with two
  // pairs before it and one after. It stands for a failure that no check of the arguments can
  // foresee.
  ASSERT_TRUE(db_execute(h.app().db, Stmt("CREATE TRIGGER refuse BEFORE INSERT ON settings WHEN NEW.key = 'ai.model' "
                                          "BEGIN SELECT RAISE(ABORT, 'refused'); END")));
  Json wire = h.err("update_settings", {{"patch", {{"user.name", "new"}, {"user.working_hours", "1"}, {"ai.model", "x"},
                                                   {"ai.embed_model", "2"}}}});
  EXPECT_EQ(wire["kind"], "db");
  EXPECT_NE(wire["message"].get<std::string>().find("database error: "), std::string::npos);
  // user.name had a row before the patch, so going back to its old value needs the write to be
  // undone, not merely the new rows left out.
  EXPECT_EQ(stored(h, "user.name"), "old");
  EXPECT_EQ(stored(h, "user.working_hours"), std::nullopt);
  EXPECT_EQ(stored(h, "ai.embed_model"), std::nullopt);
}

TEST(UpdateSettings, WhatItWritesGetSettingsReadsBack) {
  CommandHarness h;
  h.ok("update_settings", {{"patch", {{"theme.mode", "light"}, {"quiet.start", "22:00"}}}});
  Json got = h.ok("get_settings");
  EXPECT_EQ(got["theme.mode"], "light");
  EXPECT_EQ(got["quiet.start"], "22:00");
}

// ---- the list of settings

Json refusal(const std::string& reason) { return {{"kind", "bad_input"}, {"message", "bad input: " + reason}}; }

// A value to try and the refusal expected for it. The reason leaves out the "bad input: " prefix,
// which refusal() puts in front.
struct Sample {
  std::string value;
  std::string reason;  // empty: allowed
};

// Values at the edges of each kind and just past them, made from the rule itself, so a setting
// added to the list is tested with it.
std::vector<Sample> samples(const SettingRule& r) {
  const std::string key(r.key);
  // Most refusals share the form "<key> must be <what>", so the cases below pass only the second
  // half.
  auto must = [&](const std::string& what) { return key + " must be " + what; };
  switch (r.kind) {
    case SettingKind::Switch:
      // Only the two exact lower-case words pass; other spellings, an empty text and a leading
      // space do not.
      return {{"true", ""}, {"false", ""}, {"True", must("true or false")}, {"yes", must("true or false")},
              {"", must("true or false")}, {" true", must("true or false")}};
    case SettingKind::Choice: {
      std::string one_of = "one of ";
      // Joins the choices in the order of the rule, so choices a and b give "one of a, b".
      // Reordering them in the rule changes the message.
      for (std::size_t i = 0; i < r.choices.size(); ++i) one_of += (i ? ", " : "") + std::string(r.choices[i]);
      std::vector<Sample> out;
      for (auto c : r.choices) out.push_back({std::string(c), ""});
      std::string upper(r.choices[0]);
      // Subtracting 32 turns a lower-case ASCII letter into its capital, l (108) into L (76). The
      // rule therefore needs at least one choice, and the first must start with a lower-case
      // letter for this to be a sensible bad value.
      upper[0] = char(upper[0] - 32);
      for (const std::string& bad : {std::string(), std::string(r.choices[0]) + "x", upper, std::string("ultraviolet")})
        out.push_back({bad, must(one_of)});
      return out;
    }
    case SettingKind::Integer: {
      const std::string range = fmt::format("a whole number from {} to {}", r.min, r.max);
      // Both bounds are allowed and their neighbours are not. With a minimum of 1 the value below
      // is "0"; with 0 it is "-1". A rule with a negative minimum would need another value here,
      // as "-1" could then be in range.
      return {{std::to_string(r.min), ""},          {std::to_string(r.max), ""},
              {std::to_string(r.max + 1), must(range)}, {r.min > 0 ? std::to_string(r.min - 1) : "-1", must(range)},
              {"+" + std::to_string(r.max), must(range)}, {" " + std::to_string(r.min), must(range)},
              {std::to_string(r.min) + ".0", must(range)}, {"", must(range)},
              {"99999999999999999999999", must(range)},   {"1e3", must(range)}};
    }
    case SettingKind::Text:
      // 1000 characters is the last length allowed. This refusal has its own wording, so must() is
      // not used.
      return {{"", ""}, {"any text \xC3\xA9", ""}, {std::string(1000, 't'), ""},
              {std::string(1001, 't'), "`" + key + "` is longer than 1000 characters"}};
    case SettingKind::Color: {
      const std::string color = must("empty or a colour written #RRGGBB");
      // Empty is allowed, and hex digits may mix case, but there must be exactly six of them after
      // the sign.
      return {{"", ""}, {"#A1b2C3", ""}, {"#abc", color}, {"red", color}, {"#GGGGGG", color}, {"#1234567", color}};
    }
    case SettingKind::Url: {
      const std::string url = must("empty or an http or https address");
      // The scheme is matched without regard to case, a host has to follow it, and a space
      // anywhere is refused.
      return {{"", ""},
              {"http://127.0.0.1:11434", ""},
              {"https://api.example.com/v1", ""},
              {"HTTPS://Example.com", ""},
              {"file:///etc/passwd", url},
              {"ftp://example.com", url},
              {"javascript:alert(1)", url},
              {"http://", url},
              {"https:///path", url},
              {"http://a b", url},
              {" http://a", url},
              {"example.com", url}};
    }
    case SettingKind::Time: {
      const std::string time = must("empty or a time of day written HH:MM");
      // Hours need two digits and end at 23, so 9:00 and 24:00 are both refused.
      return {{"", ""}, {"00:00", ""}, {"23:59", ""}, {"24:00", time}, {"9:00", time}, {"12:60", time}, {"noon", time}};
    }
    // A kind not handled above gives no samples, and the test that uses them then fails on its
    // minimum of four.
    default: return {};
  }
}

TEST(SettingsList, EveryPageSettingTakesTheValuesOfItsKindAndNoOther) {
  CommandHarness h;
  int page_keys = 0;
  for (const auto& r : setting_rules()) {
    if (r.writer != SettingWriter::Page) continue;
    ++page_keys;
    const std::string key(r.key);
    const auto cases = samples(r);
    EXPECT_GE(cases.size(), 4u) << key;
    for (const auto& c : cases) {
      SCOPED_TRACE(key + " = " + c.value.substr(0, 40));
      // The row is planted before each sample, so a refused value has something to leave in place.
      // "before" need not be a legal value, since put() does not check.
      put(h, key.c_str(), "before");
      if (c.reason.empty()) {
        EXPECT_EQ(h.ok("update_settings", {{"patch", {{key, c.value}}}}), Json());
        EXPECT_EQ(h.ok("get_settings")[key], c.value);
      } else {
        // A good pair beside it is not written either.
        const char* beside = key == "user.name" ? "user.working_hours" : "user.name";
        // The companion key must differ from the key under test, or the patch would hold a single
        // pair; that is why user.name gets another partner.
        EXPECT_EQ(h.err("update_settings", {{"patch", {{beside, "in the same patch"}, {key, c.value}}}}),
                  refusal(c.reason));
        // One harness serves all the rules, so the companion may already hold a value from an
        // earlier round. The test asks only that it is not the one from this patch.
        EXPECT_NE(stored(h, beside), "in the same patch");
        EXPECT_EQ(stored(h, key.c_str()), "before");
      }
    }
  }
  // Counts the rules a page may write, so adding or removing such a setting means changing this
  // number too.
  EXPECT_EQ(page_keys, 26);
}

TEST(SettingsList, KeysOfOtherWritersAndUnknownKeysAreRefusedByName) {
  CommandHarness h;
  for (const auto& r : setting_rules()) {
    if (r.writer == SettingWriter::Page) continue;
    // A prefix rule stands for a family of keys, so a letter is added to get a member of it: a
    // rule "k." is tried as "k.x".
    const std::string key = std::string(r.key) + (r.prefix ? "x" : "");
    EXPECT_EQ(h.err("update_settings", {{"patch", {{key, ""}}}}), refusal("the setting " + key + " cannot be changed here"));
  }
  // Near misses get the unknown answer rather than the one for reserved keys: a shortened or
  // lengthened key, another case, a space before or after, and timer.active without its final dot.
  for (const char* key : {"no.such.key", "theme", "theme.mode.x", "Theme.mode", " theme.mode", "timer.active", "updater",
                          "pomo.focus_secs "})
    EXPECT_EQ(h.err("update_settings", {{"patch", {{key, "1"}}}}), refusal(std::string("unknown setting ") + key)) << key;
  // A key of any length is named by its start.
  const std::string long_key(400, 'k');
  // Of the 400 letters the message keeps 64 and ends in an ellipsis, which is three bytes in
  // UTF-8.
  EXPECT_EQ(h.err("update_settings", {{"patch", {{long_key, "1"}}}}),
            refusal("unknown setting " + std::string(64, 'k') + "\xE2\x80\xA6"));
  EXPECT_EQ(stored(h, "no.such.key"), std::nullopt);
}

// The keys the back end reads and writes for itself are on the list too, so nothing it stores
// is unknown to it: after a Jolt has started and the window geometry and backlog date are saved,
// every row of the table has a rule.
TEST(SettingsList, HoldsEveryKeyTheBackEndStores) {
  CommandHarness h;
  h.app().manage(std::make_shared<TimerHandle>());
  for (auto key : {setting_key::ai_provider, setting_key::ai_model, setting_key::ai_base_url, setting_key::ai_embed_model,
                   setting_key::ai_auto_apply, setting_key::user_working_hours, setting_key::pomo_focus_secs,
                   setting_key::pomo_short_break_secs, setting_key::pomo_long_break_secs,
                   setting_key::pomo_long_break_every, setting_key::notifications_enabled,
                   setting_key::notifications_backlog, setting_key::notifications_daily_digest,
                   setting_key::backlog_last_notified_date, setting_key::capture_auto_on_copy,
                   setting_key::shortcut_capture_selection, setting_key::voice_input_device, window_key::normal_x,
                   window_key::normal_y, window_key::normal_w, window_key::normal_h, updater::setting::endpoint,
                   updater::setting::pubkey, updater::setting::ca_file})
    EXPECT_NE(find_setting_rule(key), nullptr) << key;
  // A new database already holds a project, so the task can be put in it without creating one.
  std::string project = h.ok("list_projects")[0]["id"];
  std::string task = h.ok("create_task", {{"input", {{"project_id", project}, {"title", "t"}}}})["id"];
  h.ok("start_blitz", {{"taskId", task}, {"mode", "pomodoro"}});
  put(h, "secret.gemini_api_key", "");
  auto rows = settings_all(h.app().db);
  ASSERT_TRUE(rows.ok());
  int timer_rows = 0;
  for (const auto& [key, value] : rows.value()) {
    EXPECT_NE(find_setting_rule(key), nullptr) << key;
    if (key.starts_with("timer.active.")) ++timer_rows;
  }
  // Guards against an empty pass: if the start had stored no timer rows, the loop above would have
  // had nothing of theirs to check.
  EXPECT_GE(timer_rows, 13);
}

}  // namespace
}  // namespace quillo
