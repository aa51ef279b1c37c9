// The recurring spawner through run_recurring_spawner, with the clock fixed at noon UTC of the
// day under test (the same local day in every zone the suite runs in).
#include <gtest/gtest.h>

#include <thread>

#include "commands/task_fixture.hpp"
#include "db/recurring.hpp"
#include "log/log.hpp"
#include "model/calendar.hpp"
#include "model/json_read.hpp"

namespace quillo::testing {
namespace {

// Adds to the task fixture a settable day, two ways to store a rule, and direct reads of what a
// run left in the tables. Set the day before storing a rule: one without a start date begins on
// the day it is stored.
class Spawner : public TaskCommands {
protected:
  // A failed ASSERT_TRUE leaves only this helper, not the calling test: the clock keeps its former
  // day and the test goes on, already marked as failed.
  void at(const char* day) {
    auto d = parse_day(day);
    ASSERT_TRUE(d) << day;
    h.clock().set(std::chrono::sys_days(*d) + std::chrono::hours(12));
  }
  // Stores the rule through the command, so its input passes the command's checks, and answers the
  // new rule's id.
  std::string rule(Json input) {
    input["project_id"] = project;
    if (!input.contains("title_template")) input["title_template"] = "Routine";
    return h.ok("create_recurring_rule", {{"input", input}})["id"];
  }
  // A rule an older version stored without checking its members, written by the store itself.
  std::string older_rule(Json input) {
    input["project_id"] = project;
    if (!input.contains("title_template")) input["title_template"] = "Routine";
    auto stored = insert_recurring_rule(h.app().db, h.app().now(), read_json<RecurringCreate>(input));
    EXPECT_TRUE(stored.ok()) << stored.error().to_string();
    return stored.ok() ? stored.value().id : "";
  }
  // The days of the rule's tasks, ascending.
  std::vector<std::string> days(const std::string& rule_id) {
    std::vector<std::string> out;
    // The query keeps duplicates, so a day filled twice shows up twice and breaks the comparison.
    auto rows = db_fetch_text_column(
        h.app().db, Stmt("SELECT scheduled_for_date FROM tasks WHERE recurring_rule_id = ?1 ORDER BY scheduled_for_date")
                        .text(rule_id));
    EXPECT_TRUE(rows.ok());
    return rows.ok() ? rows.value() : out;
  }
  std::string next_date(const std::string& rule_id) {
    auto v = fetch_optional_text(h.app().db, Stmt("SELECT next_spawn_date FROM recurring_rules WHERE id = ?1").text(rule_id));
    return v.ok() && v.value() ? *v.value() : "";
  }
  Json spawn() { return h.ok("run_recurring_spawner"); }
};

TEST_F(Spawner, FillsAWeekAheadOnceAndTheNextDayAddsOne) {
  at("2025-01-06");
  std::string id = rule({{"freq", "daily"}, {"estimated_minutes", 20}, {"priority", 2}, {"time_of_day", "08:00"}});
  Json made = spawn();
  // The window is today and the seven days after it: 6 to 13 January is eight days. The stored
  // next date then moves to the first day not yet examined, the 14th.
  ASSERT_EQ(made.size(), 8u);
  EXPECT_EQ(days(id).front(), "2025-01-06");
  EXPECT_EQ(days(id).back(), "2025-01-13");
  EXPECT_EQ(next_date(id), "2025-01-14");
  auto events = h.events().events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name, "recurring:spawned");
  EXPECT_EQ(events[0].json(), made);

  Json task = h.ok("list_tasks", {{"filter", {{"date", "2025-01-06"}}}})[0];
  EXPECT_EQ(task["id"], made[0]);
  EXPECT_EQ(task["title"], "Routine");
  EXPECT_EQ(task["estimated_minutes"], 20);
  EXPECT_EQ(task["priority"], 2);
  EXPECT_EQ(task["status"], "todo");
  EXPECT_EQ(task["recurring_rule_id"], id);

  // The next date, the 14th, lies past the window's end on the 13th, so a second run the same day
  // makes nothing and stays silent.
  h.events().clear();
  EXPECT_EQ(spawn(), Json::array());
  EXPECT_TRUE(h.events().events().empty());
  EXPECT_EQ(next_date(id), "2025-01-14");

