// The recurring rule commands through the dispatcher.
#include <gtest/gtest.h>

#include "commands/task_fixture.hpp"

namespace quillo::testing {
namespace {

// The create helper puts every rule in the fixture's project and overwrites any project_id in the
// input. Tests that need a missing or unknown project therefore call the command directly. The
// rule helper reads a rule back from the stored list.
class RecurringCommands : public TaskCommands {
protected:
  Json create(Json input) {
    input["project_id"] = project;
    return h.ok("create_recurring_rule", {{"input", input}});
  }
  Json rule(const std::string& id) {
    for (const auto& r : h.ok("list_recurring_rules"))
      if (r["id"] == id) return r;
    // A null value stands for a rule that is not in the list, so comparing it with a real rule
    // fails.
    return Json();
  }
};

TEST_F(RecurringCommands, CreateWithTheRequiredMembersOnly) {
  Json r = create({{"title_template", "Standup"}, {"freq", "daily"}});
  // Priority falls back to 3, and a new rule starts out active.
  EXPECT_EQ(r["priority"], 3);
  EXPECT_EQ(r["active"], 1);
  // The spawner works in local days, so a rule starts on the local today.
  EXPECT_EQ(r["next_spawn_date"], today());
  for (const char* k : {"estimated_minutes", "weekdays", "day_of_month", "time_of_day"}) EXPECT_TRUE(r[k].is_null()) << k;
  std::vector<std::string> keys;
  for (auto& [k, v] : r.items()) keys.push_back(k);
  // The order of the members is checked too, since the keys are collected as they appear in the
  // answer.
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "project_id", "title_template", "estimated_minutes", "priority", "freq",
                                            "weekdays", "day_of_month", "time_of_day", "next_spawn_date", "active",
                                            "created_at"}));
  // No task until the spawner runs.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM tasks"), 0);
  EXPECT_TRUE(h.events().events().empty());
}

TEST_F(RecurringCommands, StoresTheValuesItIsGiven) {
  // The input includes members that creation does not take, active and id, and a weekday list that
  // is neither sorted nor free of repeats.
  Json r = create({{"title_template", "  Water the plants  "},
                   {"freq", "weekly"},
                   {"weekdays", {7, 1, 1}},
                   {"day_of_month", 31},
                   {"priority", 4},
                   {"time_of_day", "23:59"},
                   {"estimated_minutes", 25},
                   {"start_date", "2025-03-09"},
                   {"active", false},
                   {"id", "mine"}});
  EXPECT_EQ(r["title_template"], "  Water the plants  ");
  // The array is stored as comma-separated text in the order given, so {7, 1, 1} becomes "7,1,1"
  // with no sorting and no removal of repeats.
  EXPECT_EQ(r["weekdays"], "7,1,1");
  // The day of the month is kept even though the rule is weekly, so a member need not fit the
  // frequency to be stored.
  EXPECT_EQ(r["day_of_month"], 31);
  EXPECT_EQ(r["priority"], 4);
  EXPECT_EQ(r["time_of_day"], "23:59");
  EXPECT_EQ(r["freq"], "weekly");
  // 2025-03-09 is a Sunday, weekday 7, which is in the list, so the start date itself is the first
  // day of the rule.
  EXPECT_EQ(r["next_spawn_date"], "2025-03-09");
  // The active and id sent with the input are ignored: the rule is active and gets an id of its
  // own.
  EXPECT_EQ(r["active"], 1);
  EXPECT_NE(r["id"], "mine");
  // An empty list is stored as an empty string, which differs from the null of a rule created
  // without weekdays.
  EXPECT_EQ(create({{"title_template", "x"}, {"freq", "weekly"}, {"weekdays", Json::array()}})["weekdays"], "");
  // The lowest values that are accepted: day 1, midnight, priority 1 and zero minutes.
  Json edges = create({{"title_template", "x"}, {"freq", "monthly"}, {"day_of_month", 1}, {"time_of_day", "00:00"},
                       {"priority", 1}, {"estimated_minutes", 0}});
  EXPECT_EQ(edges["day_of_month"], 1);
  EXPECT_EQ(edges["time_of_day"], "00:00");
}

