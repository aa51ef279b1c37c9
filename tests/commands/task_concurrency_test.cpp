// Calls that read and then write (a patch, a place at the end of a list) run whole in one write
// transaction: many of them at once lose nothing and never share a position.
#include <gtest/gtest.h>

#include <future>
#include <set>

#include "commands/task_fixture.hpp"
#include "ipc/dispatch.hpp"

namespace quillo::testing {
namespace {

// Sends a batch of commands through the dispatcher at once and collects the replies, so that calls
// which read a row and write it back can overlap.
class ConcurrentCalls : public TaskCommands {
protected:
  // Starts every call before waiting for any; answers the envelopes in call order.
  std::vector<Json> all_at_once(const std::vector<std::pair<std::string, Json>>& calls) {
    std::vector<std::future<std::string>> replies;
    for (const auto& [name, args] : calls) {
      // The callback shares the promise, so it lives until the reply is set, even when that is
      // after this loop has moved on.
      auto promise = std::make_shared<std::promise<std::string>>();
      replies.push_back(promise->get_future());
      EXPECT_TRUE(invoke_dispatcher(h.app(), name, args, "main",
                                    [promise](std::string env) { promise->set_value(std::move(env)); }));
    }
    std::vector<Json> out;
    // get() waits for its own reply, so out[i] answers calls[i] in whatever order the replies
    // arrive.
    for (auto& r : replies) out.push_back(Json::parse(r.get()));
    return out;
  }
};

TEST_F(ConcurrentCalls, ListEndsNeverShareAPosition) {
  std::vector<std::pair<std::string, Json>> calls;
  // Each round adds a task, a project and a view, so calls of one kind are mixed with writes of
  // the others; the tasks all go to the same day list.
  for (int i = 0; i < 24; ++i) {
    calls.push_back({"create_task", {{"input", {{"project_id", project}, {"title", "t"}, {"scheduled_for_date", "2026-01-01"}}}}});
    calls.push_back({"create_project", {{"input", {{"name", "p"}}}}});
    calls.push_back({"create_saved_view", {{"name", "v"}, {"filterJson", "{}"}}});
  }
  std::map<std::string, std::set<std::int64_t>> positions;
  for (auto& env : all_at_once(calls)) {
    ASSERT_TRUE(env.contains("ok")) << env;
    const Json& v = env["ok"];
    std::string kind = v.contains("title") ? "task" : v.contains("color") ? "project" : "view";
    // insert() reports false for a position already in the set, which is how two calls sharing a
    // place are caught.
    EXPECT_TRUE(positions[kind].insert(v["position"].get<std::int64_t>()).second) << kind << " " << v["position"];
  }
  EXPECT_EQ(positions["task"].size(), 24u);
  // 24 different places with 23 as the largest leave no gap from 0. The projects get no such
  // check, as the fixture's own project already holds a place.
  EXPECT_EQ(*positions["task"].rbegin(), 23);
  EXPECT_EQ(positions["project"].size(), 24u);
  EXPECT_EQ(positions["view"].size(), 24u);
}

TEST_F(ConcurrentCalls, PatchesOfOneTaskAllSurvive) {
  std::string id = task_id("t");
  // Each patch sets another member of the same row. A call that wrote back a whole row read before
  // its neighbour's write would undo that neighbour's member.
  const std::vector<Json> patches = {
      {{"title", "new title"}},         {{"notes", "new notes"}},       {{"estimated_minutes", 42}},
      {{"priority", 1}},                {{"status", "in_progress"}},    {{"deadline_at", "2026-02-02"}},
      {{"scheduled_for_date", "2026-03-03"}},
  };
  std::vector<std::pair<std::string, Json>> calls;
  for (const auto& p : patches) calls.push_back({"update_task", {{"id", id}, {"patch", p}}});
  calls.push_back({"pin_task", {{"id", id}, {"pinned", true}}});
  for (auto& env : all_at_once(calls)) ASSERT_TRUE(env.contains("ok")) << env;
  Json t = h.ok("list_tasks", {{"filter", Json::object()}})[0];
  for (const auto& p : patches)
    for (auto& [k, v] : p.items()) EXPECT_EQ(t[k], v) << k;
  EXPECT_EQ(t["pinned"], 1);
}

TEST_F(ConcurrentCalls, ProjectPatchesAllSurvive) {
  std::vector<std::pair<std::string, Json>> calls;
  const std::vector<Json> patches = {{{"name", "n"}},         {{"color", "#000000"}}, {{"client_name", "c"}},
                                     {{"archived", true}},    {{"position", 9}},      {{"description", "d"}},
                                     {{"keywords", "k"}}};
  for (const auto& p : patches) calls.push_back({"update_project", {{"id", project}, {"patch", p}}});
  for (auto& env : all_at_once(calls)) ASSERT_TRUE(env.contains("ok")) << env;
  // The patches archive the project, so it has to be asked for with includeArchived; it is the one
  // project, since the fixture starts by deleting the rest.
  Json p = h.ok("list_projects", {{"includeArchived", true}})[0];
  EXPECT_EQ(p, (Json{{"id", project}, {"name", "n"}, {"color", "#000000"}, {"client_name", "c"}, {"archived", 1},
                     {"position", 9}, {"created_at", "2025-01-02T03:04:05+00:00"}, {"description", "d"},
                     {"keywords", "k"}}));
}

}  // namespace
}  // namespace quillo::testing
