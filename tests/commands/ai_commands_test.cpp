/*
 * Runs the AI commands through the dispatcher against a loopback HTTP server that stands in for
 * the model services. A test sets the reply text, the HTTP status and whether the answer is cut,
 * calls a command by name, then compares both what the page receives and what the server was sent.
 * Provider and model come from settings rows and keys from a fake store, so switching provider
 * takes only a settings write. The last test leaves the server aside and checks which thread pool
 * each run mode uses.
 */
#include <gtest/gtest.h>

#include "ai/config.hpp"
#include "ai/oneshot.hpp"
#include "command_harness.hpp"
#include "db/settings.hpp"
#include "fakes/credential_store.hpp"
#include "fakes/http_fake.hpp"
#include "ipc/table.hpp"
#include "log/log.hpp"
#include "runtime/runtime.hpp"

namespace quillo {
namespace {

using testing::CommandHarness;
using testing::FakeCredentialStore;
using testing::FakeHttpServer;

// Every provider's endpoint on one loopback fake whose model answers `reply`.
class AiCommands : public ::testing::Test {
protected:
  // The handlers capture this and read reply, status and cut when a request arrives, so a test may
  // change them between calls without registering anything again.
  AiCommands() : store(std::make_shared<FakeCredentialStore>()) {
    h.app().manage<platform::CredentialStore>(store);
    ai::Endpoints e;
    e.gemini_models = server.url("/v1beta/models");
    e.anthropic_messages = server.url("/v1/messages");
    e.openai_base = server.url("/v1");
    e.ollama_base = server.url();
    h.app().manage(std::make_shared<ai::Endpoints>(e));
    // With `cut` each answer ends with its service's own word for a stop at the token limit.
    server.on("/v1/chat/completions", [this](const httplib::Request&, httplib::Response& res) {
      ai::SortedJson choice{{"message", {{"content", reply}}}};
      if (cut) choice["finish_reason"] = "length";
      FakeHttpServer::json(res, status, ai::SortedJson{{"choices", {choice}}}.dump());
    });
    // The path contains the model's name, so this handler is reached only while an empty ai.model
    // resolves to this Gemini model.
    server.on("/v1beta/models/gemini-3.1-flash-lite:generateContent", [this](const httplib::Request&, httplib::Response& res) {
      // Brace depth decides the JSON shape: {{"text", reply}} is an object, and one more pair of
      // braces turns it into an array holding that object, which is what parts has to be.
      ai::SortedJson candidate{{"content", {{"parts", {{{"text", reply}}}}}}};
      if (cut) candidate["finishReason"] = "MAX_TOKENS";
      FakeHttpServer::json(res, status, ai::SortedJson{{"candidates", {candidate}}}.dump());
    });
    server.on("/v1/messages", [this](const httplib::Request&, httplib::Response& res) {
      ai::SortedJson answer{{"content", {{{"type", "text"}, {"text", reply}}}}};
      if (cut) answer["stop_reason"] = "max_tokens";
      FakeHttpServer::json(res, status, answer.dump());
    });
    server.on("/api/chat", [this](const httplib::Request&, httplib::Response& res) {
      ai::SortedJson answer{{"message", {{"content", reply}}}};
      if (cut) answer["done_reason"] = "length";
      FakeHttpServer::json(res, status, answer.dump());
    });
    // The custom provider answers without a stored key and sends the message list that sent()
    // reads, so tests that stay with it need no key.
    use("custom");
    // Each provider's own default model.
    EXPECT_TRUE(settings_set(h.app().db, "ai.model", "").ok());
  }
  // ASSERT_TRUE returns from this helper only; after a failed write the calling test runs on with
  // the previous provider.
  void use(const char* provider) { ASSERT_TRUE(settings_set(h.app().db, "ai.provider", provider).ok()); }
  // The system and user texts of the last OpenAI-style request.
  std::pair<std::string, std::string> sent() {
    // Needs a request to have reached the server already, and one with the system text at index 0
    // and the user text at index 1.
    auto body = Json::parse(server.last().body);
    return {body["messages"][0]["content"], body["messages"][1]["content"]};
  }