// Each member holds what the rest of the program can read: the Recurring screen shows the
// frequency, the days and the time as they are stored.
TEST_F(RecurringCommands, RefusesValuesOutsideTheirRulesAndStoresNothing) {
  std::string id = create({{"title_template", "kept"}, {"freq", "daily"}})["id"];
  // A snapshot taken before the refused updates, to be compared with the stored rule at the end.
  const Json before = rule(id);
  auto bad = [](const std::string& reason) { return Json{{"kind", "bad_input"}, {"message", "bad input: " + reason}}; };
  const Json freq = bad("freq must be one of daily, weekly, monthly");
  const Json days = bad("weekdays must be weekday numbers 1 (Monday) to 7 (Sunday)");
  const Json day_of_month = bad("day_of_month must be 1 to 31");
  const Json time = bad("time_of_day must be a time of day written HH:MM");
  // Each case gives the members at fault and the one error that both create and update must answer
  // with.
  struct Case {
    Json members;
    Json error;
  };
  // One bad weekday refuses the whole list, as {1, 8} shows. Frequencies must match in case, so
  // "Daily" is refused. A time needs two digits on each side and must lie between 00:00 and 23:59,
  // which rules out "9:00", "24:00" and "09:00:00".
  const Case cases[] = {
      {{{"freq", "x"}}, freq},
      {{{"freq", "yearly"}}, freq},
      {{{"freq", "Daily"}}, freq},
      {{{"freq", ""}}, freq},
      {{{"weekdays", {0, 9, -1}}}, days},
      {{{"weekdays", {1, 8}}}, days},
      {{{"day_of_month", 45}}, day_of_month},
      {{{"day_of_month", 0}}, day_of_month},
      {{{"day_of_month", 32}}, day_of_month},
      {{{"time_of_day", "25:61"}}, time},
      {{{"time_of_day", "24:00"}}, time},
      {{{"time_of_day", "12:60"}}, time},
      {{{"time_of_day", "9:00"}}, time},
      {{{"time_of_day", "09:00:00"}}, time},
      {{{"time_of_day", "tea time"}}, time},
      {{{"time_of_day", ""}}, time},
      {{{"priority", 0}}, bad("priority must be 1 to 4")},
      {{{"priority", -2}}, bad("priority must be 1 to 4")},
      {{{"priority", 5}}, bad("priority must be 1 to 4")},
      {{{"estimated_minutes", -1}}, bad("estimated_minutes must be 0 to 525600")},
      {{{"title_template", ""}}, bad("title_template must not be blank")},
      {{{"title_template", " \t\xC2\xA0\xE3\x80\x80"}}, bad("title_template must not be blank")},
  };
  for (const auto& c : cases) {
    // The base input is valid by itself, so the member laid over it is the only possible cause of
    // the error.
    Json input = {{"project_id", project}, {"title_template", "x"}, {"freq", "daily"}};
    for (auto& [k, v] : c.members.items()) input[k] = v;
    EXPECT_EQ(h.err("create_recurring_rule", {{"input", input}}), c.error) << c.members;
    EXPECT_EQ(h.err("update_recurring_rule", {{"id", id}, {"patch", c.members}}), c.error) << c.members;
  }
  // The single row is the rule created at the top, so none of the refused inputs was stored.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM recurring_rules"), 1);
  EXPECT_EQ(rule(id), before);
}

