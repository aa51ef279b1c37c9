/*
 * Runs the task commands end to end against a migrated database: create, update, complete, delete,
 * reorder, list, search, pin, duplicate, stale tasks and project templates. A test calls a
 * command, then compares the answer, the rows left behind or the events recorded; a changed or new
 * task is announced as the same object the call answers. A refused call must leave rows and events
 * as they were. Preparing rows records events too, so tests clear them before the call they look
 * at. The clock stands still unless a test moves it, which makes the stamped times exact.
 */
#include <gtest/gtest.h>

#include "commands/task_fixture.hpp"
#include "db/fts.hpp"

namespace quillo::testing {
namespace {

TEST_F(TaskCommands, CreateStoresDefaultsAndAnnouncesTheSameObject) {
  Json t = task("Write", {{"scheduled_for_date", "today"}});
  std::vector<std::string> keys;
  for (auto& [k, v] : t.items()) keys.push_back(k);
  // The members are compared in their order, so moving a field in the answer fails here as much as
  // dropping one.
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "project_id", "title", "notes", "estimated_minutes",
                                            "actual_seconds", "priority", "status", "deadline_at",
                                            "scheduled_for_date", "recurring_rule_id", "parent_task_id", "position",
                                            "created_at", "started_at", "completed_at", "pinned"}));
  EXPECT_EQ(t["id"].get<std::string>().size(), 36u);
  EXPECT_EQ(t["project_id"], project);
  EXPECT_EQ(t["priority"], 3);
  EXPECT_EQ(t["status"], "todo");
  EXPECT_EQ(t["actual_seconds"], 0);
  EXPECT_EQ(t["pinned"], 0);
  EXPECT_TRUE(t["notes"].is_null());
  EXPECT_TRUE(t["started_at"].is_null());
  EXPECT_TRUE(t["completed_at"].is_null());
  EXPECT_EQ(t["created_at"], "2025-01-02T03:04:05+00:00");
  // The word today is replaced by the date when the task is stored.
  EXPECT_EQ(t["scheduled_for_date"], today());
  EXPECT_EQ(t["position"], 0);
  auto events = h.events().events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name, "task:created");
  EXPECT_EQ(events[0].json(), t);
  // A title is taken as it is, white space around it included.
  EXPECT_EQ(task(" t ", {{"priority", 4}})["title"], " t ");
}

// A task needs a title to be shown in a list; a blank one is refused and nothing changes.
TEST_F(TaskCommands, ABlankTitleIsRefused) {
  std::string id = task_id("kept");
  const Json blank = {{"kind", "bad_input"}, {"message", "bad input: title must not be blank"}};
  // The blanks include white space beyond ASCII, given as UTF-8 bytes, so a check for ASCII blanks
  // alone would let them through.
  for (const char* title : {"", " ", "\t\r\n", "\xC2\xA0", "\xE2\x80\xA8\xE3\x80\x80"}) {
    EXPECT_EQ(h.err("create_task", {{"input", {{"project_id", project}, {"title", title}}}}), blank) << title;
    // The patch also carries a good priority. The later check that it is still 3 shows that one
    // bad member stops the whole patch.
    EXPECT_EQ(h.err("update_task", {{"id", id}, {"patch", {{"title", title}, {"priority", 1}}}}), blank) << title;
  }
  EXPECT_EQ(titles(h.ok("list_tasks", {{"filter", Json::object()}})), (std::vector<std::string>{"kept"}));
  EXPECT_EQ(scalar("SELECT priority FROM tasks"), 3);
  // A zero-width space is no white space: the title shows as something.
  EXPECT_EQ(task("\xE2\x80\x8B")["title"], "\xE2\x80\x8B");
}

TEST_F(TaskCommands, NewTasksGoToTheEndOfTheirDayList) {
  std::string parent = task_id("a", {{"scheduled_for_date", "2026-01-05"}});
  // A sub-task takes its place in the same day list as its parent, and its priority of 1 does not
  // move it ahead.
  EXPECT_EQ(task("b", {{"scheduled_for_date", "2026-01-05"}, {"parent_task_id", parent}, {"priority", 1}})["position"],
            1);
  EXPECT_EQ(task("other day", {{"scheduled_for_date", "2026-01-06"}})["position"], 0);
  // NULL and the empty text are one list, the backlog.
  EXPECT_EQ(task("u1")["position"], 0);
  EXPECT_EQ(task("u2", {{"scheduled_for_date", ""}})["position"], 1);
  EXPECT_EQ(task("u3", {{"scheduled_for_date", nullptr}})["position"], 2);
  // The next place is one past the largest position, not the number of tasks: with 0 and 7 taken,
  // the third task gets 8 rather than 2.
  exec("UPDATE tasks SET position = 7 WHERE title = 'b'");
  EXPECT_EQ(task("c", {{"scheduled_for_date", "2026-01-05"}})["position"], 8);
}

TEST_F(TaskCommands, CreateWithUnknownReferencesFailsAndStoresNothing) {
  // One unknown reference at a time: project, parent and rule. Each must give not found; in the
  // first case the extra member replaces the good project_id.
  for (Json extra : {Json{{"project_id", "nope"}}, Json{{"parent_task_id", "nope"}},
                     Json{{"recurring_rule_id", "nope"}}}) {
    Json input = {{"project_id", project}, {"title", "x"}};
    for (auto& [k, v] : extra.items()) input[k] = v;
    EXPECT_EQ(h.err("create_task", {{"input", input}}), kNotFound) << extra;
  }
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM tasks"), 0);
  EXPECT_TRUE(h.events().events().empty());
}

TEST_F(TaskCommands, BadArgumentsAreRefusedBeforeAnythingRuns) {
  std::string id = task_id("x");
  h.events().clear();
  // A null message means that only the opening words of the refusal are checked. The types are
  // strict: 1 is no flag, 2.0 no integer, and "3" no number.
  struct Case {
    const char* command;
    Json args;
    const char* message;
  } cases[] = {
      {"create_task", Json::object(),
       "invalid args `input` for command `create_task`: command create_task missing required key input"},
      {"create_task", {{"input", {{"project_id", project}}}},
       "invalid args `input` for command `create_task`: missing field `title`"},
      {"list_tasks", Json::object(),
       "invalid args `filter` for command `list_tasks`: command list_tasks missing required key filter"},
      {"update_task", {{"id", id}, {"patch", {{"pinned", 1}}}}, nullptr},
      {"update_task", {{"id", id}, {"patch", {{"priority", 2.0}}}}, nullptr},
      {"update_task", {{"id", 5}, {"patch", Json::object()}}, nullptr},
      {"reorder_task", {{"id", id}, {"newPosition", 2.5}}, nullptr},
      {"reorder_task", {{"id", id}, {"newPosition", "3"}}, nullptr},
      {"reorder_task", {{"id", id}, {"newPosition", 1}, {"scheduledForDate", 5}}, nullptr},
      {"pin_task", {{"id", id}, {"pinned", 1}}, nullptr},
      {"search_tasks", {{"query", "x"}, {"limit", 1.5}}, nullptr},
      {"list_stale_tasks", {{"daysThreshold", "3"}}, nullptr},
      {"seed_project_from_template", {{"projectId", project}}, nullptr},
  };
  for (const auto& c : cases) {
    Json err = h.err(c.command, c.args);
    // Refused arguments are answered with a plain string, while errors from a command that ran are
    // objects with a kind and a message.
    ASSERT_TRUE(err.is_string()) << c.command << " " << c.args;
    if (c.message) EXPECT_EQ(err, c.message);
    else EXPECT_TRUE(err.get<std::string>().starts_with("invalid args `")) << err;
  }
  EXPECT_EQ(h.ok("list_tasks", {{"filter", Json::object()}}).size(), 1u);
  // Several refused calls aimed at this task's pin, priority and position, so finding the defaults
  // shows that none of them got through.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM tasks WHERE pinned = 0 AND priority = 3 AND position = 0"), 1);
  EXPECT_TRUE(h.events().events().empty());
}