  at("2025-01-07");
  made = spawn();
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(days(id).back(), "2025-01-14");
}

TEST_F(Spawner, PatternsFromTheStartDate) {
  struct Case {
    const char* name;
    Json input;
    const char* today;
    std::vector<std::string> days;
    const char* next;
    bool older = false;  // members no command takes any more, as an older version stored them
  };
  // Each case runs once at `today`, with the window ending seven days later. Monday, Wednesday and
  // Friday from the 6th give 6, 8, 10 and 13, and leave the 15th as next. With day_of_month 31 a
  // short month gives its last day and the next long one is back at 31. Without it each date is
  // stepped from the one before: 31 January, 28 February, then 28 March, so the shortened day
  // stays.
  const std::vector<Case> cases = {
      {"Mon Wed Fri", {{"freq", "weekly"}, {"weekdays", {1, 3, 5}}, {"start_date", "2025-01-06"}}, "2025-01-06",
       {"2025-01-06", "2025-01-08", "2025-01-10", "2025-01-13"}, "2025-01-15"},
      // A start date off the rule's pattern: the first task falls on the first day the rule falls.
      {"Mondays from a Wednesday", {{"freq", "weekly"}, {"weekdays", {1}}, {"start_date", "2025-01-08"}}, "2025-01-08",
       {"2025-01-13"}, "2025-01-20"},
      {"Mondays made on a Saturday", {{"freq", "weekly"}, {"weekdays", {1}}, {"start_date", "2025-01-11"}}, "2025-01-11",
       {"2025-01-13"}, "2025-01-20"},
      {"weekly without days", {{"freq", "weekly"}, {"weekdays", {0, 8}}, {"start_date", "2025-01-01"}}, "2025-01-06",
       {"2025-01-01", "2025-01-08"}, "2025-01-15", true},
      {"monthly on the 31st", {{"freq", "monthly"}, {"day_of_month", 31}, {"start_date", "2025-01-31"}}, "2025-04-23",
       {"2025-01-31", "2025-02-28", "2025-03-31", "2025-04-30"}, "2025-05-31"},
      {"monthly from the 31st", {{"freq", "monthly"}, {"start_date", "2025-01-31"}}, "2025-04-21",
       {"2025-01-31", "2025-02-28", "2025-03-28", "2025-04-28"}, "2025-05-28"},
      {"monthly on the 15th from the 3rd", {{"freq", "monthly"}, {"day_of_month", 15}, {"start_date", "2025-01-03"}},
       "2025-02-10", {"2025-01-15", "2025-02-15"}, "2025-03-15"},
      {"monthly on the 1st made on the 24th", {{"freq", "monthly"}, {"day_of_month", 1}, {"start_date", "2025-01-24"}},
       "2025-01-26", {"2025-02-01"}, "2025-03-01"},
      {"monthly on the 31st from February 10th", {{"freq", "monthly"}, {"day_of_month", 31}, {"start_date", "2025-02-10"}},
       "2025-02-25", {"2025-02-28"}, "2025-03-31"},
      {"monthly on day 0 is the month's last day", {{"freq", "monthly"}, {"day_of_month", 0}, {"start_date", "2025-04-10"}},
       "2025-04-25", {"2025-04-30"}, "2025-05-31", true},
      {"daily from any day", {{"freq", "daily"}, {"start_date", "2025-01-11"}}, "2025-01-11",
       {"2025-01-11", "2025-01-12", "2025-01-13", "2025-01-14", "2025-01-15", "2025-01-16", "2025-01-17", "2025-01-18"},
       "2025-01-19"},
      {"another word is daily", {{"freq", "Daily"}, {"start_date", "2025-01-06"}}, "2025-01-01",
       {"2025-01-06", "2025-01-07", "2025-01-08"}, "2025-01-09", true},
      {"a start beyond the week makes nothing", {{"freq", "daily"}, {"start_date", "2025-03-01"}}, "2025-01-01", {},
       "2025-03-01"},
  };
  for (const auto& c : cases) {
    // A run takes in the other stored rules too, so the rows of the case before must go first.
    exec("DELETE FROM tasks");
    exec("DELETE FROM recurring_rules");
    at(c.today);
    std::string id = c.older ? older_rule(c.input) : rule(c.input);
    spawn();
    EXPECT_EQ(days(id), c.days) << c.name;
    EXPECT_EQ(next_date(id), c.next) << c.name;
  }
}

TEST_F(Spawner, AStoredNextDateIsKeptAndExaminedFirst) {
  // Rules stored before a start date was moved onto the pattern go on from their own date.
  at("2025-01-08");
  std::string id = rule({{"freq", "weekly"}, {"weekdays", {1}}, {"start_date", "2025-01-13"}});
  // The 8th is a Wednesday and the rule falls on Mondays. The stored day still gets its task, and
  // stepping on from it returns to the pattern: the 13th, then the 20th, which is past the
  // window's end on the 15th.
  exec("UPDATE recurring_rules SET next_spawn_date = '2025-01-08'");
  spawn();
  EXPECT_EQ(days(id), (std::vector<std::string>{"2025-01-08", "2025-01-13"}));
  EXPECT_EQ(next_date(id), "2025-01-20");
}

TEST_F(Spawner, ATaskTheUserDeletedIsNotMadeAgain) {
  at("2025-01-06");
  std::string id = rule({{"freq", "daily"}});
  Json made = spawn();
  // The ids come in day order, so made[2] is the task of 8 January. The stored next date is
  // already the 14th, and a later run does not look back before it.
  h.ok("delete_task", {{"id", made[2]}});
  EXPECT_EQ(spawn(), Json::array());
  at("2025-01-07");
  EXPECT_EQ(spawn().size(), 1u);
  EXPECT_EQ(days(id).size(), 8u);
  EXPECT_EQ(h.ok("list_tasks", {{"filter", {{"date", "2025-01-08"}}}}), Json::array());
}

TEST_F(Spawner, ADayWithATaskOfTheRuleInAnyStatusGetsNoOther) {
  at("2025-01-06");
  std::string id = rule({{"freq", "daily"}});
  Json made = spawn();
  // The tasks of the 7th, 8th and 9th end up done, archived and deleted. The first two still hold
  // their day; the 9th has no row left, so it is the one filled again.
  h.ok("complete_task", {{"id", made[1]}});
  h.ok("update_task", {{"id", made[2]}, {"patch", {{"status", "archived"}}}});
  h.ok("delete_task", {{"id", made[3]}});
  // Examined again from the start, only the day without a task gets one.
  exec("UPDATE recurring_rules SET next_spawn_date = '2025-01-06'");
  Json again = spawn();
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(days(id), (std::vector<std::string>{"2025-01-06", "2025-01-07", "2025-01-08", "2025-01-09", "2025-01-10",
                                                "2025-01-11", "2025-01-12", "2025-01-13"}));
}

TEST_F(Spawner, UnreadableNextDateStartsTodayAndIsRewritten) {
  at("2025-01-06");
  std::string id = rule({{"freq", "daily"}});
  // A text that is no date makes the run start from today, the 6th, so the full eight days are
  // filled and a proper date is written over it.
  exec("UPDATE recurring_rules SET next_spawn_date = 'soon'");
  EXPECT_EQ(spawn().size(), 8u);
  EXPECT_EQ(next_date(id), "2025-01-14");
  // A text the spawner reads is written back in the two-digit form.
  exec("DELETE FROM tasks");
  // The 13th is the window's last day, so one task is due, provided the old task of that day is
  // gone.
  exec("UPDATE recurring_rules SET next_spawn_date = '2025-1-13'");
  EXPECT_EQ(spawn().size(), 1u);
  EXPECT_EQ(next_date(id), "2025-01-14");
}

TEST_F(Spawner, PausedRulesAreLeftAloneAndCatchUpWhenResumed) {
  at("2025-01-06");
  std::string id = rule({{"freq", "daily"}});
  h.ok("update_recurring_rule", {{"id", id}, {"patch", {{"active", false}}}});
  EXPECT_EQ(spawn(), Json::array());
  EXPECT_EQ(next_date(id), "2025-01-06");
  // The pause kept the next date at the 6th and the window now ends on the 17th, which makes
  // twelve days to fill.
  at("2025-01-10");
  h.ok("update_recurring_rule", {{"id", id}, {"patch", {{"active", true}}}});
  // The paused days get their tasks too.
  EXPECT_EQ(spawn().size(), 12u);
  EXPECT_EQ(days(id).front(), "2025-01-06");
}

TEST_F(Spawner, CatchUpLooksBackAtMost366Days) {
  at("2025-01-02");
  // The start is years back, but the run begins 366 days before today, on 2 January 2024. Those
  // 366 days, today and the seven ahead make 374 tasks.
  std::string daily = rule({{"freq", "daily"}, {"start_date", "2020-01-01"}});
  // A weekly start in year 1 checks that the jump to the window still lands on the rule's
  // Wednesdays.
  std::string weekly = rule({{"freq", "weekly"}, {"weekdays", {3}}, {"start_date", "0001-01-01"}});
  Json made = spawn();
  auto d = days(daily);
  ASSERT_EQ(d.size(), 374u);
  EXPECT_EQ(d.front(), "2024-01-02");
  EXPECT_EQ(d.back(), "2025-01-09");
  EXPECT_EQ(next_date(daily), "2025-01-10");
  auto w = days(weekly);
  EXPECT_EQ(w.front(), "2024-01-03");  // the first Wednesday in the window
  EXPECT_EQ(w.back(), "2025-01-08");
  EXPECT_EQ(next_date(weekly), "2025-01-15");
  EXPECT_EQ(made.size(), d.size() + w.size());
  EXPECT_EQ(spawn(), Json::array());
}

TEST_F(Spawner, TwoRunsAtOnceMakeEachTaskOnce) {
  at("2025-01-06");
  // Four rules of eight days each make 32 tasks in total, however the two runs share them out.
  for (int i = 0; i < 4; ++i) rule({{"freq", "daily"}, {"title_template", "r" + std::to_string(i)}});
  Json a, b;
  std::thread first([&] { a = spawn(); });
  std::thread second([&] { b = spawn(); });
  first.join();
  second.join();
  EXPECT_EQ(a.size() + b.size(), 32u);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM tasks"), 32);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM (SELECT 1 FROM tasks GROUP BY recurring_rule_id, scheduled_for_date)"), 32);
}

