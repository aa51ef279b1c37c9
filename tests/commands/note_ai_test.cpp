/*
 * Runs `ai_summarize_note` and `ai_extract_action_items` against a loopback HTTP server and checks
 * both the prompt that is sent and what is made of the reply. A test sets `reply` and `status`
 * first, then calls the command; sent() afterwards reads the prompt back from the last request.
 * Failures of the model must come out as errors, while action items that cannot be read come out
 * as an empty list.
 */
#include <gtest/gtest.h>

#include "ai/config.hpp"
#include "command_harness.hpp"
#include "db/settings.hpp"
#include "fakes/credential_store.hpp"
#include "fakes/http_fake.hpp"

namespace quillo::testing {
namespace {

// The configured model is an OpenAI-compatible service on a loopback fake answering `reply`.
class NoteAi : public ::testing::Test {
protected:
  NoteAi() {
    h.app().manage<platform::CredentialStore>(std::make_shared<FakeCredentialStore>());
    ai::Endpoints e;
    e.openai_base = server.url("/v1");
    h.app().manage(std::make_shared<ai::Endpoints>(e));
    // The handler reads `reply` and `status` when a request arrives, so a test can change them
    // between calls without registering it again.
    server.on("/v1/chat/completions", [this](const httplib::Request&, httplib::Response& res) {
      FakeHttpServer::json(res, status, Json{{"choices", {{{"message", {{"content", reply}}}}}}}.dump());
    });
    EXPECT_TRUE(settings_set(h.app().db, "ai.provider", "custom").ok());
    note = h.ok("create_note", {{"input", {{"title", "Trip"}, {"content", " Book flights\n"}}}})["id"];
  }
  // The system and user texts of the last request.
  std::pair<std::string, std::string> sent() {
    auto body = Json::parse(server.last().body);
    return {body["messages"][0]["content"], body["messages"][1]["content"]};
  }
  Json actions(const std::string& model_reply) {
    reply = model_reply;
    return h.ok("ai_extract_action_items", {{"noteId", note}});
  }

  // Declared before the harness and so destroyed after it: the app does not outlive the server its
  // endpoints point to.
  FakeHttpServer server;
  CommandHarness h;
  std::string reply = "ok";
  int status = 200;
  std::string note;
};

TEST_F(NoteAi, SummaryIsTheRepliesTextUnchanged) {
  reply = "\n - one\n - two  \n";
  EXPECT_EQ(h.ok("ai_summarize_note", {{"noteId", note}}), reply);
  auto [system, user] = sent();
  EXPECT_EQ(system, "You are a concise note summarizer. Output 3-6 bullet points covering the key points. No preamble.");
  EXPECT_EQ(system.size(), 97u);
  // The note's leading space and trailing newline go into the prompt as they were stored.
  EXPECT_EQ(user, "Title: Trip\n\nContent:\n Book flights\n");
  std::string empty = h.ok("create_note", {{"input", Json::object()}})["id"];
  reply = "";  // a reply without text is a failure, never an empty summary
  EXPECT_EQ(h.err("ai_summarize_note", {{"noteId", empty}})["message"], "ai error: OpenAI answered with no text");
  EXPECT_EQ(sent().second, "Title: \n\nContent:\n");
}

TEST_F(NoteAi, ActionItemsAreReadStrictlyOrNotAtAll) {
  EXPECT_EQ(actions("[]"), Json::array());
  EXPECT_EQ(sent().first.size(), 234u);
  EXPECT_TRUE(sent().first.starts_with("Extract action items from this note. Respond ONLY with a JSON array"));
  // A reply wrapped in a lower-case json fence is unwrapped first; the upper-case fence below is
  // not accepted.
  EXPECT_EQ(actions("```json\n[{\"title\":\"Book flights\",\"priority\":2,\"estimated_minutes\":30}]\n```"),
            Json::parse(R"([{"title":"Book flights","priority":2,"estimated_minutes":30}])"));
  // Values are checked for type but not for range: priority 9 and -5 minutes pass. Unknown keys
  // are dropped and absent numbers become null.
  EXPECT_EQ(actions(" [{\"title\":\"\",\"priority\":9,\"estimated_minutes\":-5,\"extra\":1},{\"title\":\"b\"}] "),
            Json::parse(R"([{"title":"","priority":9,"estimated_minutes":-5},
                            {"title":"b","priority":null,"estimated_minutes":null}])"));
  // One bad item spoils the whole reply: in the last case the first item is fine, yet nothing is
  // returned. Text around the array, a repeated key and a number too large for an integer are
  // refused as well.
  for (const char* unreadable :
       {"```JSON\n[]\n```", "Here you go: []", "[] Done.", "{}", "[{\"priority\":1}]", "[{\"title\":\"a\",\"priority\":2.5}]",
        "[{\"title\":\"a\",\"priority\":\"2\"}]", "[{\"title\":\"a\",\"priority\":99999999999999999999}]",
        "[{\"title\":\"a\",\"title\":\"b\"}]", "[{\"title\":\"ok\"},{\"title\":1}]"})
    EXPECT_EQ(actions(unreadable), Json::array()) << unreadable;
  reply = "";
  EXPECT_EQ(h.err("ai_extract_action_items", {{"noteId", note}})["message"], "ai error: OpenAI answered with no text");
}

TEST_F(NoteAi, TheNoteIsLookedForBeforeTheModel) {
  EXPECT_EQ(h.err("ai_summarize_note", {{"noteId", "nope"}}), Json({{"kind", "not_found"}, {"message", "not found"}}));
  EXPECT_EQ(h.err("ai_extract_action_items", {{"noteId", "nope"}})["kind"], "not_found");
  // No request has arrived, which shows that an unknown note ends the command before the model is
  // asked.
  EXPECT_TRUE(server.requests().empty());
  status = 500;
  reply = "down";
  EXPECT_EQ(h.err("ai_extract_action_items", {{"noteId", note}})["kind"], "ai");
  ASSERT_TRUE(settings_set(h.app().db, "ai.provider", "gemini").ok());  // and no Gemini key
  EXPECT_EQ(h.err("ai_summarize_note", {{"noteId", note}}),
            Json::parse(R"({"kind":"ai","message":"ai error: ai error: no Gemini API key"})"));
  // An absent argument gives a plain string, not an object with kind and message.
  EXPECT_TRUE(h.err("ai_summarize_note", Json::object()).is_string());
}

}  // namespace
}  // namespace quillo::testing
