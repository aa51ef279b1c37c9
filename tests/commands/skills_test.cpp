/*
 * Tests the skill commands from storing a skill to running it against a fake model. A skill's
 * prompt and the user's text go to the model and the reply comes back, all three unchanged, and
 * none of them may show up in the log. Changes to the stored skills are followed through the lists
 * and through the skill:changed events. The expected positions build on the skills a new database
 * is seeded with, so a change to that seed shifts the numbers here.
 */
#include <gtest/gtest.h>

#include "command_harness.hpp"
#include "fakes/fake_model.hpp"
#include "log/log.hpp"
#include "model/ids.hpp"

namespace quillo {
namespace {

using testing::CommandHarness;
using testing::FakeModel;

struct Skills : ::testing::Test {
  CommandHarness h;
  Json create(Json input) { return h.ok("create_skill", {{"input", std::move(input)}}); }
  // Keeps the order of the command's answer, so front() and back() on the result test the sorting
  // as well.
  std::vector<std::string> names(const char* command) {
    std::vector<std::string> out;
    for (const auto& s : h.ok(command)) out.push_back(s["name"]);
    return out;
  }
  // Counts the announcements since the events were last cleared and checks that each carries null:
  // a listener learns that something changed, not what.
  int changed_events() {
    int n = 0;
    for (const auto& e : h.events().events()) {
      if (e.name == "skill:changed") {
        EXPECT_EQ(e.payload, "null");
        ++n;
      }
    }
    return n;
  }
};

TEST_F(Skills, ANewDatabaseListsTheSeededSkillsAndAppendsNewOnes) {
  Json all = h.ok("list_skills");
  ASSERT_EQ(all.size(), 21u);
  EXPECT_EQ(all[0]["id"], "00000000-0000-7000-8000-000000000001");
  // 21 skills end at position 25, so the seeded positions have gaps. A new skill follows the
  // highest position and gets 26, not 21.
  EXPECT_EQ(all[20]["position"], 25);
  EXPECT_EQ(h.ok("list_popover_skills").size(), 2u);

  Json s = create({{"name", "Tweet"}, {"system_prompt", "Shorten to a tweet."}});
  // Comparing the text fixes the field order, the default icon and in_popover as the number 0
  // instead of false.
  EXPECT_EQ(dump_json(s), R"({"id":")" + s["id"].get<std::string>() +
                              R"(","name":"Tweet","icon":"✨","system_prompt":"Shorten to a tweet.","in_popover":0,)"
                              R"("position":26,"created_at":")" +
                              format_rfc3339(h.clock().now()) + "\"}");
  EXPECT_EQ(names("list_skills").back(), "Tweet");
  EXPECT_EQ(changed_events(), 1);
}

TEST_F(Skills, CreateTakesIconAndPopoverAndIgnoresPosition) {
  // in_popover goes in as a boolean and comes out as 1, and the position asked for is dropped in
  // favour of the next free one at the end.
  Json pinned = create({{"name", "P"}, {"system_prompt", "p"}, {"icon", "Brain"}, {"in_popover", true}, {"position", -3}});
  EXPECT_EQ(pinned["icon"], "Brain");
  EXPECT_EQ(pinned["in_popover"], 1);
  EXPECT_EQ(pinned["position"], 26);
  // An empty icon is a value and is kept; only null, like a missing icon, takes the default.
  EXPECT_EQ(create({{"name", "E"}, {"system_prompt", "e"}, {"icon", ""}})["icon"], "");
  EXPECT_EQ(create({{"name", "N"}, {"system_prompt", "n"}, {"icon", nullptr}})["icon"], "\u2728");
  EXPECT_EQ(names("list_popover_skills").back(), "P");
}

TEST_F(Skills, BadInputIsRefusedBeforeAnythingIsStored) {
  // A number where a boolean is needed, a missing prompt, a number as the name, and no input at
  // all.
  const Json bad[] = {
      {{"input", {{"name", "x"}, {"system_prompt", "y"}, {"in_popover", 1}}}},
      {{"input", {{"name", "x"}}}},
      {{"input", {{"name", 3}, {"system_prompt", "y"}}}},
      Json::object(),
  };
  for (const auto& args : bad) {
    Json err = h.err("create_skill", args);
    ASSERT_TRUE(err.is_string()) << err;
    // rfind from position 0 can match only at the start, so this is a prefix test; the rest of the
    // message differs from case to case.
    EXPECT_EQ(err.get<std::string>().rfind("invalid args `input` for command `create_skill`: ", 0), 0u) << err;
  }
  Json err = h.err("update_skill", Json::object());
  EXPECT_EQ(err, "invalid args `id` for command `update_skill`: command update_skill missing required key id");
  EXPECT_TRUE(h.err("update_skill", {{"id", "x"}, {"patch", {{"position", "1"}}}}).is_string());
  EXPECT_EQ(h.ok("list_skills").size(), 21u);
  EXPECT_EQ(changed_events(), 0);
}

