// Values outside what a member may hold are refused through the dispatcher before anything is
// stored; a row that is not there is "not found"; the values at the edges of each range pass.
#include <gtest/gtest.h>

#include "commands/task_fixture.hpp"
#include "timer/session.hpp"

namespace quillo::testing {
namespace {

// Takes the reason without its prefix: bad("x") expects the message "bad input: x".
Json bad(const std::string& reason) { return {{"kind", "bad_input"}, {"message", "bad input: " + reason}}; }

// Gives each test one stored task and one saved view, so that a case can combine a valid id with a
// single bad value.
class BadValues : public TaskCommands {
protected:
  void SetUp() override {
    TaskCommands::SetUp();
    h.app().manage(std::make_shared<TimerHandle>());
    id = task_id("kept", {{"scheduled_for_date", "2026-01-05"}, {"estimated_minutes", 30}});
    view = h.ok("create_saved_view", {{"name", "v"}, {"filterJson", "{}"}})["id"].get<std::string>();
    // Clears what the setup itself may have emitted, so an event found later can only come from
    // the calls under test.
    h.events().clear();
  }

  // Every stored row of the tables a refused call could have touched, as text.
  std::string stored() {
    // SQL promises no row order without ORDER BY; with it, two snapshots of unchanged tables are
    // equal as text.
    std::string out;
    for (const char* sql : {"SELECT * FROM tasks ORDER BY id", "SELECT * FROM projects ORDER BY id",
                            "SELECT * FROM saved_views ORDER BY id", "SELECT * FROM settings ORDER BY key",
                            "SELECT * FROM sessions ORDER BY id"}) {
      auto rows = db_fetch_all_rows(h.app().db, Stmt(sql));
      for (const auto& row : rows.value())
        for (std::size_t i = 0; i < row.size(); ++i)
          out += std::visit(
              [](const auto& v) -> std::string {
                using T = std::decay_t<decltype(v)>;
                // The branches must be if constexpr, since each is compiled for every type the
                // variant holds and std::to_string does not accept them all. A value that is
                // neither text nor number, such as null, becomes a dash.
                if constexpr (std::is_same_v<T, std::string>) return v;
                else if constexpr (std::is_same_v<T, std::int64_t> || std::is_same_v<T, double>) return std::to_string(v);
                else return "-";
              },
              row.at(i)) + "|";
      out += "\n";
    }
    return out;
  }

