/*
 * Runs the Gemini provider from request body to stream events, first on JSON text alone, then
 * against a local HTTP server that answers as each test dictates. complete posts to the one-shot
 * address and returns a text or an error. chat posts to the streaming address and reports through
 * a callback, whose events EventLog keeps as short strings. A turn that succeeds ends in "done";
 * one that fails returns an error without it, so a half-shown reply is not taken for a whole one.
 * The last tests cover the thinking budget and the token limit.
 */
#include <gtest/gtest.h>

#include "ai/event_log.hpp"
#include "ai/providers/gemini.hpp"
#include "fakes/http_fake.hpp"

namespace quillo::ai::providers {
namespace {

using testing::EventLog;
using testing::FakeHttpServer;

// complete asks this address and chat the one below. Both contain "gemini-test", so they serve the
// fixture's default model and no other.
constexpr const char* kPath = "/v1beta/models/gemini-test:generateContent";
constexpr const char* kStreamPath = "/v1beta/models/gemini-test:streamGenerateContent";

TEST(GeminiBodies, AreWrittenExactlyWithKeysInOrder) {
  EXPECT_EQ(GeminiProvider::complete_body("Be brief.", "Hi").dump(),
            R"({"contents":[{"parts":[{"text":"Hi"}],"role":"user"}],"generationConfig":{"temperature":0.4},)"
            R"("systemInstruction":{"parts":[{"text":"Be brief."}]}})");
  SortedJson contents = SortedJson::parse(R"([{"role":"user","parts":[{"text":"go"}]},
    {"role":"model","parts":[{"functionCall":{"name":"f","args":{"b":1,"a":2}},"thoughtSignature":"s1"}]}])");
  SortedJson tools = SortedJson::parse(R"([{"functionDeclarations":[{"name":"f","parameters":{"type":"object"}}]}])");
  // SortedJson writes keys in order, so the args given as b, a come out as a, b and the whole body
  // can be compared as text. The flash model is what brings in the thinkingConfig block.
  EXPECT_EQ(GeminiProvider::chat_body("gemini-2.5-flash", "", contents, tools).dump(),
            R"({"contents":[{"parts":[{"text":"go"}],"role":"user"},{"parts":[{"functionCall":{"args":{"a":2,"b":1},)"
            R"("name":"f"},"thoughtSignature":"s1"}],"role":"model"}],"generationConfig":{"temperature":0.4,)"
            R"("thinkingConfig":{"thinkingBudget":0}},"systemInstruction":{"parts":[{"text":""}]},"toolConfig":)"
            R"({"functionCallingConfig":{"mode":"AUTO"}},"tools":[{"functionDeclarations":[{"name":"f","parameters":)"
            R"({"type":"object"}}]}]})");
}

TEST(GeminiAnswers, AreTurnedIntoEvents) {
  struct Case {
    const char* name;
    const char* answer;
    std::vector<std::string> events;  // without the final "done"
  };
  // The opening {"x":" takes 6 bytes and the letters 392, which makes 398; the three-byte euro
  // sign then holds bytes 399 to 401. A cut at 400 would split it, so the quote has to end after
  // 398.
  const std::string long_raw = "{\"x\":\"" + std::string(392, 'a') + "\xE2\x82\xAC\"}";
  // Calls and stop errors come out before the text, which is joined over parts and candidates into
  // one event ("par" and "tial" give "partial"); usage follows last. A call's signature is read
  // from the part around it, not from the call, and a call without args carries null.
  const Case cases[] = {
      {"text, signed call, call",
       R"({"candidates":[{"content":{"parts":[{"text":"Sure."},{"functionCall":{"name":"create_task","args":{"title":"x"}},"thoughtSignature":"sig=="},{"functionCall":{"id":"g-7","name":"pin_task","args":{"id":"1"}}}]},"finishReason":"STOP"}],"usageMetadata":{"promptTokenCount":12,"candidatesTokenCount":3}})",
       {R"(call::create_task:{"title":"x"}:sig==)", R"(call:g-7:pin_task:{"id":"1"})", "text:Sure.", "usage:12/3"}},
      {"call without args or name",
       R"({"candidates":[{"content":{"parts":[{"functionCall":{}}]}}]})", {"call:::null"}},
      {"text wins over a call in one part",
       R"({"candidates":[{"content":{"parts":[{"text":"a","functionCall":{"name":"f"}}]}}]})", {"text:a"}},
      {"a safety stop comes before the text",
       R"({"candidates":[{"content":{"parts":[{"text":"par"}]},"finishReason":"SAFETY"},{"content":{"parts":[{"text":"tial"}]},"finishReason":"MAX_TOKENS"}]})",
       {"error:Gemini stopped: SAFETY", "text:partial"}},
      {"zero usage sends none", R"({"candidates":[{"content":{"parts":[{"text":"t"}]}}],"usageMetadata":{"promptTokenCount":0,"candidatesTokenCount":0}})",
       {"text:t"}},
      {"empty object", "{}", {"error:Gemini 'gemini-test' returned no candidates. Raw response (first 400 chars): {}"}},
  };
  for (const auto& c : cases) {
    EventLog log;
    // The raw answer is passed beside the parsed one because the message for a missing candidate
    // list quotes it.
    GeminiProvider::interpret_answer(SortedJson::parse(c.answer), "gemini-test", c.answer, log.fn());
    EXPECT_EQ(log.events, c.events) << c.name;
  }
  EventLog log;
  // This JSON has no candidates, which leads to the one error event that quotes the answer.
  GeminiProvider::interpret_answer(SortedJson::parse(long_raw), "m", long_raw, log.fn());
  ASSERT_EQ(log.events.size(), 1u);
  // The quoted piece stops before the character that byte 400 falls in.
  EXPECT_TRUE(log.events[0].ends_with(": {\"x\":\"" + std::string(392, 'a'))) << log.events[0].size();
}

class GeminiFake : public ::testing::Test {
protected:
  // Points at the fake server, so nothing in these tests goes out to the real service.
  GeminiProvider provider(const std::string& model = "gemini-test") {
    return GeminiProvider("k-123", model, server.url("/v1beta/models"));
  }
  // The same plain answer on the one-shot and the streamed address.
  void answer(int status, std::string body) {
    // The handlers run after this function has returned, so they hold status and body by value.
    // Calling it again gives both addresses a new answer, as the failure test does to go from 404
    // to 503.
    for (const char* path : {kPath, kStreamPath})
      server.on(path, [status, body](const httplib::Request&, httplib::Response& res) {
        FakeHttpServer::json(res, status, body);
      });
  }
  FakeHttpServer server;
};

TEST_F(GeminiFake, CompleteSendsTheKeyInAHeaderAndReadsTheFirstText) {
  answer(200, R"({"candidates":[{"content":{"parts":[{"text":"first"},{"text":"second"}]}}]})");
  auto reply = provider().complete("sys", "user text");
  ASSERT_TRUE(reply.ok()) << reply.error().to_string();
  // A one-shot reply is the first text part alone; "second" is not appended.
  EXPECT_EQ(*reply, "first");
  auto req = server.last();
  EXPECT_EQ(req.method, "POST");
  // The target is compared whole, so the key cannot have slipped into the query; it travels in the
  // header checked next.
  EXPECT_EQ(req.target, kPath);
  EXPECT_EQ(req.header("x-goog-api-key"), "k-123");
  EXPECT_EQ(req.header("Content-Type"), "application/json");
  EXPECT_EQ(req.body, GeminiProvider::complete_body("sys", "user text").dump());
}

TEST_F(GeminiFake, ChatTurnWithAToolCall) {
  // chat asks the streaming address but here gets one plain JSON body in place of an event stream,
  // and has to make the same turn of it.
  answer(200, R"({"candidates":[{"content":{"parts":[{"functionCall":{"name":"list_tasks","args":{"filter":"today"}},"thoughtSignature":"abc"}]},"finishReason":"STOP"}]})");
  EventLog log;
  SortedJson contents = SortedJson::parse(R"([{"role":"user","parts":[{"text":"what's on today?"}]}])");
  SortedJson tools = SortedJson::parse(R"([{"functionDeclarations":[{"name":"list_tasks","parameters":{"type":"object"}}]}])");
  auto status = provider().chat("sys", contents, tools, log.fn());
  ASSERT_TRUE(status.ok()) << status.error().to_string();
  EXPECT_EQ(log.events, (std::vector<std::string>{R"(call::list_tasks:{"filter":"today"}:abc)", "done"}));
  // The fake model's name has neither a flash nor a pro kind in it, so the expected body is built
  // by chat_body with that same name instead of being spelled out.
  EXPECT_EQ(server.last().body, GeminiProvider::chat_body("gemini-test", "sys", contents, tools).dump());
}

TEST_F(GeminiFake, AStreamedTurnDeliversTextAsItArrivesAndCallsWithTheirSignature) {
  server.on(kStreamPath, [](const httplib::Request&, httplib::Response& res) {
    // The first event ends in CRLF pairs and the others in bare line feeds; both must separate
    // events. The last one holds two calls, the finish reason and the usage together.
    FakeHttpServer::sse(res, {
        "data: {\"candidates\":[{\"content\":{\"role\":\"model\",\"parts\":[{\"text\":\"Hel\"}]}}]}\r\n\r\n",
        "data: {\"candidates\":[{\"content\":{\"parts\":[{\"text\":\"lo \\u00e9\"}]}}]}\n\n",
        "data: {\"candidates\":[{\"content\":{\"parts\":[{\"functionCall\":{\"name\":\"pin_task\",\"args\":{\"id\":\"t1\"}},"
        "\"thoughtSignature\":\"s==\"},{\"functionCall\":{\"name\":\"list_tasks\",\"args\":{}}}]},"
        "\"finishReason\":\"STOP\"}],\"usageMetadata\":{\"promptTokenCount\":7,\"candidatesTokenCount\":2}}\n\n"});
  });
  EventLog log;
  auto status = provider().chat("sys", SortedJson::array(), SortedJson::array(), log.fn());
  ASSERT_TRUE(status.ok()) << status.error().to_string();
  // Each piece of text is an event of its own, unlike the joined text of a plain answer. The
  // second call had no signature, so its line ends after the args.
  EXPECT_EQ(log.events, (std::vector<std::string>{"text:Hel", "text:lo \xC3\xA9", R"(call::pin_task:{"id":"t1"}:s==)",
                                                  "call::list_tasks:{}", "usage:7/2", "done"}));
  // With alt=sse the service sends server-sent events instead of one JSON array.
  EXPECT_EQ(server.last().target, std::string(kStreamPath) + "?alt=sse");
  EXPECT_EQ(server.last().header("x-goog-api-key"), "k-123");
}

TEST_F(GeminiFake, FailuresOfEveryKind) {
  // Set on both addresses, since chat and complete have to word the refusal alike.
  answer(404, "model not found");
  EventLog log;
  auto status = provider().chat("s", SortedJson::array(), SortedJson::array(), log.fn());
  ASSERT_FALSE(status.ok());
  // The refusal of an unknown model says which setting picks another.
  const std::string text =
      "ai error: Gemini HTTP 404 Not Found: model not found (the model \"gemini-test\" is unknown to Gemini: choose "
      "another under Settings, AI provider, Model, the `ai.model` setting)";
  EXPECT_EQ(status.error().to_string(), text);
  // A refused request is told by the returned status alone, so the caller does not show the error
  // twice.
  EXPECT_TRUE(log.events.empty());
  auto reply = provider().complete("s", "u");
  ASSERT_FALSE(reply.ok());
  EXPECT_EQ(reply.error().to_string(), text);
  // Other refusals are quoted as they came.
  answer(503, "busy");
  auto busy = provider().complete("s", "u");
  ASSERT_FALSE(busy.ok());
  EXPECT_EQ(busy.error().to_string(), "ai error: Gemini HTTP 503 Service Unavailable: busy");
}

TEST_F(GeminiFake, AnEmbeddedErrorOrAnAnswerThatIsNoJson) {
  // Answers alternate: the first request gets an error inside a stream with status 200, the second
  // a body that cannot be parsed. The counter lives in the handler, hence mutable.
  server.on(kStreamPath, [n = 0](const httplib::Request&, httplib::Response& res) mutable {
    if (n++ % 2 == 0) FakeHttpServer::sse(res, {R"(data: {"error":{"code":400}})" "\n\n"});
    else FakeHttpServer::json(res, 200, "not json");
  });
  EventLog log;
  auto embedded = provider().chat("s", SortedJson::array(), SortedJson::array(), log.fn());
  ASSERT_FALSE(embedded.ok());
  // This error object has no message, so it is quoted as JSON; one that has a message is told by
  // that text alone, as in the next test.
  EXPECT_EQ(embedded.error().to_string(), R"(ai error: Gemini error: {"code":400})");
  EXPECT_TRUE(log.events.empty());  // told once, by the failure
  auto garbage = provider().chat("s", SortedJson::array(), SortedJson::array(), log.fn());
  ASSERT_FALSE(garbage.ok());
  EXPECT_TRUE(garbage.error().to_string().starts_with("ai error: Gemini response parse: ")) << garbage.error().to_string();
  EXPECT_TRUE(log.events.empty());
}

TEST_F(GeminiFake, AStreamCutBeforeTheModelFinishedOrAnErrorAfterTextFailsTheTurn) {
  const std::string text_chunk = "data: {\"candidates\":[{\"content\":{\"parts\":[{\"text\":\"Half\"}]}}]}\n\n";
  // The first stream simply ends: without a finish reason the provider cannot know that the text
  // is whole, and reports a network failure. The second breaks off with an error after text was
  // already delivered.
  std::vector<std::vector<std::string>> streams = {
      {text_chunk},
      {text_chunk, R"(data: {"error":{"code":429,"message":"Resource has been exhausted","status":"RESOURCE_EXHAUSTED"}})" "\n\n"},
  };
  std::size_t n = 0;
  // Takes the next stream for each request, so the order of streams must match that of the
  // expected texts below. A repeated request would shift them.
  server.on(kStreamPath, [&](const httplib::Request&, httplib::Response& res) { FakeHttpServer::sse(res, streams[n++]); });
  const char* expected[] = {"network: the answer was cut short: the Gemini stream ended before the model finished",
                            "ai error: Gemini error: Resource has been exhausted"};
  for (const char* text : expected) {
    EventLog log;
    auto status = provider().chat("s", SortedJson::array(), SortedJson::array(), log.fn());
    ASSERT_FALSE(status.ok()) << text;
    EXPECT_EQ(status.error().to_string(), text);
    EXPECT_EQ(log.events, (std::vector<std::string>{"text:Half"}));  // shown, but no Done: no whole answer
  }
}

// Status is 200 in each case, so the failure has to come from reading the body. A blocked prompt
// without candidates and a candidate without content give different texts.
TEST_F(GeminiFake, AnAnswerWithoutTextIsAnErrorNeverAnEmptySuccess) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({"promptFeedback":{"blockReason":"SAFETY"}})", "ai error: Gemini answered without any candidates"},
      {R"({"candidates":[]})", "ai error: Gemini answered without any candidates"},
      {R"({"candidates":[{"content":{"parts":[{"text":""}]},"finishReason":"STOP"}]})", "ai error: Gemini answered with no text"},
      {R"({"candidates":[{"finishReason":"SAFETY"}]})", "ai error: Gemini answered with no text"},
  };
  std::string body;
  // Reads body by reference: the loop changes the string and need not set the handler again.
  server.on(kPath, [&body](const httplib::Request&, httplib::Response& res) { FakeHttpServer::json(res, 200, body); });
  for (const auto& [answer, text] : cases) {
    body = answer;
    auto reply = provider().complete("s", "u");
    ASSERT_FALSE(reply.ok()) << answer;
    EXPECT_EQ(reply.error().to_string(), text) << answer;
  }
}