TEST_F(RecurringCommands, CreateRefusesBadArgumentsAndStoresNothing) {
  // The reason is the part of the message that follows the fixed prefix naming the argument and
  // the command.
  struct Bad {
    Json input;
    std::string reason;
  };
  // These inputs fail while being decoded, so they are answered with plain strings. The empty
  // object lacks several members, and project_id is the one reported. Weekdays have to be sent as
  // an array, although they are returned as text.
  const std::vector<Bad> cases = {
      {{{"project_id", project}, {"title_template", "x"}}, "missing field `freq`"},
      {Json::object(), "missing field `project_id`"},
      {{{"project_id", project}, {"title_template", "x"}, {"freq", "weekly"}, {"weekdays", "1,3,5"}},
       "invalid type: string \"1,3,5\", expected a sequence"},
      {{{"project_id", project}, {"title_template", "x"}, {"freq", "daily"}, {"priority", 1.5}},
       "invalid type: floating point `1.5`, expected i64"},
      {{{"project_id", nullptr}, {"title_template", "x"}, {"freq", "daily"}}, "invalid type: null, expected a string"},
  };
  for (const auto& c : cases) {
    Json e = h.err("create_recurring_rule", {{"input", c.input}});
    EXPECT_EQ(e, "invalid args `input` for command `create_recurring_rule`: " + c.reason) << dump_json(c.input);
  }
  // With no input at all, the message names the missing key instead of a field inside it.
  EXPECT_EQ(h.err("create_recurring_rule"),
            "invalid args `input` for command `create_recurring_rule`: command create_recurring_rule missing required key input");

  // 2025-02-30 has the right shape but is not a real day, so the calendar is checked as well as
  // the format. A full timestamp is not cut down to its date.
  for (const char* start : {"2025-02-30", "next monday", "", "2025-01-01T00:00:00Z"}) {
    Json e = h.err("create_recurring_rule",
                   {{"input", {{"project_id", project}, {"title_template", "x"}, {"freq", "daily"}, {"start_date", start}}}});
    EXPECT_EQ(e["kind"], "bad_input") << start;
    EXPECT_EQ(e["message"], "bad input: start_date must be YYYY-MM-DD") << start;
  }
  // Dates without leading zeros and dates with a trailing space are refused instead of being
  // tidied up.
  for (const char* start : {"2025-3-7", "2025-03-07 "}) {
    Json e = h.err("create_recurring_rule",
                   {{"input", {{"project_id", project}, {"title_template", "x"}, {"freq", "daily"}, {"start_date", start}}}});
    EXPECT_EQ(e["message"], "bad input: start_date must be YYYY-MM-DD") << start;
  }
  // A project that is not there is not found, as for a task.
  Json missing = h.err("create_recurring_rule", {{"input", {{"project_id", "nope"}, {"title_template", "x"}, {"freq", "daily"}}}});
  EXPECT_EQ(missing, (Json{{"kind", "not_found"}, {"message", "not found"}}));
  // None of the failed calls above left a rule behind.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM recurring_rules"), 0);
}

// The stored date is the first one on or after start_date that fits the rule, so a rule may begin
// later than the day asked for.
TEST_F(RecurringCommands, TheNextSpawnDateIsTheFirstDayTheRuleFallsOn) {
  struct Case {
    Json input;
    const char* next;
  };
  // The list {6, 1} matches Saturday 2025-01-11 although it is not sorted. Day 1 asked for on 24
  // January moves to 1 February, and from December into the next year. Day 30 does not exist in
  // February 2025, so the last day, the 28th, is used. A monthly rule without day_of_month keeps
  // its start date.
  const std::vector<Case> cases = {
      {{{"freq", "weekly"}, {"weekdays", {1}}, {"start_date", "2025-01-11"}}, "2025-01-13"},     // Saturday -> Monday
      {{{"freq", "weekly"}, {"weekdays", {6, 1}}, {"start_date", "2025-01-11"}}, "2025-01-11"},  // on a listed day
      {{{"freq", "monthly"}, {"day_of_month", 1}, {"start_date", "2025-01-24"}}, "2025-02-01"},
      {{{"freq", "monthly"}, {"day_of_month", 1}, {"start_date", "2025-12-24"}}, "2026-01-01"},
      {{{"freq", "monthly"}, {"day_of_month", 30}, {"start_date", "2025-02-03"}}, "2025-02-28"},
      {{{"freq", "monthly"}, {"start_date", "2025-01-24"}}, "2025-01-24"},
      {{{"freq", "daily"}, {"start_date", "2025-01-11"}}, "2025-01-11"},
  };
  for (const auto& c : cases) {
    Json input = c.input;
    input["title_template"] = "x";
    EXPECT_EQ(create(input)["next_spawn_date"], c.next) << c.input;
  }
}