TEST_F(TaskCommands, ListingFiltersAndOrders) {
  task("undated");
  task("empty day", {{"scheduled_for_date", ""}});
  task("d2 first", {{"scheduled_for_date", "2026-01-02"}});
  std::string d1 = task_id("d1", {{"scheduled_for_date", "2026-01-01"}});
  task("d2 second", {{"scheduled_for_date", "2026-01-02"}});
  h.ok("pin_task", {{"id", task_id("pinned undated")}, {"pinned", true}});
  h.ok("update_task", {{"id", task_id("archived", {{"scheduled_for_date", "2026-01-01"}})},
                       {"patch", {{"status", "archived"}}}});
  // The sub-task shares the day of d1, yet the list for that day must not show it; in the cases
  // below it appears only where its parent is named.
  task("child", {{"parent_task_id", d1}, {"scheduled_for_date", "2026-01-01"}});
  std::string other = h.ok("create_project", {{"input", {{"name", "Other"}}}})["id"];
  h.ok("create_task", {{"input", {{"project_id", other}, {"title", "elsewhere"}, {"scheduled_for_date", "2026-01-02"}}}});
  h.events().clear();

  // The expected order is pinned first, then by day and position. The empty day sorts before any
  // date and the undated task comes last. Asking for the archived status gives nothing unless
  // include_archived is set too, and a null member counts as absent.
  struct Case {
    Json filter;
    std::vector<std::string> titles;
  } cases[] = {
      {Json::object(), {"pinned undated", "empty day", "d1", "d2 first", "d2 second", "elsewhere", "undated"}},
      {{{"project_id", project}}, {"pinned undated", "empty day", "d1", "d2 first", "d2 second", "undated"}},
      {{{"date", "2026-01-02"}, {"project_id", project}}, {"d2 first", "d2 second"}},
      {{{"date", "2026-01-01"}}, {"d1"}},
      {{{"date", "2026-01-01"}, {"include_archived", true}}, {"d1", "archived"}},
      {{{"status", "archived"}}, {}},
      {{{"status", "archived"}, {"include_archived", true}}, {"archived"}},
      {{{"parent_task_id", d1}}, {"child"}},
      {{{"parent_task_id", "no such task"}}, {}},
      {{{"date", "2026-01-03"}}, {}},
      {{{"date", nullptr}, {"status", nullptr}, {"include_archived", nullptr}}, {"pinned undated", "empty day", "d1",
                                                                                "d2 first", "d2 second", "elsewhere",
                                                                                "undated"}},
  };
  for (const auto& c : cases) EXPECT_EQ(titles(h.ok("list_tasks", {{"filter", c.filter}})), c.titles) << c.filter;
  EXPECT_TRUE(h.events().events().empty());
}

TEST_F(TaskCommands, TodayStandsForTheLocalDayOnlyWrittenExactly) {
  // The stored day is the real date, so the filter's today has to be turned into that date to
  // match.
  task("due today", {{"scheduled_for_date", today()}});
  EXPECT_EQ(titles(h.ok("list_tasks", {{"filter", {{"date", "today"}}}})), std::vector<std::string>{"due today"});
  // Any other spelling is no day at all.
  EXPECT_EQ(h.err("list_tasks", {{"filter", {{"date", "Today"}}}})["kind"], "bad_input");
  // The refusal is an object of kind bad_input, not the plain string that wrongly typed arguments
  // get.
  EXPECT_EQ(h.err("list_tasks", {{"filter", {{"date", " today"}}}})["kind"], "bad_input");
  EXPECT_EQ(h.err("create_task", {{"input", {{"project_id", project}, {"title", "typed"}, {"scheduled_for_date", "Today"}}}})["kind"],
            "bad_input");
}

// --- update ---

class TaskUpdate : public TaskCommands {
protected:
  void SetUp() override {
    // The base set-up has to run first, because it makes the project the tasks are filed under.
    TaskCommands::SetUp();
    parent = task_id("parent");
    // The members that null can clear are given values here, so a patch that clears them makes a
    // visible difference.
    source = task("t", {{"notes", "n"},
                        {"estimated_minutes", 25},
                        {"priority", 2},
                        {"deadline_at", "2026-01-01T00:00:00+00:00"},
                        {"scheduled_for_date", "2026-01-05"},
                        {"parent_task_id", parent}});
    h.events().clear();
  }
  // The task above `source`. Both are set afresh for each test, and the tests take ids and
  // expected members from them.
  std::string parent;
  Json source;
};

