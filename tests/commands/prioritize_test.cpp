/*
 * These tests cover ai_prioritize_today, which sends today's open tasks to a model and returns a
 * checked plan, and apply_prioritization, which writes a list of items to the tasks. A fake model
 * gives prepared answers and keeps the requests, so both the text sent and the reading of the
 * reply can be examined. The proposal stores nothing, while applying stores the whole list or none
 * of it. Each test sets the model's answer before calling the command, then reads priority and
 * position back through list_tasks.
 */
#include <gtest/gtest.h>

#include <set>

#include "ai/assistants.hpp"
#include "commands/task_fixture.hpp"
#include "db/settings.hpp"
#include "fakes/fake_model.hpp"

namespace quillo {
namespace {

using testing::FakeModel;

// The model is held by pointer so that it can be built after the base fixture's SetUp, from the
// harness's app.
struct DayPlan : testing::TaskCommands {
  std::unique_ptr<FakeModel> model;
  void SetUp() override {
    TaskCommands::SetUp();
    model = std::make_unique<FakeModel>(h.app());
  }
  // The two arrays of the user text sent with request `i`.
  std::pair<Json, Json> sent(std::size_t i) {
    const std::string text = model->user(i);
    const std::string label = "\n\nTODAY'S TASKS:\n";
    EXPECT_EQ(text.rfind("PROJECTS:\n", 0), 0u) << text;
    auto at = text.find(label);
    // EXPECT is used because the ASSERT macros return void, which does not compile in a function
    // that returns a value.
    EXPECT_NE(at, std::string::npos) << text;
    // "PROJECTS:\n" is 10 characters long, so the first array starts at 10 and runs for at - 10
    // characters, up to the label. The second array is everything after the label, and any extra
    // text there would make the parse fail.
    return {Json::parse(text.substr(10, at - 10)), Json::parse(text.substr(at + label.size()))};
  }
  // Reads through the command rather than SQL, so it sees what a caller would see.
  std::pair<std::int64_t, std::int64_t> prio_pos(const std::string& id) {
    Json t = h.ok("list_tasks", {{"filter", {{"id", id}}}})[0];
    return {t["priority"], t["position"]};
  }
};

TEST_F(DayPlan, AnEmptyDayIsAnsweredWithoutTheModel) {
  // With no provider set up, an answer can come only if the empty day is noticed before the
  // provider is needed.
  model->unconfigure();
  task_id("Tomorrow", {{"scheduled_for_date", "2099-01-01"}});
  EXPECT_EQ(h.ok("ai_prioritize_today"),
            Json::parse(R"({"items":[],"summary":"No open tasks scheduled for today."})"));
  EXPECT_EQ(model->calls(), 0);
}

TEST_F(DayPlan, SendsTodaysOpenTasksAndTheirProjectsAsData) {
  std::string other = h.ok("create_project", {{"input", {{"name", "Home"}, {"description", "House"}, {"keywords", "diy"}}}})["id"];
  // At 150 characters the notes are longer than the 140 that are sent. The spaces put around them
  // below show that trimming comes before cutting.
  std::string notes(150, 'n');
  std::string a = task_id("Write report", {{"scheduled_for_date", "today"}, {"priority", 2}, {"estimated_minutes", 45},
                                           {"notes", "  " + notes + "  "}});
  std::string b = task_id("Fix sink", {{"scheduled_for_date", "today"}, {"priority", 1},
                                       {"deadline_at", "2025-01-02T17:00:00+00:00"}});
  // Moving this task gives the day two projects, so the project list has more than one entry to
  // get right.
  h.ok("update_task", {{"id", b}, {"patch", {{"project_id", other}}}});
  std::string sub = task_id("Outline", {{"scheduled_for_date", "today"}, {"parent_task_id", a}});
  std::string started = task_id("Started", {{"scheduled_for_date", "today"}, {"priority", 4}});
  // A task in progress still counts as open and must be sent.
  h.ok("update_task", {{"id", started}, {"patch", {{"status", "in_progress"}}}});
  std::string done = task_id("Done", {{"scheduled_for_date", "today"}});
  h.ok("complete_task", {{"id", done}});
  // A task dated earlier and one with no date both stay out of the plan, as does the completed
  // one. The exact title list below would show any of them.
  task_id("Yesterday", {{"scheduled_for_date", "2024-12-01"}});
  task_id("Backlog");

  model->answer(R"({"items":[],"summary":"ok"})");
  h.ok("ai_prioritize_today");
  ASSERT_EQ(model->calls(), 1);
  EXPECT_EQ(model->system(0), ai::prompts::prioritize_today);
  auto [projects, tasks] = sent(0);
  // A set, because the order of the projects is not part of what is checked.
  std::set<std::string> project_names;
  for (const auto& p : projects) project_names.insert(p["name"]);
  EXPECT_EQ(project_names, (std::set<std::string>{"Work", "Home"}));
  for (const auto& p : projects)
    if (p["name"] == "Home") EXPECT_EQ(dump_json(p), R"({"id":")" + other + R"(","name":"Home","description":"House","keywords":"diy"})");

  std::vector<std::string> order;
  for (const auto& t : tasks) order.push_back(t["title"]);
  // The order follows priority: 1 for "Fix sink", 2 for "Write report", the default 3 for
  // "Outline" and 4 for "Started".
  EXPECT_EQ(order, (std::vector<std::string>{"Fix sink", "Write report", "Outline", "Started"}));
  // Comparing the dumped text fixes the order of the members too, and shows that missing values
  // are sent as null instead of being left out.
  EXPECT_EQ(dump_json(tasks[0]), R"({"id":")" + b + R"(","title":"Fix sink","project_id":")" + other +
                                     R"(","project_name":"Home","priority":1,"estimated_minutes":null,)"
                                     R"("deadline_at":"2025-01-02T17:00:00+00:00","notes_excerpt":null})");
  // 140 characters and then an ellipsis. Had the cut come before the trim, the two leading spaces
  // would have used up part of the 140.
  EXPECT_EQ(tasks[1]["notes_excerpt"], std::string(140, 'n') + "\u2026");
  EXPECT_EQ(tasks[1]["estimated_minutes"], 45);
  (void)sub;
}