TEST_F(RecurringCommands, UpdateMergesThePatch) {
  Json r = create({{"title_template", "Review"}, {"freq", "daily"}, {"time_of_day", "09:00"}, {"estimated_minutes", 15},
                   {"start_date", "2025-01-06"}});
  std::string id = r["id"];
  // An empty patch is valid and returns the rule with every member as it was.
  EXPECT_EQ(h.ok("update_recurring_rule", {{"id", id}, {"patch", Json::object()}}), r);

  // Null means different things here: title_template and priority keep their values, while
  // time_of_day is cleared. The next_spawn_date and project_id members are not open to change and
  // are ignored without an error.
  Json u = h.ok("update_recurring_rule",
                {{"id", id},
                 {"patch", {{"title_template", nullptr}, {"time_of_day", nullptr}, {"priority", nullptr}, {"active", false},
                            {"freq", "weekly"}, {"weekdays", {3, 1}}, {"next_spawn_date", "2030-01-01"},
                            {"project_id", "other"}}}});
  EXPECT_EQ(u["title_template"], "Review");
  EXPECT_TRUE(u["time_of_day"].is_null());
  // This member was left out of the patch, so it keeps its value; sending null would clear it, as
  // the second update shows.
  EXPECT_EQ(u["estimated_minutes"], 15);
  EXPECT_EQ(u["priority"], 3);
  EXPECT_EQ(u["active"], 0);
  EXPECT_EQ(u["weekdays"], "3,1");
  // The date stays at 2025-01-06, a Monday, which the new weekday list {3, 1} includes.
  EXPECT_EQ(u["next_spawn_date"], "2025-01-06");
  EXPECT_EQ(u["project_id"], project);
  // Reading the rule back shows that the answer matches what was stored.
  EXPECT_EQ(rule(id), u);

  // Weekdays and estimated_minutes can be cleared with null, and a paused rule can be made active
  // again.
  u = h.ok("update_recurring_rule", {{"id", id}, {"patch", {{"weekdays", nullptr}, {"estimated_minutes", nullptr}, {"active", true}}}});
  EXPECT_TRUE(u["weekdays"].is_null());
  EXPECT_TRUE(u["estimated_minutes"].is_null());
  EXPECT_EQ(u["active"], 1);
}

TEST_F(RecurringCommands, UpdateErrors) {
  std::string id = create({{"title_template", "x"}, {"freq", "daily"}})["id"];
  Json nf = h.err("update_recurring_rule", {{"id", "nope"}, {"patch", {{"title_template", "y"}}}});
  EXPECT_EQ(nf["kind"], "not_found");
  EXPECT_EQ(nf["message"], "not found");
  // A patch takes a boolean for active, although rules are returned with 0 or 1.
  EXPECT_EQ(h.err("update_recurring_rule", {{"id", id}, {"patch", {{"active", 0}}}}),
            "invalid args `patch` for command `update_recurring_rule`: invalid type: integer `0`, expected a boolean");
  // Both arguments are wrong here and the error names id, so id is decoded before patch.
  EXPECT_EQ(h.err("update_recurring_rule", {{"id", 5}, {"patch", {{"active", 0}}}}),
            "invalid args `id` for command `update_recurring_rule`: invalid type: integer `5`, expected a string");
  EXPECT_EQ(rule(id)["active"], 1);
}

TEST_F(RecurringCommands, ListPutsPausedRulesLastAndDeleteKeepsTasks) {
  EXPECT_EQ(h.ok("list_recurring_rules"), Json::array());
  std::string old_rule = create({{"title_template", "old"}, {"freq", "daily"}})["id"];
  // Moving the clock gives the two rules different creation times.
  h.clock().advance(std::chrono::seconds(1));
  std::string newer = create({{"title_template", "newer"}, {"freq", "daily"}})["id"];
  // Pausing the older rule means it must be listed last and make no tasks when the spawner runs.
  h.ok("update_recurring_rule", {{"id", old_rule}, {"patch", {{"active", false}}}});
  Json list = h.ok("list_recurring_rules");
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["id"], newer);
  EXPECT_EQ(list[1]["id"], old_rule);

  Json made = h.ok("run_recurring_spawner");
  // One active daily rule yields all eight tasks: one for today, as the filter below confirms, and
  // seven on other dates.
  EXPECT_EQ(made.size(), 8u);
  EXPECT_TRUE(h.ok("delete_recurring_rule", {{"id", newer}}).is_null());
  // Deleting a rule that is already gone succeeds, unlike deleting a project twice, which answers
  // not found.
  EXPECT_TRUE(h.ok("delete_recurring_rule", {{"id", newer}}).is_null());
  Json tasks = h.ok("list_tasks", {{"filter", {{"date", "today"}}}});
  // An ASSERT, because the next line reads the first element and needs it to exist.
  ASSERT_EQ(tasks.size(), 1u);
  // The task outlives its rule and loses its link to it.
  EXPECT_TRUE(tasks[0]["recurring_rule_id"].is_null());
  // All eight tasks remain, not just today's.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM tasks"), 8);
  // Deleting the project takes its rules with it.
  h.ok("delete_project", {{"id", project}});
  // The paused rule was still stored at this point, so the empty list shows that it went with the
  // project.
  EXPECT_EQ(h.ok("list_recurring_rules"), Json::array());
}

}  // namespace
}  // namespace quillo::testing