TEST_F(TaskUpdate, PatchMembersKeepClearOrSet) {
  // Null means different things by member: it clears estimated_minutes, deadline_at,
  // scheduled_for_date and parent_task_id, but leaves notes, title, priority, status, project_id
  // and pinned as they are. Notes are emptied with "". Members a patch cannot set, such as
  // position or completed_at, are ignored without an error.
  struct Case {
    Json patch;
    Json changes;  // members of the answer that differ from the source
  } cases[] = {
      {Json::object(), Json::object()},
      {{{"notes", ""}}, {{"notes", ""}}},
      {{{"notes", nullptr}}, Json::object()},
      {{{"estimated_minutes", nullptr}, {"deadline_at", nullptr}}, {{"estimated_minutes", nullptr}, {"deadline_at", nullptr}}},
      {{{"scheduled_for_date", nullptr}}, {{"scheduled_for_date", nullptr}}},
      {{{"parent_task_id", nullptr}}, {{"parent_task_id", nullptr}}},
      {{{"title", nullptr}, {"priority", nullptr}, {"status", nullptr}, {"project_id", nullptr}, {"pinned", nullptr}},
       Json::object()},
      {{{"title", "t2"}, {"priority", 4}, {"status", "skipped"}}, {{"title", "t2"}, {"priority", 4}, {"status", "skipped"}}},
      {{{"status", "done"}}, {{"status", "done"}}},
      {{{"pinned", true}}, {{"pinned", 1}}},
      {{{"pinned", false}}, Json::object()},
      {{{"estimated_minutes", 40}, {"deadline_at", "2026-02-01"}}, {{"estimated_minutes", 40}, {"deadline_at", "2026-02-01"}}},
      {{{"id", "other"}, {"position", 99}, {"completed_at", "x"}, {"actual_seconds", 5}}, Json::object()},
      {{{"scheduled_for_date", "today"}}, {{"scheduled_for_date", today()}}},
  };
  for (const auto& c : cases) {
    h.events().clear();
    // Each case patches a new copy of the source, so an earlier case cannot colour a later one.
    std::string id = h.ok("duplicate_task", {{"id", source["id"]}})["id"];
    // The copy announced itself; that event must go before the update's is counted.
    h.events().clear();
    // The newest copy is the last child of the parent, which the next check confirms. Its row
    // before the patch, overlaid with the expected changes, is what the answer must be in full, so
    // a change the case does not list fails as well.
    Json expected = h.ok("list_task_children", {{"parentId", parent}}).back();
    ASSERT_EQ(expected["id"], id);
    for (auto& [k, v] : c.changes.items()) expected[k] = v;
    Json answer = h.ok("update_task", {{"id", id}, {"patch", c.patch}});
    EXPECT_EQ(answer, expected) << c.patch;
    auto events = h.events().events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].name, "task:updated");
    EXPECT_EQ(events[0].json(), answer);
  }
}

TEST_F(TaskUpdate, ArrayFormAndStatusChangesStampNothing) {
  // A patch may also be an array of its members in a fixed order. The fifth is the status; the
  // nulls act as in the object form, so the deadline is cleared.
  Json answer = h.ok("update_task", {{"id", source["id"]},
                                     {"patch", Json::array({nullptr, nullptr, nullptr, nullptr, "done", nullptr,
                                                            nullptr, nullptr, nullptr, nullptr})}});
  EXPECT_EQ(answer["status"], "done");
  EXPECT_TRUE(answer["completed_at"].is_null());
  EXPECT_TRUE(answer["deadline_at"].is_null());
  Json done = h.ok("complete_task", {{"id", source["id"]}});
  Json reopened = h.ok("update_task", {{"id", source["id"]}, {"patch", {{"status", "todo"}}}});
  EXPECT_EQ(reopened["completed_at"], done["completed_at"]);
}

TEST_F(TaskUpdate, ANewDayKeepsThePositionNumber) {
  task("y0", {{"scheduled_for_date", "2026-02-01"}});
  task("y1", {{"scheduled_for_date", "2026-02-01"}});
  // The source already has place 0 on 5 January, so this task gets 1.
  std::string second = task_id("x1", {{"scheduled_for_date", "2026-01-05"}});
  Json moved = h.ok("update_task", {{"id", second}, {"patch", {{"scheduled_for_date", "2026-02-01"}}}});
  EXPECT_EQ(moved["position"], 1);  // its number in 2026-01-05, now shared with "y1"
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM tasks WHERE scheduled_for_date = '2026-02-01' AND position = 1"), 2);
  // The source brings its 0 along and shares it with y0. A patch renumbers neither list;
  // reorder_task does that for its target day.
  Json shared = h.ok("update_task", {{"id", source["id"]}, {"patch", {{"scheduled_for_date", "2026-02-01"}}}});
  EXPECT_EQ(shared["position"], 0);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM tasks WHERE scheduled_for_date = '2026-02-01' AND position = 0"), 2);
}

TEST_F(TaskUpdate, RefusalsLeaveTheTaskAsItWas) {
  // The tree is parent, source, child, grandchild, so that a task can be put under itself and
  // under a task two levels below it.
  std::string child = task_id("child", {{"parent_task_id", source["id"]}});
  std::string grandchild = task_id("grandchild", {{"parent_task_id", child}});
  Json before = h.ok("list_tasks", {{"filter", {{"include_archived", true}, {"parent_task_id", parent}}}});
  h.events().clear();
  // Where a bad patch also sets a title, a partly stored patch would show in the comparison with
  // `before`. A null error stands for the refusal of a cycle.
  struct Case {
    std::string id;
    Json patch;
    Json error;
  } cases[] = {
      {"nope", {{"title", "x"}}, kNotFound},
      {source["id"], {{"project_id", "nope"}, {"title", "x"}}, kNotFound},
      {source["id"], {{"parent_task_id", "nope"}, {"title", "x"}}, kNotFound},
      {source["id"], {{"parent_task_id", source["id"]}, {"title", "x"}}, nullptr},
      {source["id"], {{"parent_task_id", grandchild}, {"title", "x"}}, nullptr},
      {parent, {{"parent_task_id", child}}, nullptr},
  };
  for (const auto& c : cases) {
    Json err = h.err("update_task", {{"id", c.id}, {"patch", c.patch}});
    if (c.error.is_null()) {
      EXPECT_EQ(err["kind"], "bad_input") << c.patch;
      EXPECT_EQ(err["message"], "bad input: a task cannot be its own parent or a sub-task of its sub-tasks");
    } else {
      EXPECT_EQ(err, c.error) << c.patch;
    }
  }
  EXPECT_EQ(h.ok("list_tasks", {{"filter", {{"include_archived", true}, {"parent_task_id", parent}}}}), before);
  EXPECT_TRUE(h.events().events().empty());
  // Moving a task up its own tree is no cycle.
  EXPECT_EQ(h.ok("update_task", {{"id", grandchild}, {"patch", {{"parent_task_id", parent}}}})["parent_task_id"], parent);
}