  FakeHttpServer server;
  CommandHarness h;
  std::shared_ptr<FakeCredentialStore> store;
  std::string reply = "ok";
  int status = 200;
  bool cut = false;
};

TEST_F(AiCommands, WhyStuckSendsTheCoachTheTaskAndAnswersTheReplyUnchanged) {
  // The comparison further down uses the same constant and would pass after any edit to the
  // prompt; the byte count is what makes a change of its length show.
  EXPECT_EQ(std::string(ai::prompts::why_stuck).size(), 238u);
  Json project = h.ok("list_projects", {{"includeArchived", false}})[0];
  Json task = h.ok("create_task", {{"input", {{"project_id", project["id"]}, {"title", "Write report"},
                                              {"estimated_minutes", 45}, {"priority", 2}, {"notes", "Need the figures"}}}});
  Json bare = h.ok("create_task", {{"input", {{"project_id", project["id"]}, {"title", "Call Bo"}, {"priority", 1}}}});
  // The outer blanks and the final newline must survive, unlike in the commands that tidy the
  // model's reply.
  reply = "  - Split it\n- Snooze it  \n";
  EXPECT_EQ(h.ok("ai_why_stuck", {{"taskId", task["id"]}}), reply);
  auto [system, user] = sent();
  EXPECT_EQ(system, ai::prompts::why_stuck);
  EXPECT_EQ(user, "Task: Write report\nEstimate: 45 min\nPriority: P2\nCreated: " + task["created_at"].get<std::string>() +
                      "\nNotes: Need the figures");
  // A task without estimate or notes keeps both lines: the estimate reads 0 min and Notes is
  // followed by nothing.
  h.ok("ai_why_stuck", {{"taskId", bare["id"]}});
  EXPECT_EQ(sent().second,
            "Task: Call Bo\nEstimate: 0 min\nPriority: P1\nCreated: " + bare["created_at"].get<std::string>() + "\nNotes: ");
}

TEST_F(AiCommands, WhyStuckLooksForTheTaskFirstThenTheProvider) {
  use("gemini");  // and no Gemini key
  // Both the task and the key are missing here. Getting not_found, with no request sent, shows
  // that the task is looked up before the provider is prepared.
  Json err = h.err("ai_why_stuck", {{"taskId", "no-such-task"}});
  EXPECT_EQ(err["kind"], "not_found");
  EXPECT_TRUE(server.requests().empty());
  Json project = h.ok("list_projects", {{"includeArchived", false}})[0];
  Json task = h.ok("create_task", {{"input", {{"project_id", project["id"]}, {"title", "x"}}}});
  err = h.err("ai_why_stuck", {{"taskId", task["id"]}});
  EXPECT_EQ(err, Json::parse(R"({"kind":"ai","message":"ai error: ai error: no Gemini API key"})"));
}

TEST_F(AiCommands, EachOneShotCommandAnswersInTheShapeThePageExpects) {
  struct Case {
    const char* command;
    Json args;
    const char* system;
    std::string user;  // what the model is sent
    std::string reply;
    Json answer;
  };
  // Traces the break-down case: markers and outer blanks go, the empty line gives no step, and
  // this 200-character line is dropped whole, not shortened. That leaves Book a van, Pack books,
  // Label boxes and Tell the bank, then 6, 7, 8 and 9. The list stops at eight steps, so 10 is
  // left out.
  std::string long_line(200, 'x');
  // Replies differ in how much is tidied. The extracted actions and the formatted note lose their
  // code fence, and the short title loses its quotes and blanks. The actions stay a string of
  // JSON, not a parsed array. Null notes leave the Notes line out of the user text, and a reply of
  // only newlines gives an empty list, not an error.
  const Case cases[] = {
      {"ai_whats_next", {{"context", "[t1] P1 · 30m · Work · Ship\n\nCurrent time: 09:00"}}, ai::prompts::whats_next,
       "[t1] P1 · 30m · Work · Ship\n\nCurrent time: 09:00", "t1|It is urgent.", "t1|It is urgent."},
      {"ai_weekly_digest", {{"summaryInput", "Done: 5"}}, ai::prompts::weekly_digest, "Done: 5", "## Week\nGood.",
       "## Week\nGood."},
      {"ai_extract_actions_from_text", {{"text", "call Bo"}}, ai::prompts::extract_actions, "call Bo",
       "```json\n[{\"title\":\"Call Bo\"}]\n```\n", "[{\"title\":\"Call Bo\"}]"},
      {"ai_break_down_task", {{"title", "Move house"}, {"notes", nullptr}}, ai::prompts::break_down, "Task: Move house",
       "- Book a van\n* Pack books\n\n  Label boxes  \n" + long_line + "\n--Tell the bank\n6\n7\n8\n9\n10",
       Json::array({"Book a van", "Pack books", "Label boxes", "Tell the bank", "6", "7", "8", "9"})},
      {"ai_break_down_task", {{"title", "Trip"}, {"notes", "to Oslo"}}, ai::prompts::break_down,
       "Task: Trip\nNotes: to Oslo", "\n\n", Json::array()},
      {"ai_format_note", {{"text", "t"}}, ai::prompts::format_note, "t", "```markdown\n# Title\n\n- a\n```", "# Title\n\n- a"},
      {"ai_short_title", {{"text", "long text"}}, ai::prompts::short_title, "long text", " \"Plan the team offsite\"\n",
       "Plan the team offsite"},
      {"ai_summarize_text", {{"text", "story"}}, ai::prompts::summarize, "story", "- one\n- two", "- one\n- two"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    // Set before the call, because the server reads it while the command is waiting for its
    // answer.
    reply = c.reply;
    EXPECT_EQ(h.ok(c.command, c.args), c.answer);
    auto [system, user] = sent();
    EXPECT_EQ(system, c.system);
    EXPECT_EQ(user, c.user);
  }
}

TEST_F(AiCommands, EveryProviderServesTheCommands) {
  ASSERT_TRUE(store->write("gemini_api_key", "g").ok());
  ASSERT_TRUE(store->write("anthropic_api_key", "a").ok());
  ASSERT_TRUE(store->write("openai_api_key", "o").ok());
  // Keys were written for three services only; ollama and custom must answer without one.
  reply = "Pick t1";
  for (const char* provider : {"gemini", "openai", "anthropic", "ollama", "custom"}) {
    use(provider);
    EXPECT_EQ(h.ok("ai_whats_next", {{"context", "c"}}), "Pick t1") << provider;
  }
  // One request for each of the five calls, so a provider neither retries nor asks for anything
  // else first.
  EXPECT_EQ(server.requests().size(), 5u);
}

TEST_F(AiCommands, AnAnswerCutAtTheTokenLimitIsAnErrorNeverACutTextAsComplete) {
  ASSERT_TRUE(store->write("gemini_api_key", "g").ok());
  ASSERT_TRUE(store->write("anthropic_api_key", "a").ok());
  ASSERT_TRUE(store->write("openai_api_key", "o").ok());
  cut = true;
  // The text is not empty, so the error can come only from the stop mark, not from the check for
  // an answer without text.
  reply = "- The budget was appro";
  // The second name is the one the error message uses; custom is reported as OpenAI.
  const std::pair<const char*, const char*> services[] = {
      {"gemini", "Gemini"}, {"openai", "OpenAI"}, {"anthropic", "Anthropic"}, {"ollama", "Ollama"}, {"custom", "OpenAI"}};
  for (const auto& [provider, service] : services) {
    use(provider);
    // The break-down is included because its reply is split into steps: the cut has to be noticed
    // before that, or a half-written last step would look like a real one.
    for (const auto& [command, args] : std::vector<std::pair<const char*, Json>>{
             {"ai_summarize_text", {{"text", "the minutes"}}},
             {"ai_weekly_digest", {{"summaryInput", "Done: 5"}}},
             {"ai_break_down_task", {{"title", "Move house"}, {"notes", nullptr}}}}) {
      SCOPED_TRACE(std::string(provider) + " " + command);
      EXPECT_EQ(h.err(command, args),
                (Json{{"kind", "ai"},
                      {"message", std::string("ai error: the answer was cut short: ") + service +
                                      " stopped at the model's output token limit"}}));
    }
  }
  // The same answer, whole, is the result.
  cut = false;
  // The provider is still custom from the loop's last round. With cut off, its answer carries no
  // finish_reason at all, and a missing one counts as complete.
  EXPECT_EQ(h.ok("ai_summarize_text", {{"text", "the minutes"}}), reply);
}

TEST_F(AiCommands, ModelFailuresReachThePageAsErrorRecords) {
  status = 503;
  reply = "busy";
  Json err = h.err("ai_summarize_text", {{"text", "x"}});
  EXPECT_EQ(err["kind"], "ai");
  // Only the start of the message is compared, so the text after the status line may change
  // freely.
  EXPECT_TRUE(err["message"].get<std::string>().starts_with("ai error: OpenAI HTTP 503 Service Unavailable: ")) << err;

  // A reply without text is a failure that says so, never an empty answer.
  status = 200;
  reply = "";
  EXPECT_EQ(h.err("ai_summarize_text", {{"text", "x"}}),
            (Json{{"kind", "ai"}, {"message", "ai error: OpenAI answered with no text"}}));

  // A refused connection changes the kind to net; the ai kind above was for a service that did
  // answer.
  ASSERT_TRUE(settings_set(h.app().db, "ai.base_url", "http://127.0.0.1:" + std::to_string(testing::refused_port()) + "/v1").ok());
  err = h.err("ai_summarize_text", {{"text", "x"}});
  EXPECT_EQ(err["kind"], "net");

  // A base URL that is not HTTP also ends as a net error, and its message must not repeat the
  // path.
  ASSERT_TRUE(settings_set(h.app().db, "ai.base_url", "file:///etc/passwd").ok());
  err = h.err("ai_summarize_text", {{"text", "x"}});
  EXPECT_EQ(err["kind"], "net");
  EXPECT_EQ(err["message"].get<std::string>().find("passwd"), std::string::npos);
}

TEST_F(AiCommands, ConversationTextNeverReachesTheLog) {
  // The capture has to exist before the command runs, and trace lets the most detailed lines in as
  // well.
  log::Capture capture("trace");
  reply = "secret-reply-words";
  h.ok("ai_summarize_text", {{"text", "private-user-words"}});
  EXPECT_EQ(capture.text().find("private-user-words"), std::string::npos);
  EXPECT_EQ(capture.text().find("secret-reply-words"), std::string::npos);
}

TEST_F(AiCommands, ArgumentsAreChecked) {
  // A plain string is the dispatcher's own argument error, whereas a failing command answers a
  // record with a kind. The three calls cover no arguments, one missing member and one of the
  // wrong type; none may reach the server.
  EXPECT_TRUE(h.err("ai_whats_next", Json::object()).is_string());
  EXPECT_TRUE(h.err("ai_break_down_task", {{"notes", "x"}}).is_string());
  EXPECT_TRUE(h.err("ai_short_title", {{"text", 3}}).is_string());
  EXPECT_TRUE(server.requests().empty());
}

TEST(BlockingCommands, RunOnTheBlockingPool) {
  CommandTable table;
  // Both commands share this handler and differ only in run mode, so the pair it answers, blocking
  // thread first and worker thread second, shows where the mode placed it.
  auto where = [](CallContext&, const Json&) -> Result<Json> {
    return Json::array({runtime::on_blocking_thread(), runtime::on_worker_thread()});
  };
  table.add("blocking", RunMode::Blocking, where);
  table.add("task", RunMode::Task, where);
  CommandHarness h(&table);
  EXPECT_EQ(h.ok("blocking"), Json::array({true, false}));
  EXPECT_EQ(h.ok("task"), Json::array({false, true}));
}

}  // namespace
}  // namespace quillo