TEST_F(GeminiFake, ARefusedPortOrACutAnswerIsANetworkFailureWithoutEvents) {
  GeminiProvider refused("k-123", "gemini-test", "http://127.0.0.1:" + std::to_string(testing::refused_port()) + "/m");
  EventLog log;
  auto status = refused.chat("s", SortedJson::array(), SortedJson::array(), log.fn());
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().kind(), AppError::Kind::Net);
  // The failure text may reach the log or the screen, so the key must not be part of it.
  EXPECT_EQ(status.error().to_string().find("k-123"), std::string::npos);
  EXPECT_TRUE(log.events.empty());

  server.on(kPath, [](const httplib::Request&, httplib::Response& res) {
    FakeHttpServer::cut(res, R"({"candidates":[{"content")", 500);
  });
  auto cut = provider().complete("s", "u");
  ASSERT_FALSE(cut.ok());
  // Half a body counts as a failed transfer, not as JSON that cannot be parsed, which would be of
  // the Ai kind.
  EXPECT_EQ(cut.error().kind(), AppError::Kind::Net);
}

TEST_F(GeminiFake, AModelNameThatIsNoPathSegmentIsRefusedBeforeSending) {
  // The name is put into the request path, where "/" and ".." would lead to another address and
  // "?" would begin a query. Blanks and line breaks have no place there either.
  for (const char* bad : {"../../x", "gemini test", "m?key=1", "", "m/x", "m\nx"}) {
    auto reply = provider(bad).complete("s", "u");
    ASSERT_FALSE(reply.ok()) << bad;
    EXPECT_EQ(reply.error().kind(), AppError::Kind::Ai);
  }
  // Nothing was recorded, so the refusal came before a connection was used and the key was not
  // sent.
  EXPECT_TRUE(server.requests().empty());
  // Dots, dashes, digits and underscores are all fine in a name.
  EXPECT_TRUE(valid_gemini_model("gemini-3.1-flash_lite"));
}

}  // namespace
}  // namespace quillo::ai::providers