TEST_F(TaskCommands, DeadlinesAreRealDatesAndInstants) {
  std::string id = task_id("x", {{"deadline_at", "2026-01-09T10:00:00Z"}});
  h.events().clear();
  // The texts break different rules: days the month does not have (2026 is no leap year), month
  // 13, hour 24, minute 60, an offset of 24 hours, text that is no date, something after the end,
  // and a five-digit year.
  const char* refused[] = {"2026-02-30T10:00:00Z", "2026-02-29", "2026-13-01T00:00:00Z", "2026-04-31",
                           "2026-01-09T24:00:00Z", "2026-01-09T10:60:00Z", "2026-01-09T10:00:00+24:00",
                           "next friday", "", "2026-01-09T10:00:00Zjunk", "10000-01-01"};
  // Both ways in are tried, so that create and update keep to the same rule.
  for (const char* deadline : refused) {
    Json wire = h.err("create_task", {{"input", {{"project_id", project}, {"title", "y"}, {"deadline_at", deadline}}}});
    EXPECT_EQ(wire["kind"], "bad_input") << deadline;
    EXPECT_TRUE(wire["message"].get<std::string>().starts_with("bad input: deadline_at: ")) << wire;
    wire = h.err("update_task", {{"id", id}, {"patch", {{"deadline_at", deadline}}}});
    EXPECT_EQ(wire["kind"], "bad_input") << deadline;
  }
  // None of the refused creations stored a row, and x still has its first deadline.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM tasks"), 1);
  EXPECT_EQ(h.ok("list_tasks", {{"filter", Json::object()}})[0]["deadline_at"], "2026-01-09T10:00:00Z");
  EXPECT_TRUE(h.events().events().empty());
  // Every form the calendar export reads is taken, and stored as given.
  for (const char* deadline : {"2028-02-29T23:59:59.5+05:30", "2026-12-31", "2026-06-01T08:00-0200", "2026-06-01 08:00:00"}) {
    EXPECT_EQ(h.ok("update_task", {{"id", id}, {"patch", {{"deadline_at", deadline}}}})["deadline_at"], deadline);
  }
  // Null is the way to remove a deadline; the empty text is among the refused ones.
  EXPECT_TRUE(h.ok("update_task", {{"id", id}, {"patch", {{"deadline_at", nullptr}}}})["deadline_at"].is_null());
}

// --- completion and deletion ---

TEST_F(TaskCommands, CompletionStampsTheInstantEachTime) {
  std::string parent = task_id("parent", {{"scheduled_for_date", "2026-01-05"}});
  std::string child = task_id("child", {{"parent_task_id", parent}});
  // Values that completion must not touch are written in SQL; 'S' is no time, so finding it again
  // shows it was not rewritten. A skipped task can be completed too.
  exec("UPDATE tasks SET status = 'skipped', started_at = 'S', actual_seconds = 90 WHERE title = 'parent'");
  h.events().clear();
  Json done = h.ok("complete_task", {{"id", parent}});
  EXPECT_EQ(done["status"], "done");
  EXPECT_EQ(done["completed_at"], "2025-01-02T03:04:05+00:00");
  EXPECT_EQ(done["started_at"], "S");
  EXPECT_EQ(done["actual_seconds"], 90);
  EXPECT_EQ(done["position"], 0);
  EXPECT_EQ(done["scheduled_for_date"], "2026-01-05");
  // 90.25 seconds after 03:04:05 is 03:05:35.250. The fraction appears in this stamp, while the
  // whole second above is written without one.
  h.clock().advance(std::chrono::milliseconds(90'250));
  // Completing a done task stamps it again with the later time rather than being refused.
  Json again = h.ok("complete_task", {{"id", parent}});
  EXPECT_EQ(again["completed_at"], "2025-01-02T03:05:35.250+00:00");
  auto events = h.events().events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].name, "task:updated");
  EXPECT_EQ(events[0].json(), done);
  EXPECT_EQ(events[1].json(), again);
  // Completing the parent leaves its sub-task open.
  EXPECT_EQ(h.ok("list_task_children", {{"parentId", parent}})[0]["status"], "todo");
  EXPECT_EQ(h.ok("complete_task", {{"id", child}})["status"], "done");
  EXPECT_EQ(h.ok("list_tasks", {{"filter", Json::object()}})[0]["completed_at"], again["completed_at"]);

  h.events().clear();
  EXPECT_EQ(h.err("complete_task", {{"id", "nope"}}), kNotFound);
  EXPECT_TRUE(h.events().events().empty());
}

TEST_F(TaskCommands, DeletionTakesSubTasksSessionsAndSearchRows) {
  std::string parent = task_id("alpha parent");
  std::string child = task_id("alpha child", {{"parent_task_id", parent}});
  std::string grandchild = task_id("alpha grandchild", {{"parent_task_id", child}});
  task_id("alpha survivor");
  // The session hangs on the deepest task, so it disappears only if the deletion goes through both
  // levels below the parent.
  exec("INSERT INTO sessions (id, task_id, type, started_at) VALUES ('s1', '" + grandchild + "', 'focus', 'x')");
  h.events().clear();
  EXPECT_TRUE(h.ok("delete_task", {{"id", parent}}).is_null());
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM tasks"), 1);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM sessions"), 0);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM tasks_fts"), 1);
  EXPECT_EQ(titles(h.ok("search_tasks", {{"query", "alpha"}})), std::vector<std::string>{"alpha survivor"});
  // An unknown id deletes nothing and says so; nothing is announced for it.
  EXPECT_EQ(h.err("delete_task", {{"id", "nope"}}), kNotFound);
  // The parent is already gone, so a second deletion counts as an unknown id.
  EXPECT_EQ(h.err("delete_task", {{"id", parent}}), kNotFound);
  auto events = h.events().events();
  // Three tasks went, but one event is sent, with the id of the task the call named, as a JSON
  // string with its quotes.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name, "task:deleted");
  EXPECT_EQ(events[0].payload, "\"" + parent + "\"");
}

// --- day lists ---

TEST_F(TaskCommands, ReorderPlacesTheTaskAndRenumbersTheList) {
  // The place is an index in the list without the moved task: A to 2 takes A out, leaving B, C, D,
  // and puts it before D. A negative place, or one past the end, means last.
  struct Case {
    const char* move;
    std::int64_t place;
    std::vector<std::string> order;
  } cases[] = {
      {"D", 1, {"A", "D", "B", "C"}},          {"A", 2, {"B", "C", "A", "D"}},
      {"A", -1, {"B", "C", "D", "A"}},         {"B", 100, {"A", "C", "D", "B"}},
      {"C", 0, {"C", "A", "B", "D"}},          {"B", INT64_MIN, {"A", "C", "D", "B"}},
      {"A", 3, {"B", "C", "D", "A"}},
  };
  int n = 0;
  for (const auto& c : cases) {
    // Each case has a day of its own, from 2026-03-10 on, so the lists of earlier cases do not mix
    // in.
    std::string day = "2026-03-" + std::to_string(10 + n++);
    std::map<std::string, std::string> ids;
    for (const char* t : {"A", "B", "C", "D"}) ids[t] = task_id(t, {{"scheduled_for_date", day}});
    exec("UPDATE tasks SET status = 'done' WHERE title = 'C'");  // done tasks count like any other
    h.events().clear();
    EXPECT_TRUE(h.ok("reorder_task", {{"id", ids[c.move]}, {"newPosition", c.place}, {"scheduledForDate", day}})
                    .is_null());
    Json list = h.ok("list_tasks", {{"filter", {{"date", day}}}});
    EXPECT_EQ(titles(list), c.order) << c.move << " to " << c.place;
    // The whole list is numbered from 0 again, not just the moved task.
    for (std::size_t i = 0; i < list.size(); ++i) EXPECT_EQ(list[i]["position"], i);
    auto events = h.events().events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].name, "tasks:reordered");
    EXPECT_EQ(events[0].payload, "null");
  }
}