TEST_F(Spawner, AFailingRuleStopsTheRunAndKeepsItsDate) {
  at("2025-01-06");
  std::string first = rule({{"freq", "daily"}, {"title_template", "first"}});
  // A second between them gives the rules distinct creation times; the checks below rest on their
  // being run in that order.
  h.clock().advance(std::chrono::seconds(1));
  std::string second = rule({{"freq", "daily"}, {"title_template", "second"}});
  h.clock().advance(std::chrono::seconds(1));
  std::string third = rule({{"freq", "daily"}, {"title_template", "third"}});
  // The trigger refuses the second rule's fourth day, after its 6th, 7th and 8th have gone in.
  // Finding no tasks of that rule afterwards shows that its whole batch is undone, while the first
  // rule's stays.
  exec("CREATE TRIGGER refuse BEFORE INSERT ON tasks WHEN NEW.title = 'second' AND NEW.scheduled_for_date = '2025-01-09'"
       " BEGIN SELECT RAISE(ABORT, 'refused'); END");
  h.events().clear();
  log::Capture cap;
  Json e = h.err("run_recurring_spawner");
  EXPECT_EQ(e["kind"], "db");
  // The trigger's own text goes to the log; the page gets the user's words for a refused change.
  EXPECT_EQ(e["message"], "database error: This change does not fit the data already saved, so nothing was changed") << e;
  EXPECT_NE(cap.text().find("refused"), std::string::npos) << cap.text();
  // A run that fails announces nothing, not even the first rule's eight tasks, which do stay
  // stored.
  EXPECT_TRUE(h.events().events().empty());
  EXPECT_EQ(days(first).size(), 8u);
  EXPECT_EQ(next_date(first), "2025-01-14");
  EXPECT_TRUE(days(second).empty());
  EXPECT_EQ(next_date(second), "2025-01-06");
  EXPECT_TRUE(days(third).empty());
  EXPECT_EQ(next_date(third), "2025-01-06");

  exec("DROP TRIGGER refuse");
  EXPECT_EQ(spawn().size(), 16u);
}

}  // namespace
}  // namespace quillo::testing