namespace quillo::ai::providers {
namespace {

using testing::EventLog;
using testing::FakeHttpServer;

// A budget of 0 turns thinking off. Pro models refuse it, so for them the whole thinkingConfig
// block must be absent, not merely hold another value. The capitals in "Gemini-2.5-Pro" must not
// turn it into a model that gets the budget.
TEST(GeminiThinking, IsTurnedOffOnlyForTheFlashModels) {
  const std::pair<const char*, bool> cases[] = {
      {"gemini-2.5-flash", true},       {"gemini-2.5-flash-lite", true}, {"gemini-3.1-flash-lite", true},
      {"gemini-3-flash-preview", true}, {"gemini-2.5-pro", false},       {"gemini-3.1-pro-preview", false},
      {"Gemini-2.5-Pro", false},
  };
  for (const auto& [model, off] : cases) {
    SortedJson body = GeminiProvider::chat_body(model, "s", SortedJson::array(), SortedJson::array());
    EXPECT_EQ(body["generationConfig"].contains("thinkingConfig"), off) << model;
    if (off) EXPECT_EQ(body["generationConfig"]["thinkingConfig"].dump(), R"({"thinkingBudget":0})") << model;
    // The temperature is sent either way; leaving out the thinking block must not take the rest of
    // generationConfig with it.
    EXPECT_EQ(body["generationConfig"]["temperature"], 0.4) << model;
  }
}

// A service that refuses a thinking budget of 0 as Google does for the models that always think.
class GeminiThinkingFake : public ::testing::Test {
protected:
  void serve(const std::string& model) {
    server.on("/v1beta/models/" + model + ":streamGenerateContent", [](const httplib::Request& req, httplib::Response& res) {
      auto body = SortedJson::parse(req.body);
      // Refuses when the field is there at all, whatever its value, so a second try passes only
      // with the field gone.
      if (body.contains(SortedJson::json_pointer("/generationConfig/thinkingConfig/thinkingBudget"))) {
        FakeHttpServer::json(res, 400,
                             R"({"error":{"code":400,"message":"Budget 0 is invalid. This model only works in thinking mode.","status":"INVALID_ARGUMENT"}})");
        return;
      }
      FakeHttpServer::sse(res, {R"(data: {"candidates":[{"content":{"role":"model","parts":[{"text":"Thought it over."}]},"finishReason":"STOP"}]})"
                                "\n\n"});
    });
  }
  // One whole chat turn through a provider made for it, so nothing can be remembered from one turn
  // to the next.
  Status turn(const std::string& model, EventLog& log) {
    return GeminiProvider("k", model, server.url("/v1beta/models"))
        .chat("s", SortedJson::parse(R"([{"role":"user","parts":[{"text":"plan my day"}]}])"), SortedJson::array(), log.fn());
  }
  FakeHttpServer server;
};

TEST_F(GeminiThinkingFake, ProModelsGetNoBudgetAndAnswerAtOnce) {
  for (const char* model : {"gemini-2.5-pro", "gemini-3.1-pro-preview"}) {
    serve(model);
    // The server keeps the requests of both rounds, so each round counts from where it began.
    std::size_t before = server.requests().size();
    EventLog log;
    auto status = turn(model, log);
    ASSERT_TRUE(status.ok()) << model << ": " << status.error().to_string();
    EXPECT_EQ(log.events, (std::vector<std::string>{"text:Thought it over.", "done"})) << model;
    // One request more, not two: the budget was left out from the start, and the answer did not
    // come by way of a refusal and a second try.
    ASSERT_EQ(server.requests().size(), before + 1) << model;
    EXPECT_FALSE(SortedJson::parse(server.last().body)["generationConfig"].contains("thinkingConfig")) << model;
  }
}

TEST_F(GeminiThinkingFake, ARefusedBudgetIsAskedOnceMoreWithoutIt) {
  // A flash model of a kind that came to think always: the first body has the budget, the second none.
  serve("gemini-9-flash");
  EventLog log;
  auto status = turn("gemini-9-flash", log);
  ASSERT_TRUE(status.ok()) << status.error().to_string();
  // The refused first try leaves no event behind; the user sees one ordinary turn.
  EXPECT_EQ(log.events, (std::vector<std::string>{"text:Thought it over.", "done"}));
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  auto first = SortedJson::parse(requests[0].body);
  auto second = SortedJson::parse(requests[1].body);
  EXPECT_EQ(first["generationConfig"]["thinkingConfig"]["thinkingBudget"], 0);
  EXPECT_FALSE(second["generationConfig"].contains("thinkingConfig"));
  // Everything else is asked the same.
  first["generationConfig"].erase("thinkingConfig");
  // With the block removed from the first body the two must be equal, so the second try loses no
  // message, tool or setting.
  EXPECT_EQ(first, second);

  // Any other refusal is told as it came, after one request.
  server.on("/v1beta/models/gemini-8-flash:streamGenerateContent", [](const httplib::Request&, httplib::Response& res) {
    // Also a 400, but about something else. The status alone must not lead to a second request,
    // which would fail the same way.
    FakeHttpServer::json(res, 400, R"({"error":{"code":400,"message":"API key not valid."}})");
  });
  EventLog refused;
  auto other = turn("gemini-8-flash", refused);
  ASSERT_FALSE(other.ok());
  EXPECT_NE(other.error().to_string().find("API key not valid."), std::string::npos);
  // Two requests from the turn before and one from this; a retry would have made it 4.
  EXPECT_EQ(server.requests().size(), 3u);
  EXPECT_TRUE(refused.events.empty());
}

// The two ways of asking treat the same stop differently. In a turn the text is already on the
// screen, so it succeeds and "done:cut" marks it as incomplete. A one-shot caller would take "-
// one\n- tw" for a finished list, so there the cut is an error.
TEST(GeminiLimit, AReplyCutAtTheTokenLimitIsMarkedInTheTurnAndRefusedAsAOneShotAnswer) {
  FakeHttpServer server;
  server.on("/v1beta/models/gemini-test:streamGenerateContent", [](const httplib::Request&, httplib::Response& res) {
    // The first event carries no finish reason and the second carries MAX_TOKENS. The stream did
    // end properly, so this is not the network failure of a broken stream.
    FakeHttpServer::sse(res, {R"(data: {"candidates":[{"content":{"role":"model","parts":[{"text":"The first "}]}}]})" "\n\n",
                              R"(data: {"candidates":[{"content":{"role":"model","parts":[{"text":"half"}]},"finishReason":"MAX_TOKENS"}]})" "\n\n"});
  });
  server.on("/v1beta/models/gemini-test:generateContent", [](const httplib::Request&, httplib::Response& res) {
    FakeHttpServer::json(res, 200, R"({"candidates":[{"content":{"parts":[{"text":"- one\n- tw"}]},"finishReason":"MAX_TOKENS"}]})");
  });
  GeminiProvider provider("k", "gemini-test", server.url("/v1beta/models"));
  EventLog log;
  ASSERT_TRUE(provider.chat("s", SortedJson::array(), SortedJson::array(), log.fn()).ok());
  EXPECT_EQ(log.events, (std::vector<std::string>{"text:The first ", "text:half", "done:cut"}));
  auto reply = provider.complete("s", "u");
  ASSERT_FALSE(reply.ok());
  EXPECT_EQ(reply.error().to_string(),
            "ai error: the answer was cut short: Gemini stopped at the model's output token limit");
}

}  // namespace
}  // namespace quillo::ai::providers