TEST_F(TaskCommands, ReorderAcrossDaysTouchesOnlyTheTargetList) {
  for (const char* t : {"A", "B", "C"}) task(t, {{"scheduled_for_date", "2026-04-01"}});
  for (const char* t : {"E", "F"}) task(t, {{"scheduled_for_date", "2026-04-02"}});
  std::string b = h.ok("list_tasks", {{"filter", {{"date", "2026-04-01"}}}})[1]["id"];
  // B, second on 1 April, goes in at index 1 between E and F and takes on the new day.
  h.ok("reorder_task", {{"id", b}, {"newPosition", 1}, {"scheduledForDate", "2026-04-02"}});
  Json y = h.ok("list_tasks", {{"filter", {{"date", "2026-04-02"}}}});
  EXPECT_EQ(titles(y), (std::vector<std::string>{"E", "B", "F"}));
  EXPECT_EQ(y[1]["scheduled_for_date"], "2026-04-02");
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM tasks WHERE scheduled_for_date = '2026-04-02' AND position < 3"), 3);
  Json x = h.ok("list_tasks", {{"filter", {{"date", "2026-04-01"}}}});
  EXPECT_EQ(titles(x), (std::vector<std::string>{"A", "C"}));
  EXPECT_EQ(x[0]["position"], 0);
  // The list it left is not renumbered: A keeps 0 and C keeps 2, with a gap where B was.
  EXPECT_EQ(x[1]["position"], 2);

  // An unknown id is not found and changes nothing.
  h.events().clear();
  EXPECT_EQ(h.err("reorder_task", {{"id", "nope"}, {"newPosition", 1}, {"scheduledForDate", "2026-04-01"}}), kNotFound);
  x = h.ok("list_tasks", {{"filter", {{"date", "2026-04-01"}}}});
  EXPECT_EQ(x[0]["position"], 0);
  EXPECT_EQ(x[1]["position"], 2);
  EXPECT_TRUE(h.events().events().empty());
  // Gaps and duplicates are repaired.
  exec("UPDATE tasks SET position = 5 WHERE scheduled_for_date = '2026-04-02'");
  // The three tasks share position 5 before the move; afterwards they hold 0, 1 and 2, which add
  // up to 3.
  h.ok("reorder_task", {{"id", b}, {"newPosition", 0}, {"scheduledForDate", "2026-04-02"}});
  EXPECT_EQ(scalar("SELECT SUM(position) FROM tasks WHERE scheduled_for_date = '2026-04-02'"), 0 + 1 + 2);
}

TEST_F(TaskCommands, ReorderTargetDays) {
  std::string id = task_id("x", {{"scheduled_for_date", ""}});
  struct Case {
    Json day;  // absent when discarded
    Json stored;
  } cases[] = {
      {"2026-05-01", "2026-05-01"}, {nullptr, nullptr}, {"", ""}, {"today", today()},
  };
  // Null, the empty text and a date are stored as they are given; today is replaced by the date.
  for (const auto& c : cases) {
    Json args = {{"id", id}, {"newPosition", 0}, {"scheduledForDate", c.day}};
    EXPECT_TRUE(h.ok("reorder_task", args).is_null());
    Json t = h.ok("list_tasks", {{"filter", Json::object()}})[0];
    EXPECT_EQ(t["scheduled_for_date"], c.stored) << c.day;
  }
  h.ok("reorder_task", {{"id", id}, {"newPosition", 0}, {"scheduledForDate", "2026-05-01"}});
  // Leaving the day out does not keep the task on 1 May: it counts as null and moves the task to
  // the backlog.
  h.ok("reorder_task", {{"id", id}, {"newPosition", 0}});
  EXPECT_TRUE(h.ok("list_tasks", {{"filter", Json::object()}})[0]["scheduled_for_date"].is_null());
}

// --- sub-tasks ---

TEST_F(TaskCommands, ChildrenAreListedAndCountedOneLevelDown) {
  EXPECT_EQ(h.ok("count_children"), Json::array());
  std::string p = task_id("P");
  std::string lonely = task_id("Q");
  for (const char* t : {"c done 1", "c done 2", "c archived"})
    task(t, {{"parent_task_id", p}, {"scheduled_for_date", "2026-06-01"}});
  for (const char* t : {"f1", "f2", "f3"}) task(t, {{"scheduled_for_date", "2026-06-02"}});
  std::string first = task_id("c todo", {{"parent_task_id", p}, {"scheduled_for_date", "2026-06-02"}});
  exec("UPDATE tasks SET status = 'done' WHERE title LIKE 'c done%'");
  exec("UPDATE tasks SET status = 'archived' WHERE title = 'c archived'");
  task("grandchild", {{"parent_task_id", first}});
  exec("UPDATE tasks SET status = 'in_progress' WHERE title = 'grandchild'");
  // By their positions in their own day lists.
  EXPECT_EQ(titles(h.ok("list_task_children", {{"parentId", p}})),
            (std::vector<std::string>{"c done 1", "c done 2", "c archived", "c todo"}));
  Json counts = h.ok("count_children");
  // The rows are put in a set as text, because their order is not part of the check.
  std::set<std::string> got;
  for (const auto& c : counts) got.insert(dump_json(c));
  EXPECT_EQ(got, (std::set<std::string>{dump_json(Json::array({p, 4, 2})), dump_json(Json::array({first, 1, 0}))}));
  // A task without sub-tasks answers an empty list, while an unknown id is an error.
  EXPECT_EQ(h.ok("list_task_children", {{"parentId", lonely}}), Json::array());
  EXPECT_EQ(h.err("list_task_children", {{"parentId", "nope"}}), kNotFound);
  // The deletion takes the tree below P, so no parent is left to count; Q never had sub-tasks.
  h.ok("delete_task", {{"id", p}});
  EXPECT_EQ(h.ok("count_children"), Json::array());
}

// --- search ---