TEST_F(DayPlan, TheAnswerIsReadStrictlyAndCheckedAgainstTodaysTasks) {
  std::string a = task_id("A", {{"scheduled_for_date", "today"}});
  std::string b = task_id("B", {{"scheduled_for_date", "today"}});
  std::string yesterday = task_id("Old", {{"scheduled_for_date", "2024-12-01"}});
  // The answer mixes what is tolerated with what is dropped: a code fence, an unknown member, an
  // id that does not exist, a task from another day, and one task listed twice.
  model->answer("```json\n{\"items\":[{\"task_id\":\"" + b + "\",\"priority\":9,\"position\":1,\"time_slot\":\"09:00-09:30\"," +
                "\"reason\":\"First.\",\"extra\":1},{\"task_id\":\"ghost\",\"priority\":1,\"position\":2}," +
                "{\"task_id\":\"" + yesterday + "\",\"priority\":1,\"position\":3}," +
                "{\"task_id\":\"" + a + "\",\"priority\":0,\"position\":7},{\"task_id\":\"" + a +
                "\",\"priority\":2,\"position\":7}]}\n```");
  Json plan = h.ok("ai_prioritize_today");
  // The items for "ghost" and the older task are gone, and both items for A remain, in the order
  // given. Priorities 9 and 0 both come back as 3, so this is not clamping, which would turn 9
  // into 4. Absent time_slot, reason and summary become null.
  EXPECT_EQ(dump_json(plan), R"({"items":[{"task_id":")" + b +
                                 R"(","priority":3,"position":1,"time_slot":"09:00-09:30","reason":"First."},)"
                                 R"({"task_id":")" + a + R"(","priority":3,"position":7,"time_slot":null,"reason":null},)"
                                 R"({"task_id":")" + a + R"(","priority":2,"position":7,"time_slot":null,"reason":null}],)"
                                 R"("summary":null})");
  // Nothing is written by the proposal.
  EXPECT_EQ(prio_pos(b).first, 3);
}

TEST_F(DayPlan, AnAnswerThatIsNotThePlanFailsWithTheRawAnswer) {
  task_id("A", {{"scheduled_for_date", "today"}});
  // Each answer breaks one rule: prose before the JSON, no items, a priority sent as a string, a
  // repeated key, and text after the object. The first shows that an object inside prose is not
  // searched for.
  const std::string answers[] = {"Sure! Here is your plan: {}", R"({"summary":"no items"})",
                                 R"({"items":[{"task_id":"x","priority":"1","position":1}]})",
                                 R"({"items":[],"items":[]})", R"({"items":[]} trailing)"};
  for (const auto& answer : answers) {
    model->answer(answer);
    Json err = h.err("ai_prioritize_today");
    EXPECT_EQ(err["kind"], "ai") << answer;
    const std::string message = err["message"];
    EXPECT_EQ(message.rfind("ai error: parse prioritization JSON: ", 0), 0u) << message;
    // The whole answer is quoted at the end of the message, so a failed reading can be traced to
    // what the model said.
    EXPECT_TRUE(message.ends_with(" - raw: " + answer)) << message;
  }
}

TEST_F(DayPlan, WithTasksButNoProviderTheProvidersErrorComesBack) {
  task_id("A", {{"scheduled_for_date", "today"}});
  // Unlike on an empty day, there is a task to send, so the missing key now surfaces as an error.
  model->unconfigure();
  EXPECT_EQ(h.err("ai_prioritize_today"), Json::parse(R"({"kind":"ai","message":"ai error: ai error: no Gemini API key"})"));
  model->answer("x");
  ASSERT_TRUE(settings_set(h.app().db, "ai.provider", "custom").ok());
  // A request that fails, here with status 503, is reported under the same kind as a missing key.
  model->fail_next(503);
  EXPECT_EQ(h.err("ai_prioritize_today")["kind"], "ai");
}