TEST_F(Skills, UpdateChangesOnlyWhatThePatchHolds) {
  Json s = create({{"name", "A"}, {"system_prompt", "a"}, {"in_popover", true}});
  h.events().clear();
  Json same = h.ok("update_skill", {{"id", s["id"]}, {"patch", Json::object()}});
  EXPECT_EQ(same, s);
  // A null in the patch means the same as leaving the field out, so the name stays.
  Json kept = h.ok("update_skill", {{"id", s["id"]}, {"patch", {{"name", nullptr}, {"icon", "Code"}}}});
  EXPECT_EQ(kept["name"], "A");
  EXPECT_EQ(kept["icon"], "Code");
  // Unlike creation, an update takes the position as given, even a negative one, which moves the
  // skill ahead of the seeded ones.
  Json moved = h.ok("update_skill", {{"id", s["id"]}, {"patch", {{"position", -5}, {"in_popover", false}}}});
  EXPECT_EQ(moved["position"], -5);
  EXPECT_EQ(names("list_skills").front(), "A");
  auto pinned = names("list_popover_skills");
  EXPECT_EQ(std::count(pinned.begin(), pinned.end(), "A"), 0);
  EXPECT_EQ(h.ok("list_skills")[1]["position"], 0);  // nobody else moved
  // Each of the three updates announced itself, the one with the empty patch included. The failed
  // update further down adds none.
  EXPECT_EQ(changed_events(), 3);

  Json err = h.err("update_skill", {{"id", "missing"}, {"patch", {{"name", "x"}}}});
  EXPECT_EQ(err, Json::parse(R"({"kind":"not_found","message":"not found"})"));
  EXPECT_EQ(changed_events(), 3);
}

TEST_F(Skills, DeleteLeavesAGapAndAlwaysAnnounces) {
  Json a = create({{"name", "A"}, {"system_prompt", "a"}});
  create({{"name", "B"}, {"system_prompt", "b"}});
  h.events().clear();
  EXPECT_TRUE(h.ok("delete_skill", {{"id", a["id"]}}).is_null());
  // Deleting an unknown id succeeds and is announced all the same, so a repeated delete does no
  // harm.
  EXPECT_TRUE(h.ok("delete_skill", {{"id", "missing"}}).is_null());
  EXPECT_EQ(changed_events(), 2);
  EXPECT_EQ(h.ok("list_skills").back()["position"], 27);
  // A had 26 and B keeps 27, so C follows with 28 and the gap is not filled.
  EXPECT_EQ(create({{"name", "C"}, {"system_prompt", "c"}})["position"], 28);
}

TEST_F(Skills, RunSendsThePromptAndTheTextAsTheyAreAndAnswersTheReplyUnchanged) {
  FakeModel model(h.app());
  Json s = create({{"name", "Fence"}, {"system_prompt", "  Format as code.\n"}});
  model.answer("```\ncode\n```\n");
  EXPECT_EQ(h.ok("run_skill", {{"id", s["id"]}, {"text", " some text "}}), "```\ncode\n```\n");
  EXPECT_EQ(model.system(0), "  Format as code.\n");
  EXPECT_EQ(model.user(0), " some text ");
  // A reply without text is a failure with its reason, never an empty answer.
  model.answer("");
  EXPECT_EQ(h.err("run_skill", {{"id", s["id"]}, {"text", ""}}),
            (Json{{"kind", "ai"}, {"message", "ai error: OpenAI answered with no text"}}));
  // The index is the number of the call, counted from 0. The empty user text was sent to the
  // model, so the failure came from the reply and not from the input.
  EXPECT_EQ(model.user(1), "");
  EXPECT_EQ(model.calls(), 2);
}

TEST_F(Skills, RunLooksForTheSkillBeforeTheProviderAndPassesFailuresOn) {
  FakeModel model(h.app());
  model.unconfigure();  // a provider that needs a key nobody stored
  // Both the skill and the key are missing here, and the answer names the skill, which shows the
  // order of the two checks.
  EXPECT_EQ(h.err("run_skill", {{"id", "missing"}, {"text", "x"}})["kind"], "not_found");
  Json s = h.ok("list_skills")[0];
  EXPECT_EQ(h.err("run_skill", {{"id", s["id"]}, {"text", "x"}}),
            Json::parse(R"({"kind":"ai","message":"ai error: ai error: no Gemini API key"})"));
  EXPECT_EQ(model.calls(), 0);
  EXPECT_EQ(h.err("run_skill", {{"text", "x"}}),
            "invalid args `id` for command `run_skill`: command run_skill missing required key id");
}

TEST_F(Skills, RunTextsNeverReachTheLog) {
  FakeModel model(h.app());
  // Capturing at trace level, and before the run, takes in the most detailed log lines as well.
  log::Capture capture("trace");
  model.answer("secret-answer-words");
  Json s = h.ok("list_skills")[0];
  h.ok("run_skill", {{"id", s["id"]}, {"text", "private-user-words"}});
  EXPECT_EQ(capture.text().find("private-user-words"), std::string::npos);
  EXPECT_EQ(capture.text().find("secret-answer-words"), std::string::npos);
  EXPECT_EQ(capture.text().find(s["system_prompt"].get<std::string>()), std::string::npos);
}

}  // namespace
}  // namespace quillo