TEST_F(TaskCommands, SearchMatchesEveryWordAsAPrefixAndGroupsByStatus) {
  task("Buy milk");
  task("buying oat milk");
  task("milk");
  // Matched through its notes: the title holds neither word.
  task("Shopping", {{"notes", "buy milk later"}});
  task("Buy milk archived");
  task("Buy milk skipped");
  task("Pinned buy milk");
  exec("UPDATE tasks SET status = 'in_progress' WHERE title = 'buying oat milk'");
  exec("UPDATE tasks SET status = 'done' WHERE title = 'Shopping'");
  exec("UPDATE tasks SET status = 'archived' WHERE title = 'Buy milk archived'");
  exec("UPDATE tasks SET status = 'skipped' WHERE title = 'Buy milk skipped'");
  exec("UPDATE tasks SET pinned = 1 WHERE title = 'Pinned buy milk'");
  // White space around and between the words is ignored, and buy also finds buying. The task
  // titled just milk lacks one word and is left out, as is the archived one: seven tasks, five
  // found.
  Json found = h.ok("search_tasks", {{"query", "  buy \t milk "}});
  auto got = titles(found);
  ASSERT_EQ(got.size(), 5u);
  EXPECT_EQ(got[0], "buying oat milk");
  // The two to-do tasks may come in either order here; what is fixed is the order of the groups:
  // in progress, to do, done, skipped.
  EXPECT_EQ((std::set<std::string>{got[1], got[2]}), (std::set<std::string>{"Buy milk", "Pinned buy milk"}));
  EXPECT_EQ(got[3], "Shopping");
  EXPECT_EQ(got[4], "Buy milk skipped");
  EXPECT_EQ(titles(h.ok("search_tasks", {{"query", "\"oat milk\""}})), std::vector<std::string>{"buying oat milk"});
  // A quote inside a word does not split it in two, so this does not find the task with oat milk.
  EXPECT_EQ(titles(h.ok("search_tasks", {{"query", "oat\"milk"}})), std::vector<std::string>{});
  // A query left without words once white space and quotes are set aside finds nothing, rather
  // than everything or an error.
  for (const char* nothing : {"", "   ", " \t\n\u00A0\u3000", "\"\" \""})
    EXPECT_EQ(h.ok("search_tasks", {{"query", nothing}}), Json::array()) << nothing;
}

// In each status group a task named by the words comes first, and one whose title holds them
// before one whose notes mention them often; the groups still come first.
TEST_F(TaskCommands, SearchPutsTheTaskTitledWithTheWordsFirstInItsGroup) {
  std::string often;
  // Twelve mentions in the notes of each of thirty tasks would carry them to the top if the number
  // of mentions decided.
  for (int i = 0; i < 12; ++i) often += "budget review, the budget review; ";
  for (int i = 0; i < 30; ++i) task("Call " + std::to_string(i), {{"notes", often}});
  task("Prepare the budget review slides", {{"notes", "slides"}});
  task("Budget review");
  // Matches in its notes alone, but being in progress puts it ahead of the better titles.
  std::string started = task_id("Sort receipts", {{"notes", "for the budget review"}});
  exec("UPDATE tasks SET status = 'in_progress' WHERE id = '" + started + "'");
  auto got = titles(h.ok("search_tasks", {{"query", "Budget  REVIEW"}}));
  ASSERT_EQ(got.size(), 33u);
  EXPECT_EQ((std::vector<std::string>{got[0], got[1], got[2]}),
            (std::vector<std::string>{"Sort receipts", "Budget review", "Prepare the budget review slides"}));
  // The limit is applied after the ordering across groups, so the started task still takes the
  // first of the two places.
  EXPECT_EQ(titles(h.ok("search_tasks", {{"query", "budget review"}, {"limit", 2}})),
            (std::vector<std::string>{"Sort receipts", "Budget review"}));
}

TEST_F(TaskCommands, SearchTakesOrdinaryPunctuationAsText) {
  task("follow-up with Sam");
  task("don't forget the c++ talk");
  task("notes e.g. this");
  task("OR gate design");
  task("title:milk and (x");
  // Many of these mean something in the query language of the full-text index, such as OR, NEAR, *
  // or a column name with a colon. Each must be answered without an error, whether or not it finds
  // anything.
  for (const char* q : {"follow-up", "don't", "c++", "e.g.", "OR", "AND", "NOT", "title:milk", "(x", "*", "x)",
                        "#tag", "a/b", "50%", "@home", "^x", "x NEAR y", "-x", "+x", "'", "{a}", "NEAR(a b)"}) {
    // call() hands back the whole envelope, so a failing query can be reported with its error.
    Json env = h.call("search_tasks", {{"query", q}});
    EXPECT_TRUE(env.contains("ok")) << q << ": " << env;
  }
  // Here the result counts as well: OR is looked up as a word, and title:milk finds the title that
  // holds that text.
  struct Case {
    const char* query;
    std::vector<std::string> titles;
  } cases[] = {
      {"follow-up", {"follow-up with Sam"}},
      {"don't", {"don't forget the c++ talk"}},
      {"c++ talk", {"don't forget the c++ talk"}},
      {"e.g.", {"notes e.g. this"}},
      {"OR", {"OR gate design"}},
      {"title:milk", {"title:milk and (x"}},
  };
  for (const auto& c : cases) EXPECT_EQ(titles(h.ok("search_tasks", {{"query", c.query}})), c.titles) << c.query;
}

TEST_F(TaskCommands, SearchLimit) {
  for (int i = 0; i < 55; ++i) task("bulk " + std::to_string(i));
  // Without a limit, or with null, 50 of the 55 come back. A limit of 0 gives none and -1 gives
  // all of them.
  EXPECT_EQ(h.ok("search_tasks", {{"query", "bulk"}}).size(), 50u);
  EXPECT_EQ(h.ok("search_tasks", {{"query", "bulk"}, {"limit", nullptr}}).size(), 50u);
  EXPECT_EQ(h.ok("search_tasks", {{"query", "bulk"}, {"limit", 2}}).size(), 2u);
  EXPECT_EQ(h.ok("search_tasks", {{"query", "bulk"}, {"limit", 0}}).size(), 0u);
  EXPECT_EQ(h.ok("search_tasks", {{"query", "bulk"}, {"limit", -1}}).size(), 55u);
}