TEST_F(DayPlan, ApplyWritesEveryItemInOneTransaction) {
  std::string a = task_id("A", {{"scheduled_for_date", "today"}});
  std::string b = task_id("B", {{"scheduled_for_date", "today"}});
  // Creating the tasks may have left events behind. Clearing them makes the last check speak for
  // apply_prioritization alone.
  h.events().clear();
  // The list holds a full item, an unknown id, an explicit null slot, and a second item for B. The
  // unknown id is passed over without an error.
  Json items = Json::array({{{"task_id", a}, {"priority", 4}, {"position", 0}, {"time_slot", "09:00-10:00"}, {"reason", "r"}},
                            {{"task_id", "ghost"}, {"priority", 1}, {"position", 1}},
                            {{"task_id", b}, {"priority", 1}, {"position", 1}, {"time_slot", nullptr}},
                            {{"task_id", b}, {"priority", 2}, {"position", 5}}});
  EXPECT_TRUE(h.ok("apply_prioritization", {{"items", items}}).is_null());
  EXPECT_EQ(prio_pos(a), std::make_pair(std::int64_t{4}, std::int64_t{0}));
  // Items are applied in order and the last one for a task wins: B is given (1, 1) and then (2,
  // 5).
  EXPECT_EQ(prio_pos(b), std::make_pair(std::int64_t{2}, std::int64_t{5}));
  EXPECT_TRUE(h.ok("apply_prioritization", {{"items", Json::array()}}).is_null());
  EXPECT_TRUE(h.events().events().empty());
}

TEST_F(DayPlan, AFailingItemUndoesTheWholePlan) {
  std::vector<std::string> ids;
  for (const char* t : {"1", "2", "3", "4", "5"}) ids.push_back(task_id(t, {{"scheduled_for_date", "today"}}));
  auto before = prio_pos(ids[0]);
  // The trigger makes the database itself refuse position 999, so the failure comes in the middle
  // of the writes and not from a check made beforehand.
  exec("CREATE TRIGGER refuse_999 BEFORE UPDATE OF position ON tasks WHEN NEW.position = 999 "
       "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  // The positions are 100, 101, 999, 103 and 104, so two items come before the refused one.
  Json items = Json::array();
  for (std::size_t i = 0; i < ids.size(); ++i)
    items.push_back({{"task_id", ids[i]}, {"priority", 1}, {"position", i == 2 ? 999 : 100 + static_cast<int>(i)}});
  Json err = h.err("apply_prioritization", {{"items", items}});
  EXPECT_EQ(err["kind"], "db");
  // The first two tasks must be back at their old values, although their items precede the
  // failure. Without the rollback the second would have priority 1 instead of 3.
  EXPECT_EQ(prio_pos(ids[0]), before);
  EXPECT_EQ(prio_pos(ids[1]).first, 3);
}

TEST_F(DayPlan, ApplyRefusesABadPlanBeforeWritingAnything) {
  std::string a = task_id("A", {{"scheduled_for_date", "today"}});
  auto before = prio_pos(a);
  // One item without a position, one with a string priority, and one good item followed by an item
  // without a priority. The last shows that the whole list is decoded before the first write.
  const Json plans[] = {
      Json::array({{{"task_id", a}, {"priority", 1}}}),
      Json::array({{{"task_id", a}, {"priority", "1"}, {"position", 1}}}),
      Json::array({{{"task_id", a}, {"priority", 1}, {"position", 1}}, {{"task_id", a}, {"position", 2}}}),
  };
  for (const auto& items : plans) {
    Json err = h.err("apply_prioritization", {{"items", items}});
    // Arguments that do not decode are answered with a plain string, while errors raised by the
    // command itself are objects with kind and message.
    ASSERT_TRUE(err.is_string()) << err;
    EXPECT_EQ(err.get<std::string>().rfind("invalid args `items` for command `apply_prioritization`: ", 0), 0u) << err;
  }
  // A priority the app cannot show is refused too, and the first item is not written either.
  Json err = h.err("apply_prioritization",
                   {{"items", Json::array({{{"task_id", a}, {"priority", 2}, {"position", 9}},
                                           {{"task_id", a}, {"priority", 7}, {"position", 0}}})}});
  // Applying is stricter than proposing: a priority out of range is refused here, where the
  // proposal turned 9 into 3.
  EXPECT_EQ(err, Json::parse(R"({"kind":"bad_input","message":"bad input: priority must be 1 to 4, got 7"})"));
  EXPECT_EQ(prio_pos(a), before);
}

}  // namespace
}  // namespace quillo