  std::string id;
  std::string view;
};

TEST_F(BadValues, AreRefusedAndChangeNothing) {
  const std::string day_text = "scheduled_for_date must be a calendar day written YYYY-MM-DD";
  const std::string priority = "priority must be 1 to 4";
  const std::string estimate = "estimated_minutes must be 0 to 525600";
  const std::string status = "status must be one of todo, in_progress, done, skipped, archived";
  // The extra members are written over the valid defaults, so {"project_id", "nope"} replaces the
  // real project and each case is wrong in one place only.
  auto create = [&](Json extra) {
    Json input = {{"project_id", project}, {"title", "new"}};
    for (auto& [k, v] : extra.items()) input[k] = v;
    return Json{{"input", input}};
  };
  // Uses the id of the stored task, so a refusal comes from the patch and not from a missing row.
  auto patch = [&](Json p) { return Json{{"id", id}, {"patch", std::move(p)}}; };
  struct Case {
    const char* command;
    Json args;
    Json error;
  };
  // Numbers sit just outside their range where they can: priority 0 and 5 around 1 to 4, and
  // 525601 minutes against a limit of 525600, which is 365 days of 1440 minutes. The days fail for
  // different reasons: 2024-02-30 does not exist, 2023 has no 29 February, 2024-2-3 lacks its
  // zeros and the last one carries a time. In the settings case theme.mode is acceptable by
  // itself, but the refused member beside it must stop the whole patch.
  const Case cases[] = {
      {"create_task", create({{"priority", -9007199254740992}}), bad(priority)},
      {"create_task", create({{"priority", 0}}), bad(priority)},
      {"create_task", create({{"priority", 5}}), bad(priority)},
      {"create_task", create({{"estimated_minutes", -1}}), bad(estimate)},
      {"create_task", create({{"estimated_minutes", 525601}}), bad(estimate)},
      {"create_task", create({{"scheduled_for_date", "2024-02-30"}}), bad(day_text)},
      {"create_task", create({{"scheduled_for_date", "not-a-day"}}), bad(day_text)},
      {"create_task", create({{"scheduled_for_date", "2024-2-3"}}), bad(day_text)},
      {"create_task", create({{"scheduled_for_date", "2024-02-03T00:00:00Z"}}), bad(day_text)},
      {"create_task", create({{"project_id", "nope"}}), kNotFound},
      {"create_task", create({{"parent_task_id", "nope"}}), kNotFound},
      {"create_task", create({{"recurring_rule_id", "nope"}}), kNotFound},
      {"update_task", patch({{"status", "garbage"}}), bad(status)},
      {"update_task", patch({{"status", "Done"}}), bad(status)},
      {"update_task", patch({{"priority", 9}}), bad(priority)},
      {"update_task", patch({{"estimated_minutes", -5}}), bad(estimate)},
      {"update_task", patch({{"scheduled_for_date", "2023-02-29"}}), bad(day_text)},
      {"update_task", patch({{"project_id", "nope"}}), kNotFound},
      {"update_task", patch({{"parent_task_id", "nope"}}), kNotFound},
      {"update_task", {{"id", "nope"}, {"patch", {{"title", "x"}}}}, kNotFound},
      {"list_tasks", {{"filter", {{"status", "garbage"}}}}, bad(status)},
      {"list_tasks", {{"filter", {{"date", "2024-13-01"}}}}, bad("date must be a calendar day written YYYY-MM-DD")},
      {"reorder_task", {{"id", "nope"}, {"newPosition", 0}, {"scheduledForDate", "2026-01-05"}}, kNotFound},
      {"reorder_task", {{"id", id}, {"newPosition", 0}, {"scheduledForDate", "2026-01-32"}},
       bad("scheduledForDate must be a calendar day written YYYY-MM-DD")},
      {"delete_task", {{"id", "nope"}}, kNotFound},
      {"complete_task", {{"id", "nope"}}, kNotFound},
      {"pin_task", {{"id", "nope"}, {"pinned", true}}, kNotFound},
      {"list_task_children", {{"parentId", "nope"}}, kNotFound},
      {"delete_project", {{"id", "nope"}}, kNotFound},
      {"update_project", {{"id", "nope"}, {"patch", {{"name", "x"}}}}, kNotFound},
      {"delete_saved_view", {{"id", "nope"}}, kNotFound},
      {"start_quick_break", {{"secs", 4294967295u}}, bad("secs must be 1 to 86400")},
      {"start_quick_break", {{"secs", 0}}, bad("secs must be 1 to 86400")},
      {"start_blitz", {{"taskId", id}, {"mode", "garbage"}}, bad("mode must be count_up or pomodoro")},
      {"start_blitz", {{"taskId", "nope"}, {"mode", "pomodoro"}}, kNotFound},
      {"update_settings", {{"patch", {{"theme.mode", "dark"}, {"timer.active.task_id", id}}}},
       bad("the setting timer.active.task_id cannot be changed here")},
  };
  // Taken once before the loop and compared once after it, so it covers all the cases together; a
  // difference does not say which call wrote.
  const std::string before = stored();
  for (const auto& c : cases) EXPECT_EQ(h.err(c.command, c.args), c.error) << c.command << " " << c.args;
  EXPECT_EQ(stored(), before);
  // A refused call must not announce a change either.
  EXPECT_TRUE(h.events().events().empty());
}

TEST_F(BadValues, TheEdgesOfEachRangePass) {
  // An empty text and the word today are accepted beside real days. 2024 is a leap year, so its 29
  // February passes, and the two far dates are the first and last days that four-digit years from
  // 0001 can write.
  const Json accepted[] = {
      {{"priority", 1}, {"estimated_minutes", 0}, {"scheduled_for_date", ""}},
      {{"priority", 4}, {"estimated_minutes", 525600}, {"scheduled_for_date", "today"}},
      {{"scheduled_for_date", "2024-02-29"}},
      {{"scheduled_for_date", "0001-01-01"}},
      {{"scheduled_for_date", "9999-12-31"}},
  };
  for (const auto& extra : accepted) EXPECT_EQ(task("edge", extra)["title"], "edge") << extra;
  // The same task passes through all five states in turn, going from done to skipped and archived
  // without a refusal.
  for (const char* status : {"todo", "in_progress", "done", "skipped", "archived"})
    EXPECT_EQ(h.ok("update_task", {{"id", id}, {"patch", {{"status", status}}}})["status"], status);
  // The task was created with the day 2026-01-05, so a null in the answer shows that a null member
  // clears the value, and is not treated as left out.
  EXPECT_EQ(h.ok("update_task", {{"id", id}, {"patch", {{"scheduled_for_date", nullptr}}}})["scheduled_for_date"],
            nullptr);
  EXPECT_TRUE(h.ok("list_tasks", {{"filter", {{"date", ""}, {"status", "skipped"}}}}).is_array());
  // A position of -1 is accepted, as is the limit of -1 in the search below; neither has the lower
  // bound that priority or secs has.
  EXPECT_TRUE(h.ok("reorder_task", {{"id", id}, {"newPosition", -1}, {"scheduledForDate", ""}}).is_null());
  EXPECT_TRUE(h.ok("search_tasks", {{"query", "edge"}, {"limit", -1}}).is_array());
  // The longest break is a full day, 24 times 3600 seconds. The one-second break follows at once
  // and is accepted although the first was only just started.
  EXPECT_TRUE(h.ok("start_quick_break", {{"secs", 86400}}).is_null());
  EXPECT_TRUE(h.ok("start_quick_break", {{"secs", 1}}).is_null());
}

}  // namespace
}  // namespace quillo::testing