// Only the status groups that reach the limit are ranked; the answer must still be what ranking
// every match in one query gives (a task titled with the very words first in its group, a title's
// words weighing above the notes'), ties in rank broken by the row, at every limit.
TEST_F(TaskCommands, SearchAnswersWhatRankingEveryMatchGives) {
  const char* statuses[] = {"todo", "done", "in_progress", "archived", "skipped", "todo", "done"};
  const char* words[] = {"plan", "plan plan", "plan the trip", "a longer plan for the week ahead", "trip"};
  // 140 tasks spread over five wordings and eleven numbers, so a title comes back after 55 tasks
  // and there are equal titles to tell apart. Every third task also has notes.
  for (int i = 0; i < 140; ++i) {
    Json extra = Json::object();
    if (i % 3 == 0) extra["notes"] = std::string(words[(i / 3) % 5]) + " notes";
    std::string id = task_id(std::string(words[i % 5]) + " " + std::to_string(i % 11), extra);
    exec("UPDATE tasks SET status = '" + std::string(statuses[(i * 5 + i / 7) % 7]) + "' WHERE id = '" + id + "'");
  }
  auto ids = [](const Json& list) {
    std::vector<std::string> out;
    for (const auto& t : list) out.push_back(t["id"].get<std::string>());
    return out;
  };
  for (const char* query : {"plan", "trip", "pla tri", "week", "notes", "plan 3", "PLAN 3", "trip 7", "nothing"}) {
    std::string match = fts_match_text(query);
    // -1 means no limit, here as in SQLite's LIMIT; 200 is more than the 140 tasks, so it must
    // give the same answer.
    for (std::int64_t limit : {-1, 0, 1, 2, 3, 5, 8, 13, 21, 34, 50, 200}) {
      // The reference ranks in a single query. The title comparison is 0 for a task titled exactly
      // like the query, so it sorts first; bm25 gives smaller values to better matches and weighs
      // a title's words ten times the notes'; rowid settles what is left. Changing the search
      // order means changing this query as well.
      auto expected = db_fetch_text_column(
          h.app().db,
          Stmt("SELECT t.id FROM tasks_fts f JOIN tasks t ON t.rowid = f.rowid\n"
               "WHERE tasks_fts MATCH ?1 AND t.status != 'archived'\n"
               "ORDER BY CASE t.status WHEN 'in_progress' THEN 0 WHEN 'todo' THEN 1 WHEN 'done' THEN 2 ELSE 3 END,\n"
               "lower(t.title) != lower(?3), bm25(tasks_fts, 0.0, 10.0, 1.0), f.rowid LIMIT ?2")
              .text(match)
              .integer(limit)
              .text(query));
      ASSERT_TRUE(expected.ok()) << expected.error().to_string();
      Json found = h.ok("search_tasks", {{"query", query}, {"limit", limit}});
      EXPECT_EQ(ids(found), expected.value()) << query << " limit " << limit;
      // The found row is a complete task, equal to what the ordinary list gives for its id.
      if (!found.empty()) EXPECT_EQ(found[0], h.ok("list_tasks", {{"filter", {{"id", found[0]["id"]}}}})[0]) << query;
    }
  }
}

// --- pin and duplicate ---

TEST_F(TaskCommands, PinningRewritesOnlyThePin) {
  Json t = task("t", {{"notes", "n"}, {"scheduled_for_date", "2026-01-01"}});
  Json pinned = h.ok("pin_task", {{"id", t["id"]}, {"pinned", true}});
  Json unpinned = h.ok("pin_task", {{"id", t["id"]}, {"pinned", false}});
  // Comparing with the created object, pin changed, shows that no other member moves; unpinning
  // must bring back the object as it was.
  Json expected = t;
  expected["pinned"] = 1;
  EXPECT_EQ(pinned, expected);
  EXPECT_EQ(unpinned, t);
  auto events = h.events().events();
  // The first of the three events is the creation, which is not cleared here.
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[1].name, "task:updated");
  EXPECT_EQ(events[1].json(), pinned);
  EXPECT_EQ(events[2].json(), unpinned);
  h.events().clear();
  EXPECT_EQ(h.err("pin_task", {{"id", "nope"}, {"pinned", true}}), kNotFound);
  EXPECT_EQ(h.err("duplicate_task", {{"id", "nope"}}), kNotFound);
  EXPECT_TRUE(h.events().events().empty());
}

TEST_F(TaskCommands, DuplicateCopiesTheTaskAsANewToDo) {
  std::string parent = task_id("parent");
  // The rule is needed because an unknown recurring_rule_id is refused; writing it in SQL fixes
  // its id.
  exec("INSERT INTO recurring_rules (id, project_id, title_template, freq, next_spawn_date, created_at) VALUES "
       "('rule', '" + project + "', 't', 'daily', '2026-01-01', 'x')");
  // These take 0 and 1 on 5 January, so t gets 2 and its copy 3.
  for (const char* t : {"a", "b"}) task(t, {{"scheduled_for_date", "2026-01-05"}});
  Json source = task("t", {{"notes", "n"},
                           {"estimated_minutes", 25},
                           {"priority", 1},
                           {"deadline_at", "2026-01-09"},
                           {"scheduled_for_date", "2026-01-05"},
                           {"recurring_rule_id", "rule"},
                           {"parent_task_id", parent}});
  // Gives the source a history of work, so that the members the copy resets differ from the
  // source's.
  exec("UPDATE tasks SET status = 'in_progress', actual_seconds = 300, started_at = 'S', pinned = 1 "
       "WHERE title = 't'");
  // The minute tells the copy's created_at, 03:05:05, from the source's 03:04:05.
  h.clock().advance(std::chrono::seconds(60));
  h.events().clear();
  Json copy = h.ok("duplicate_task", {{"id", source["id"]}});
  EXPECT_NE(copy["id"], source["id"]);
  EXPECT_EQ(copy["title"], "t (copy)");
  for (const char* same : {"project_id", "notes", "estimated_minutes", "priority", "deadline_at",
                           "scheduled_for_date", "parent_task_id"})
    EXPECT_EQ(copy[same], source[same]) << same;
  EXPECT_EQ(copy["status"], "todo");
  EXPECT_EQ(copy["actual_seconds"], 0);
  EXPECT_TRUE(copy["started_at"].is_null());
  EXPECT_TRUE(copy["completed_at"].is_null());
  // The copy belongs to no rule even though its source does.
  EXPECT_TRUE(copy["recurring_rule_id"].is_null());
  EXPECT_EQ(copy["pinned"], 0);
  EXPECT_EQ(copy["position"], 3);  // after the largest position of the day
  EXPECT_EQ(copy["created_at"], "2025-01-02T03:05:05+00:00");
  auto events = h.events().events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name, "task:created");
  EXPECT_EQ(events[0].json(), copy);
  // The suffix is added again although the title already ends in one.
  EXPECT_EQ(h.ok("duplicate_task", {{"id", copy["id"]}})["title"], "t (copy) (copy)");
  // The backlog holds the parent at 0, u at 1, and then the parent's copy at 2; the tasks of 5
  // January do not count in it.
  EXPECT_EQ(task("u")["position"], 1);
  EXPECT_EQ(h.ok("duplicate_task", {{"id", parent}})["position"], 2);  // end of the backlog
}

// --- stale tasks ---

