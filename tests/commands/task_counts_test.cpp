/*
 * Checks the ways a task list is cut down for reading: the first few tasks of each project, counts
 * per project, pages by offset and limit, and a single task by id. The tests make rows through the
 * commands, then set status, position or pin directly in SQL where an exact tie or state is
 * wanted. The paging tests take the whole list_tasks answer as their reference, while the
 * per-project test states its order outright. A call to task_id() makes a new task each time; it
 * does not look one up.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

#include <fmt/format.h>

#include "commands/task_fixture.hpp"

namespace quillo::testing {
namespace {

// The start screen's questions: the first pending tasks of every project and how many each has.
TEST_F(TaskCommands, PendingTasksComeAFewPerProjectAndAreCountedInFull) {
  std::string home = h.ok("create_project", {{"input", {{"name", "Home"}}}})["id"].get<std::string>();
  for (const char* t : {"w0", "w1", "w2", "w3"}) task(t);
  task("w-done");
  // Work ends up with w0 to w3 and w6 pending, five in all: w4 and w-done are done, w5 is
  // archived, and w-sub is a sub-task, which is not counted.
  h.ok("complete_task", {{"id", task_id("w4")}});
  h.ok("update_task", {{"id", task_id("w5")}, {"patch", {{"status", "archived"}}}});
  std::string parent = task_id("w6");
  task("w-sub", {{"parent_task_id", parent}});
  exec("UPDATE tasks SET status = 'done' WHERE title = 'w-done'");
  exec("UPDATE tasks SET status = 'in_progress' WHERE title = 'w2'");
  h.ok("create_task", {{"input", {{"project_id", home}, {"title", "h0"}, {"scheduled_for_date", "2026-03-01"}}}});
  h.ok("create_task", {{"input", {{"project_id", home}, {"title", "h1"}}}});
  // Moved to position 5, w0 falls behind w1 and w2, so a limit of two leaves it out although it
  // was made first.
  exec("UPDATE tasks SET position = 5 WHERE title = 'w0'");

  Json few = h.ok("list_tasks", {{"filter", {{"pending", true}, {"limit_per_project", 2}}}});
  std::vector<std::string> got = titles(few);
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::string>{"h0", "h1", "w1", "w2"}));

  Json counts = h.ok("count_tasks_by_project", {{"filter", {{"pending", true}}}});
  Json want = Json::array();
  // The map sorts by project id, the order the counts are expected in; the ids are generated, so
  // that order cannot be written down here.
  for (auto& [id, n] : std::map<std::string, int>{{project, 5}, {home, 2}}) want.push_back(Json::array({id, n}));
  EXPECT_EQ(counts, want);
  // Each status's rows come project by project: a project met again under the next is counted on.
  exec("UPDATE tasks SET status = 'in_progress' WHERE title = 'h1'");
  // h0 is still to do and h1 now in progress, one row in each status, which must add up to the
  // single pair [home, 2].
  EXPECT_EQ(h.ok("count_tasks_by_project", {{"filter", {{"pending", true}}}}), want);

  // Without the new members the lists are as before.
  EXPECT_EQ(h.ok("list_tasks", {{"filter", Json::object()}}).size(), 9u);
  EXPECT_EQ(h.ok("count_tasks_by_project", {{"filter", {{"project_id", home}}}}), Json::array({Json::array({home, 2})}));
  // An id no project has gives an empty answer, neither a zero count nor an error.
  EXPECT_EQ(h.ok("count_tasks_by_project", {{"filter", {{"project_id", "none"}}}}), Json::array());
}

// A project's first few are the ones its column shows on top: by position, and where positions
// tie (tasks of different days) pinned first, then by day with the undated last, then as made.
TEST_F(TaskCommands, PerProjectFirstTasksBreakPositionTiesInListOrder) {
  task("undated-early");
  task("late-day", {{"scheduled_for_date", "2026-03-09"}});
  task("early-day", {{"scheduled_for_date", "2026-03-02"}});
  task("pinned");
  task("undated-late");
  task("first");
  h.ok("pin_task", {{"id", task_id("pinned-late")}, {"pinned", true}});
  // With one shared position the later rules decide: of the two pinned tasks the earlier made
  // comes first, then 2 March, 9 March, and the two undated ones as made.
  exec("UPDATE tasks SET position = 1");
  exec("UPDATE tasks SET position = 0 WHERE title = 'first'");
  exec("UPDATE tasks SET pinned = 1 WHERE title = 'pinned'");

  const std::vector<std::string> order{"first", "pinned", "pinned-late", "early-day", "late-day", "undated-early", "undated-late"};
  // The answers are compared sorted, but the limit grows by one each time, so each step shows
  // which task is let in next and the order is settled all the same.
  for (std::size_t n = 1; n <= order.size(); ++n) {
    std::vector<std::string> got = titles(h.ok("list_tasks", {{"filter", {{"pending", true}, {"limit_per_project", n}}}}));
    std::vector<std::string> want(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(n));
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want) << n;
  }
}

// A long list read page by page: the pages together are the whole list in its order, each task
// once, even where days and positions tie.
TEST_F(TaskCommands, ListPagesTogetherAreTheWholeListInOrder) {
  for (int i = 0; i < 7; ++i) task("t" + std::to_string(i), {{"scheduled_for_date", i % 2 ? "2026-03-02" : "2026-03-01"}});
  task("undated");
  task("pinned-one");
  h.ok("pin_task", {{"id", task_id("pinned-two")}, {"pinned", true}});
  // Three tasks of 1 March now tie at position 0, so the pages need a further rule to keep them
  // apart.
  exec("UPDATE tasks SET position = 0 WHERE title IN ('t0', 't2', 't4')");
  h.ok("complete_task", {{"id", task_id("done-one", {{"scheduled_for_date", "2026-03-01"}})}});
  const Json filter = {{"pending", true}};

  std::vector<std::string> paged;
  // Ten rows in threes give pages of 3, 3, 3 and 1; the short page ends the loop. A total
  // divisible by three would end it with an empty page.
  for (int offset = 0;; offset += 3) {
    Json page = h.ok("list_tasks_page", {{"filter", filter}, {"offset", offset}, {"limit", 3}});
    ASSERT_LE(page.size(), 3u);
    for (auto& t : titles(page)) paged.push_back(t);
    if (page.size() < 3) break;
  }
  EXPECT_EQ(paged, titles(h.ok("list_tasks", {{"filter", filter}})));
  EXPECT_EQ(paged.size(), 10u);
  EXPECT_EQ(paged.front(), "pinned-two");
  EXPECT_TRUE(h.ok("list_tasks_page", {{"filter", filter}, {"offset", 50}, {"limit", 3}}).empty());
  // Without an offset the page is the list's start.
  EXPECT_EQ(titles(h.ok("list_tasks_page", {{"filter", filter}, {"limit", 2}})), (std::vector<std::string>{paged[0], paged[1]}));

  const auto bad = [](const char* key, const char* reason) {
    return fmt::format("invalid args `{}` for command `list_tasks_page`: {}", key, reason);
  };
  EXPECT_EQ(h.err("list_tasks_page", {{"filter", filter}, {"limit", 0}}), bad("limit", "limit must be 1 to 5000"));
  EXPECT_EQ(h.err("list_tasks_page", {{"filter", filter}, {"limit", 5001}}), bad("limit", "limit must be 1 to 5000"));
  EXPECT_EQ(h.err("list_tasks_page", {{"filter", filter}, {"offset", -1}, {"limit", 3}}),
            bad("offset", "offset must not be negative"));
  // A filter is checked as the whole list's is.
  EXPECT_EQ(h.err("list_tasks_page", {{"filter", {{"date", "2024-13-01"}}}, {"limit", 3}}),
            h.err("list_tasks", {{"filter", {{"date", "2024-13-01"}}}}));
}

// A later page after a change is the changed list's rows at that offset, as if read afresh,
// whichever list was paged before and whatever changed.
TEST_F(TaskCommands, ListPageAfterAChangeIsTheChangedListsPage) {
  for (int i = 0; i < 12; ++i) task("t" + std::to_string(i), {{"scheduled_for_date", i % 3 ? "2026-03-02" : "2026-03-01"}});
  const Json pending = {{"pending", true}};
  const Json todo = {{"status", "todo"}};
  const auto page = [&](const Json& filter, int offset) {
    return titles(h.ok("list_tasks_page", {{"filter", filter}, {"offset", offset}, {"limit", 4}}));
  };
  const auto afresh = [&](const Json& filter, int offset) {
    auto all = titles(h.ok("list_tasks", {{"filter", filter}}));
    // min() keeps the erase inside the list when the offset lies past its end.
    all.erase(all.begin(), all.begin() + std::min<std::size_t>(offset, all.size()));
    if (all.size() > 4) all.resize(4);
    return all;
  };
  // Where task_id is used, the change makes its own task first and then acts on it, so a title may
  // stand in the list twice.
  const std::vector<std::pair<const char*, std::function<void()>>> changes = {
      {"a task pinned", [&] { h.ok("pin_task", {{"id", task_id("t10")}, {"pinned", true}}); }},
      {"a task done", [&] { h.ok("complete_task", {{"id", task_id("t1")}}); }},
      {"a task deleted", [&] { h.ok("delete_task", {{"id", task_id("t4")}}); }},
      {"a task added", [&] { task("new", {{"scheduled_for_date", "2026-03-01"}}); }},
      {"a task started", [&] { h.ok("update_task", {{"id", task_id("t2")}, {"patch", {{"status", "in_progress"}}}}); }},
  };
  for (const auto& [what, change] : changes) {
    SCOPED_TRACE(what);
    // Both lists are paged before the change, the pending one last. Afterwards it is read first,
    // so one list is asked for again directly and the other with a different list in between.
    ASSERT_EQ(page(todo, 4), afresh(todo, 4));
    ASSERT_EQ(page(pending, 4), afresh(pending, 4));
    change();
    EXPECT_EQ(page(pending, 4), afresh(pending, 4));
    EXPECT_EQ(page(pending, 8), afresh(pending, 8));
    EXPECT_EQ(page(todo, 4), afresh(todo, 4));
  }
}

TEST_F(TaskCommands, OneTaskIsListedByIdAtAnyDepth) {
  std::string parent = task_id("parent");
  std::string child = task_id("child", {{"parent_task_id", parent}});
  EXPECT_EQ(titles(h.ok("list_tasks", {{"filter", {{"id", child}}}})), std::vector<std::string>{"child"});
  EXPECT_EQ(titles(h.ok("list_tasks", {{"filter", {{"id", parent}}}})), std::vector<std::string>{"parent"});
  // The id does not override the other filter members: the parent still has to match, and an
  // archived task stays hidden until asked for.
  EXPECT_EQ(h.ok("list_tasks", {{"filter", {{"id", child}, {"parent_task_id", "other"}}}}), Json::array());
  h.ok("update_task", {{"id", child}, {"patch", {{"status", "archived"}}}});
  EXPECT_EQ(h.ok("list_tasks", {{"filter", {{"id", child}}}}), Json::array());
  EXPECT_EQ(titles(h.ok("list_tasks", {{"filter", {{"id", child}, {"include_archived", true}}}})),
            std::vector<std::string>{"child"});
}

TEST_F(TaskCommands, PerProjectLimitMustBePositive) {
  for (int bad : {0, -3}) {
    Json err = h.err("list_tasks", {{"filter", {{"limit_per_project", bad}}}});
    // Refused arguments come as a plain string, not as an object with a kind; get() would throw on
    // an object.
    ASSERT_TRUE(err.is_string()) << err;
    EXPECT_TRUE(err.get<std::string>().starts_with("invalid args `filter`")) << err;
    EXPECT_NE(err.get<std::string>().find("limit_per_project"), std::string::npos) << err;
  }
}

}  // namespace
}  // namespace quillo::testing
