#include "commands/settings.hpp"

#include <gtest/gtest.h>

#include "command_harness.hpp"
#include "db/settings.hpp"

namespace quillo {
namespace {

using testing::CommandHarness;

void put(CommandHarness& h, const char* key, const char* value) { ASSERT_TRUE(settings_set(h.app().db, key, value)); }

std::optional<std::string> stored(CommandHarness& h, const char* key) { return settings_get(h.app().db, key).value(); }

TEST(GetSettings, AnswersEveryRowButTheSecretArea) {
  CommandHarness h;
  // The migrations store the provider; start from a known table.
  ASSERT_TRUE(db_execute(h.app().db, Stmt("DELETE FROM settings")));
  EXPECT_EQ(h.ok("get_settings"), Json::object());

  put(h, "secret.openai_api_key", "sk-1");
  put(h, "secret.", "x");
  EXPECT_EQ(h.ok("get_settings"), Json::object());

  put(h, "ai.auto_apply", "true");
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
                                                {"secret", "s"},
                                                {"timer.active", "not the timer's"},
                                                {"spaced", "  v  "}}}}),
            Json());
  EXPECT_EQ(stored(h, "user.working_hours"), "unspecified");
  EXPECT_EQ(stored(h, "secret"), "s");
  EXPECT_EQ(stored(h, "timer.active"), "not the timer's");
  EXPECT_EQ(stored(h, "spaced"), "  v  ");

  EXPECT_EQ(h.ok("update_settings", {{"patch", Json::object()}}), Json());
  EXPECT_EQ(h.ok("update_settings", {{"patch", {{"spaced", "again"}}}}), Json());
  EXPECT_EQ(stored(h, "spaced"), "again");
}

// The timer, the window-mode commands, the keychain and the backlog notice write these keys
// themselves; a page writing them would go around those writers.
TEST(UpdateSettings, RefusesTheKeysTheBackEndKeepsForItself) {
  CommandHarness h;
  put(h, "secret.openai_api_key", "old");
  put(h, "timer.active.task_id", "t0");
  for (const char* key : {"secret.openai_api_key", "secret.", "timer.active.task_id", "timer.active.paused",
                          "window.normal_x", "backlog.last_notified_date"}) {
    Json wire = h.err("update_settings", {{"patch", {{"theme", "dark"}, {key, "x"}}}});
    EXPECT_EQ(wire, (Json{{"kind", "bad_input"},
                          {"message", std::string("bad input: the setting ") + key + " cannot be changed here"}}));
  }
  EXPECT_EQ(stored(h, "secret.openai_api_key"), "old");
  EXPECT_EQ(stored(h, "timer.active.task_id"), "t0");
  EXPECT_EQ(stored(h, "timer.active.paused"), std::nullopt);
  EXPECT_EQ(stored(h, "window.normal_x"), std::nullopt);
  EXPECT_EQ(stored(h, "theme"), std::nullopt);
}

// A value whose only member is named like the old marker of written replies is data like any
// other, and comes back as it went in.
TEST(GetSettings, AValueShapedLikeAWrittenReplyIsSentAsData) {
  CommandHarness h;
  ASSERT_TRUE(db_execute(h.app().db, Stmt("DELETE FROM settings")));
  const std::string marker = "\x01raw-json";
  h.ok("update_settings", {{"patch", {{marker, R"({"injected":true})"}}}});
  Json env = h.call("get_settings");
  EXPECT_EQ(env, (Json{{"ok", {{marker, R"({"injected":true})"}}}}));
}

struct RejectCase {
  const char* args;
  const char* error;
};
void PrintTo(const RejectCase& c, std::ostream* os) { *os << c.args; }

class UpdateSettingsRejects : public ::testing::TestWithParam<RejectCase> {};

TEST_P(UpdateSettingsRejects, WritesNothing) {
  CommandHarness h;
  EXPECT_EQ(h.err("update_settings", Json::parse(GetParam().args)), GetParam().error);
  EXPECT_EQ(stored(h, "notifications.backlog"), std::nullopt);
}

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
                   "invalid args `patch` for command `update_settings`: invalid type: integer `1500`, expected a "
                   "string"},
        RejectCase{R"({"patch":{"notifications.backlog":"false","x":null}})",
                   "invalid args `patch` for command `update_settings`: invalid type: null, expected a string"},
        // An internal key does not excuse a value that is not text.
        RejectCase{R"({"patch":{"notifications.backlog":"false","secret.k":{"a":1}}})",
                   "invalid args `patch` for command `update_settings`: invalid type: map, expected a string"}));

TEST(UpdateSettings, AFailedWriteLeavesTheWholeBatchUnwritten) {
  CommandHarness h;
  put(h, "a", "old");
  ASSERT_TRUE(db_execute(h.app().db, Stmt("CREATE TRIGGER refuse BEFORE INSERT ON settings WHEN NEW.key = 'boom' "
                                          "BEGIN SELECT RAISE(ABORT, 'refused'); END")));
  Json wire = h.err("update_settings", {{"patch", {{"a", "new"}, {"b", "1"}, {"boom", "x"}, {"c", "2"}}}});
  EXPECT_EQ(wire["kind"], "db");
  EXPECT_NE(wire["message"].get<std::string>().find("database error: "), std::string::npos);
  EXPECT_EQ(stored(h, "a"), "old");
  EXPECT_EQ(stored(h, "b"), std::nullopt);
  EXPECT_EQ(stored(h, "c"), std::nullopt);
}

TEST(UpdateSettings, WhatItWritesGetSettingsReadsBack) {
  CommandHarness h;
  h.ok("update_settings", {{"patch", {{"theme.mode", "light"}, {"quiet.start", "22:00"}}}});
  Json got = h.ok("get_settings");
  EXPECT_EQ(got["theme.mode"], "light");
  EXPECT_EQ(got["quiet.start"], "22:00");
}

}  // namespace
}  // namespace quillo