TEST_F(TaskCommands, StaleTasksAreTodaysOldOpenTopLevelTasks) {
  using namespace std::chrono;
  auto now = h.clock().now();
  // Taken before the clock is moved, since today() reads the same clock.
  std::string day = today();
  // Makes a task as if `offset` ago by setting the clock back before creating it. The day is today
  // unless extra names one; a null given there stays null, because contains() is true for it.
  auto at = [&](auto offset, const std::string& title, Json extra = Json::object()) {
    h.clock().set(now - offset);
    if (!extra.contains("scheduled_for_date")) extra["scheduled_for_date"] = day;
    return task_id(title, extra);
  };
  // One minute past three days is old enough; the task at two days and 23 hours below just misses
  // the threshold.
  std::string old = at(days(3) + minutes(1), "old");
  // Created by the later call but stamped a minute earlier, so it comes first only if the list
  // goes by age and not by insertion.
  at(days(3) + minutes(2), "older");
  at(days(4), "old done");
  at(days(4), "old skipped");
  at(days(4), "old child", {{"parent_task_id", old}});
  at(days(4), "old other day", {{"scheduled_for_date", "2020-01-01"}});
  at(days(4), "old unscheduled", {{"scheduled_for_date", nullptr}});
  at(days(2) + hours(23), "recent");
  at(seconds(1), "just before");
  exec("UPDATE tasks SET status = 'done' WHERE title = 'old done'");
  exec("UPDATE tasks SET status = 'skipped' WHERE title = 'old skipped'");
  exec("UPDATE tasks SET status = 'in_progress' WHERE title = 'older'");
  // Back to the present, or the ages would be counted from the last offset.
  h.clock().set(now);
  std::vector<std::string> three_days{"older", "old"}, all{"older", "old", "recent", "just before"};
  // Without a threshold three days apply. Zero and negative values let in all four of today's open
  // top-level tasks, and ten days lets in none.
  struct Case {
    Json args;
    std::vector<std::string> titles;
  } cases[] = {
      {Json::object(), three_days},
      {{{"daysThreshold", nullptr}}, three_days},
      {{{"daysThreshold", 3}}, three_days},
      {{{"daysThreshold", 0}}, all},
      {{{"daysThreshold", -5}}, all},
      {{{"daysThreshold", 10}}, {}},
      // Thresholds far beyond any date clamp instead of overflowing.
      {{{"daysThreshold", INT64_MAX}}, {}},
      {{{"daysThreshold", 106751991168}}, {}},
      {{{"daysThreshold", 1000000000000000}}, {}},
      {{{"daysThreshold", INT64_MIN}}, all},
      {{{"daysThreshold", -1000000000000000}}, all},
  };
  for (const auto& c : cases) EXPECT_EQ(titles(h.ok("list_stale_tasks", c.args)), c.titles) << c.args;
}

// --- templates ---

TEST_F(TaskCommands, SeedingFillsTheProjectForToday) {
  // Has place 0 today, so the seeded tasks must go on at 1 to 4.
  task("existing", {{"scheduled_for_date", today()}});
  h.events().clear();
  EXPECT_TRUE(h.ok("seed_project_from_template", {{"projectId", project}, {"templateKey", "software"}}).is_null());
  auto events = h.events().events();
  // Four tasks and a note give two events, one for each kind, and neither says what was made.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].name, "task:created");
  EXPECT_EQ(events[0].payload, "null");
  EXPECT_EQ(events[1].name, "note:created");
  EXPECT_EQ(events[1].payload, "null");
  Json list = h.ok("list_tasks", {{"filter", {{"date", "today"}}}});
  ASSERT_EQ(list.size(), 5u);
  // Title, estimated minutes and priority; the numbers are kept as text so that one array can hold
  // them.
  const char* expected[][3] = {{"Set up repo + CI", "30", "2"},
                               {"Draft README", "30", "3"},
                               {"Define MVP scope", "60", "1"},
                               {"First demo to stakeholders", "45", "3"}};
  for (int i = 0; i < 4; ++i) {
    // list[0] is the task that was there before.
    const Json& t = list[i + 1];
    EXPECT_EQ(t["title"], expected[i][0]);
    EXPECT_EQ(t["estimated_minutes"], std::stoi(expected[i][1]));
    EXPECT_EQ(t["priority"], std::stoi(expected[i][2]));
    EXPECT_EQ(t["position"], i + 1);
    EXPECT_EQ(t["project_id"], project);
    EXPECT_EQ(t["status"], "todo");
    for (const char* none : {"notes", "deadline_at", "recurring_rule_id", "parent_task_id"})
      EXPECT_TRUE(t[none].is_null()) << none;
  }
  auto note = db_fetch_optional_row(h.app().db, Stmt("SELECT * FROM notes"));
  ASSERT_TRUE(note.ok() && note.value());
  EXPECT_EQ(note.value()->text("project_id"), project);
  EXPECT_EQ(note.value()->text("title"), "Project brief");
  EXPECT_EQ(note.value()->text("content"),
            "# Project brief\n\n## Problem\n\n## Goal / MVP\n\n## Tech stack\n\n## Risks\n\n## Milestones\n- [ ] "
            "Alpha\n- [ ] Beta\n- [ ] Ship\n");
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM note_tags"), 0);
}

TEST_F(TaskCommands, EachTemplateAndUnknownKeys) {
  // The content is checked by its length in bytes, so editing a template's note means updating its
  // number here.
  struct Case {
    const char* key;
    std::int64_t tasks;
    const char* note_title;
    std::size_t content_length;
  } cases[] = {{"software", 4, "Project brief", 117},
               {"client", 4, "Client engagement brief", 113},
               {"personal", 3, "Personal goal", 111},
               {"habits", 0, "Habits charter", 115}};
  for (const auto& c : cases) {
    exec("DELETE FROM tasks");
    exec("DELETE FROM notes");
    h.events().clear();
    h.ok("seed_project_from_template", {{"projectId", project}, {"templateKey", c.key}});
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM tasks"), c.tasks) << c.key;
    auto note = db_fetch_optional_row(h.app().db, Stmt("SELECT * FROM notes"));
    ASSERT_TRUE(note.ok() && note.value());
    EXPECT_EQ(note.value()->text("title"), c.note_title);
    EXPECT_EQ(note.value()->text("content").size(), c.content_length);
    // Both events are sent even for habits, which stores a note and no task.
    EXPECT_EQ(h.events().names(), (std::vector<std::string>{"task:created", "note:created"}));
  }
  exec("DELETE FROM tasks");
  exec("DELETE FROM notes");
  h.events().clear();
  // Keys match exactly, letter case and spaces included. These others answer like a success but
  // store and announce nothing.
  for (const char* key : {"Software", " software", "software ", "", "other"})
    EXPECT_TRUE(h.ok("seed_project_from_template", {{"projectId", project}, {"templateKey", key}}).is_null());
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM tasks") + scalar("SELECT COUNT(*) FROM notes"), 0);
  EXPECT_TRUE(h.events().events().empty());
}

TEST_F(TaskCommands, SeedingAnUnknownProjectFailsWithoutATrace) {
  EXPECT_EQ(h.err("seed_project_from_template", {{"projectId", "nope"}, {"templateKey", "client"}}), kNotFound);
  // Neither the tasks nor the note may be left when the project is missing.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM tasks") + scalar("SELECT COUNT(*) FROM notes"), 0);
  EXPECT_TRUE(h.events().events().empty());
  // Seeding twice stores everything twice; an archived project is seeded like any other.
  h.ok("update_project", {{"id", project}, {"patch", {{"archived", true}}}});
  // Three tasks and a note per seeding, so two rounds leave six and two.
  for (int i = 0; i < 2; ++i) h.ok("seed_project_from_template", {{"projectId", project}, {"templateKey", "personal"}});
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM tasks"), 6);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM notes"), 2);
}

}  // namespace
}  // namespace quillo::testing
