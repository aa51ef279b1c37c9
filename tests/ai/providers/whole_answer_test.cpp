// The Anthropic and Ollama providers: one ordinary request, the whole answer as one event.
#include <gtest/gtest.h>

#include "ai/event_log.hpp"
#include "ai/providers/anthropic.hpp"
#include "ai/providers/common.hpp"
#include "ai/providers/ollama.hpp"
#include "fakes/http_fake.hpp"

namespace quillo::ai::providers {
namespace {

using testing::EventLog;
using testing::FakeHttpServer;

// Member order in the input doesn't matter here, because dump() writes keys in sorted order:
// {"role":"user","content":"q"} comes out as {"content":"q","role":"user"}. The exact body
// comparisons below depend on that.
SortedJson sorted_json(const char* text) { return SortedJson::parse(text); }

// A provider that cannot reach its server reports the failure by its result alone, so the user
// is told once.
void expect_network_failure(AiProvider& provider) {
  // A fresh log per call, so the check for no events sees only this provider's chat.
  EventLog log;
  auto net = provider.chat("s", sorted_json("[]"), sorted_json("[]"), log.fn());
  // A failed ASSERT returns from this helper only, which keeps error() from being read on a
  // successful result; the calling test still runs on.
  ASSERT_FALSE(net.ok());
  EXPECT_EQ(net.error().kind(), AppError::Kind::Net);
  EXPECT_TRUE(log.events.empty());
}

// Three turns that cover the role mapping: "user" stays, "model" must reach the service as
// "assistant", and the last turn has neither a role nor text, so both providers are expected to
// send it as a "user" message with empty content.
const char* kConversation =
    R"([{"role":"user","parts":[{"text":"a"}]},{"role":"model","parts":[{"text":"b"}]},{"parts":[{"functionResponse":{}}]}])";

// Pins the serialized request byte for byte, so an added, dropped or renamed member shows up. An
// empty system prompt is still sent as "system":"".
TEST(AnthropicBody, IsWrittenExactly) {
  EXPECT_EQ(AnthropicProvider::body("claude-x", "", sorted_json(R"([{"role":"user","content":"q"}])")).dump(),
            R"({"max_tokens":8192,"messages":[{"content":"q","role":"user"}],"model":"claude-x","system":""})");
  // Only blocks of type "text" count, joined with no separator: "one " and "two" give "one two".
  // The tool_use block is skipped although it has a text member, and the text block without one
  // adds nothing.
  EXPECT_EQ(AnthropicProvider::answer_text(sorted_json(
                R"({"content":[{"type":"text","text":"one "},{"type":"tool_use","text":"x"},{"type":"text","text":"two"},{"type":"text"}]})")),
            "one two");
  // Content that is a string and not an array of blocks gives an empty answer and does not throw.
  EXPECT_EQ(AnthropicProvider::answer_text(sorted_json(R"({"content":"x"})")), "");
}

// The amount asked for is the smaller of half the limit and 8192. A limit of 4096 gives 2048 and
// 8192 gives 4096, while 64000 would give 32000 and is held at 8192.
TEST(AnthropicBody, AsksForHalfTheModelsOutputLimitUpTo8192Tokens) {
  // Each row is model, output limit, tokens asked for. The opus rows show that a prefix such as
  // "claude-opus-4" can't decide alone: the dated name and 4-1 have 32000, but 4-6 has 64000.
  const std::tuple<const char*, std::uint32_t, std::uint32_t> cases[] = {
      {"claude-3-haiku-20240307", 4096, 2048},  {"claude-3-opus-latest", 4096, 2048},
      {"claude-3-5-sonnet-latest", 8192, 4096}, {"claude-3-5-haiku-latest", 8192, 4096},
      {"claude-3-7-sonnet-latest", 64000, 8192}, {"claude-opus-4-1", 32000, 8192},
      {"claude-opus-4-20250514", 32000, 8192},  {"claude-opus-4-6", 64000, 8192},
      {"claude-sonnet-4-6", 64000, 8192},       {"claude-haiku-4-5", 64000, 8192},
  };
  for (const auto& [model, limit, asked] : cases) {
    EXPECT_EQ(AnthropicProvider::output_limit(model), limit) << model;
    EXPECT_EQ(AnthropicProvider::body(model, "", SortedJson::array())["max_tokens"], asked) << model;
  }
}

// The same cut reply is judged differently by the two calls: chat keeps the partial text and
// succeeds with a marked end, while complete has no way to mark it and must fail.
TEST(WholeAnswerFakes, AReplyCutAtTheTokenLimitIsMarkedInTheTurnAndRefusedAsAOneShotAnswer) {
  FakeHttpServer server;
  // Each service reports the cut in its own field: stop_reason "max_tokens" here, done_reason
  // "length" for Ollama below. Both have to lead to the same events.
  server.on("/v1/messages", [](const httplib::Request&, httplib::Response& res) {
    FakeHttpServer::json(res, 200,
                         R"({"type":"message","role":"assistant","content":[{"type":"text","text":"The first half"}],)"
                         R"("stop_reason":"max_tokens","usage":{"input_tokens":9,"output_tokens":8192}})");
  });
  server.on("/api/chat", [](const httplib::Request&, httplib::Response& res) {
    FakeHttpServer::json(res, 200, R"({"message":{"role":"assistant","content":"The first half"},"done":true,"done_reason":"length"})");
  });
  // Anthropic is given the full endpoint address, but Ollama gets only the base and appends
  // /api/chat itself.
  AnthropicProvider anthropic("k", "claude-sonnet-4-6", server.url("/v1/messages"));
  OllamaProvider ollama("llama", server.url());
  // Going through the base class pointer runs identical checks on both providers; the paired name
  // is the one expected inside the error text.
  const std::pair<AiProvider*, const char*> providers[] = {{&anthropic, "Anthropic"}, {&ollama, "Ollama"}};
  for (const auto& [provider, service] : providers) {
    EventLog log;
    ASSERT_TRUE(provider->chat("s", sorted_json(R"([{"role":"user","parts":[{"text":"q"}]}])"), sorted_json("[]"), log.fn()).ok());
    // The text that did arrive is still delivered, and the closing event is "done:cut" in place of
    // the plain "done" of a finished answer.
    EXPECT_EQ(log.events, (std::vector<std::string>{"text:The first half", "done:cut"})) << service;
    auto reply = provider->complete("s", "u");
    ASSERT_FALSE(reply.ok()) << service;
    EXPECT_EQ(reply.error().to_string(),
              std::string("ai error: the answer was cut short: ") + service + " stopped at the model's output token limit");
  }
}

// Unlike Anthropic's body, the system prompt travels as the first message, even when empty, and
// "stream":false asks for the whole answer in one piece.
TEST(OllamaBody, IsWrittenExactlyAndTheUrlLosesTrailingSlashes) {
  EXPECT_EQ(OllamaProvider::body("llama", "", sorted_json(R"([{"role":"user","content":"q"}])")).dump(),
            R"({"messages":[{"content":"","role":"system"},{"content":"q","role":"user"}],"model":"llama","stream":false})");
  EXPECT_EQ(OllamaProvider("m", "http://h:1").chat_url(), "http://h:1/api/chat");
  // All trailing slashes go, not just one; otherwise the joined path would hold a run of slashes
  // before api/chat.
  EXPECT_EQ(OllamaProvider("m", "http://h:1///").chat_url(), "http://h:1/api/chat");
  // A path in the base address is kept, so a server behind a proxy prefix stays reachable.
  EXPECT_EQ(OllamaProvider("m", "http://h:1/proxy/").chat_url(), "http://h:1/proxy/api/chat");
}

TEST(AnthropicFake, RequestAnswerAndFailures) {
  FakeHttpServer server;
  // Counts the requests served, and the handler picks its reply by it. The calls below must
  // therefore stay in step with the cases: an extra, missing or reordered request shifts every
  // later expectation.
  int n = 0;
  server.on("/v1/messages", [&n](const httplib::Request&, httplib::Response& res) {
    switch (n++) {
      case 0: FakeHttpServer::json(res, 200, R"({"content":[{"type":"text","text":"Hello"}]})"); break;
      case 1: FakeHttpServer::json(res, 200, R"({"content":[]})"); break;
      case 2: FakeHttpServer::json(res, 529, "overloaded"); break;
      default: FakeHttpServer::cut(res, R"({"content":[)", 300); break;
    }
  });
  AnthropicProvider p("ak-1", "claude-x", server.url("/v1/messages"));
  EventLog log;
  // Tools are not offered: the request is the same with or without them.
  ASSERT_TRUE(p.chat("sys", sorted_json(kConversation), sorted_json(R"([{"functionDeclarations":[{"name":"f"}]}])"), log.fn()).ok());
  EXPECT_EQ(log.events, (std::vector<std::string>{"text:Hello", "done"}));
  // Taken right after the first chat, since the later calls replace what the server saw last.
  auto req = server.last();
  EXPECT_EQ(req.header("x-api-key"), "ak-1");
  EXPECT_EQ(req.header("anthropic-version"), "2023-06-01");
  EXPECT_EQ(req.header("Content-Type"), "application/json");
  // The key goes in x-api-key alone, so no bearer header may appear beside it.
  EXPECT_FALSE(req.has_header("Authorization"));
  EXPECT_EQ(req.body,
            R"({"max_tokens":8192,"messages":[{"content":"a","role":"user"},{"content":"b","role":"assistant"},)"
            R"({"content":"","role":"user"}],"model":"claude-x","system":"sys"})");

  // The expectations compare the whole event list, so it is emptied before each new chat.
  log.events.clear();
  ASSERT_TRUE(p.chat("sys", sorted_json("[]"), sorted_json("[]"), log.fn()).ok());
  // A 200 reply with no content is not a failed result: chat succeeds, and the user learns of it
  // through an error event followed by "done".
  EXPECT_EQ(log.events, (std::vector<std::string>{"error:Anthropic returned no content.", "done"}));

  log.events.clear();
  auto failed = p.chat("sys", sorted_json("[]"), sorted_json("[]"), log.fn());
  ASSERT_FALSE(failed.ok());
  // The service's own code is named.
  EXPECT_EQ(failed.error().to_string(), "ai error: Anthropic HTTP 529 Overloaded: overloaded");
  // An HTTP failure follows the same rule as a lost connection: it is in the result and sends no
  // event.
  EXPECT_TRUE(log.events.empty());

  // The fourth request reaches the default case, whose body breaks off. That has to count as a
  // network failure, not as an answer that could not be parsed.
  auto cut = p.complete("s", "u");
  ASSERT_FALSE(cut.ok());
  EXPECT_EQ(cut.error().kind(), AppError::Kind::Net);

  AnthropicProvider refused("ak-1", "m", "http://127.0.0.1:" + std::to_string(testing::refused_port()) + "/v1/messages");
  expect_network_failure(refused);
}

// Runs the same four kinds of reply as the Anthropic test, again chosen by request count, but
// starts with complete so that the one-shot path is seen to succeed too.
TEST(OllamaFake, RequestAnswerAndFailures) {
  FakeHttpServer server;
  int n = 0;
  server.on("/api/chat", [&n](const httplib::Request&, httplib::Response& res) {
    switch (n++) {
      case 0: FakeHttpServer::json(res, 200, R"({"message":{"role":"assistant","content":"Local hi"}})"); break;
      case 1: FakeHttpServer::json(res, 200, R"({"done":true})"); break;
      case 2: FakeHttpServer::json(res, 404, R"({"error":"model not found"})"); break;
      default: FakeHttpServer::cut(res, R"({"message":)", 300); break;
    }
  });
  // The base address is given with a slash at its end, so the target checked below also shows that
  // no double slash is sent.
  OllamaProvider p("llama", server.url("/"));
  auto reply = p.complete("", "q");
  ASSERT_TRUE(reply.ok()) << reply.error().to_string();
  EXPECT_EQ(*reply, "Local hi");
  auto req = server.last();
  EXPECT_EQ(req.target, "/api/chat");
  EXPECT_FALSE(req.has_header("Authorization"));
  // A one-shot question becomes a system message and a user message, with the system one present
  // though its text is empty.
  EXPECT_EQ(req.body,
            R"({"messages":[{"content":"","role":"system"},{"content":"q","role":"user"}],"model":"llama","stream":false})");

  EventLog log;
  ASSERT_TRUE(p.chat("s", sorted_json(kConversation), sorted_json("[]"), log.fn()).ok());
  // The reply has "done" but no message at all; this takes the same route as empty content and
  // adds a hint about pulling the model.
  EXPECT_EQ(log.events,
            (std::vector<std::string>{"error:Ollama returned no content. Is the model pulled? (`ollama pull <model>`)", "done"}));
  EXPECT_EQ(server.last().body,
            R"({"messages":[{"content":"s","role":"system"},{"content":"a","role":"user"},{"content":"b","role":"assistant"},)"
            R"({"content":"","role":"user"}],"model":"llama","stream":false})");

  log.events.clear();
  auto failed = p.chat("s", sorted_json("[]"), sorted_json("[]"), log.fn());
  ASSERT_FALSE(failed.ok());
  // A 404 keeps the service's own body and adds which model was asked for and where to change it,
  // since the usual cause is a model name Ollama does not know.
  EXPECT_EQ(failed.error().to_string(),
            R"(ai error: Ollama HTTP 404 Not Found: {"error":"model not found"} (the model "llama" is unknown to Ollama: )"
            "choose another under Settings, AI provider, Model, the `ai.model` setting)");
  EXPECT_TRUE(log.events.empty());

  auto cut = p.complete("s", "u");
  ASSERT_FALSE(cut.ok());
  EXPECT_EQ(cut.error().kind(), AppError::Kind::Net);

  OllamaProvider refused("llama", "http://127.0.0.1:" + std::to_string(testing::refused_port()));
  expect_network_failure(refused);
}

// The image-free first turn shows that plain text keeps its simple string form; the second has two
// images of different types, so order and type can be checked.
const char* kWithImages =
    R"([{"role":"user","parts":[{"text":"earlier"}]},
        {"role":"user","parts":[{"text":"what is on it?"},{"inline_data":{"mime_type":"image/png","data":"iVBORw0KGgo="}},
                                {"inline_data":{"mime_type":"image/jpeg","data":"/9j/4AAQ"}}]}])";

TEST(WholeAnswerFakes, ImagesGoInEachServiceOwnForm) {
  FakeHttpServer server;
  server.on("/v1/messages", [](const httplib::Request&, httplib::Response& res) {
    FakeHttpServer::json(res, 200, R"({"content":[{"type":"text","text":"A chart"}]})");
  });
  server.on("/api/chat", [](const httplib::Request&, httplib::Response& res) {
    FakeHttpServer::json(res, 200, R"({"message":{"role":"assistant","content":"A chart"}})");
  });
  // One log serves all three chats and is never cleared, which is why the last expectation holds
  // three text and done pairs.
  EventLog log;
  AnthropicProvider anthropic("k", "claude-x", server.url("/v1/messages"));
  ASSERT_TRUE(anthropic.chat("s", sorted_json(kWithImages), sorted_json("[]"), log.fn()).ok());
  // Images become base64 source blocks in their given order and are placed before the text,
  // although the text part came first in the input.
  EXPECT_EQ(sorted_json(server.last().body.c_str())["messages"],
            sorted_json(R"([{"content":"earlier","role":"user"},
                            {"content":[{"source":{"data":"iVBORw0KGgo=","media_type":"image/png","type":"base64"},"type":"image"},
                                        {"source":{"data":"/9j/4AAQ","media_type":"image/jpeg","type":"base64"},"type":"image"},
                                        {"text":"what is on it?","type":"text"}],"role":"user"}])"));
  // An image alone carries no empty text block, which the service refuses.
  ASSERT_TRUE(anthropic.chat("s", sorted_json(R"([{"role":"user","parts":[{"text":""},{"inline_data":{"mime_type":"image/gif","data":"R0lG"}}]}])"),
                             sorted_json("[]"), log.fn()).ok());
  EXPECT_EQ(sorted_json(server.last().body.c_str())["messages"],
            sorted_json(R"([{"content":[{"source":{"data":"R0lG","media_type":"image/gif","type":"base64"},"type":"image"}],"role":"user"}])"));

  OllamaProvider ollama("llava", server.url());
  ASSERT_TRUE(ollama.chat("s", sorted_json(kWithImages), sorted_json("[]"), log.fn()).ok());
  // Ollama takes bare base64 strings in an "images" list beside the text, so the image types do
  // not appear in its request.
  EXPECT_EQ(sorted_json(server.last().body.c_str())["messages"],
            sorted_json(R"([{"content":"s","role":"system"},{"content":"earlier","role":"user"},
                            {"content":"what is on it?","images":["iVBORw0KGgo=","/9j/4AAQ"],"role":"user"}])"));
  EXPECT_EQ(log.events, (std::vector<std::string>{"text:A chart", "done", "text:A chart", "done", "text:A chart", "done"}));
}

// The accepted set differs by provider: GIF passes for anthropic but is refused for ollama and
// gemini, and HEIC passes for gemini.
TEST(ImageTypes, AnImageAServiceDoesNotTakeIsRefusedNamingWhatItTakes) {
  EXPECT_TRUE(check_image_types("anthropic", {"image/png", "image/jpeg", "image/gif", "image/webp"}).ok());
  EXPECT_TRUE(check_image_types("gemini", {"image/heic"}).ok());
  const std::tuple<const char*, const char*, const char*> refused[] = {
      {"anthropic", "image/bmp", R"(bad input: the anthropic provider takes PNG, JPEG, GIF and WebP images, not "image/bmp")"},
      {"openai", "image/svg+xml", R"(bad input: the openai provider takes PNG, JPEG, GIF and WebP images, not "image/svg+xml")"},
      {"ollama", "image/gif", R"(bad input: the ollama provider takes PNG, JPEG and WebP images, not "image/gif")"},
      {"gemini", "image/gif", R"(bad input: the gemini provider takes PNG, JPEG, WebP, HEIC and HEIF images, not "image/gif")"},
  };
  for (const auto& [provider, type, text] : refused) {
    // An accepted PNG comes first in each case, so a check that stopped at the first image would
    // wrongly pass. The message has to name the second type.
    auto status = check_image_types(provider, {"image/png", type});
    ASSERT_FALSE(status.ok()) << provider;
    EXPECT_EQ(status.error().to_string(), text);
  }
}

// Codes outside the standard list get names of their own, standard ones such as 429 keep theirs,
// and an unknown code still yields readable text.
TEST(StatusTexts, TheServicesOwnCodesHaveNames) {
  EXPECT_EQ(service_status_text(529), "529 Overloaded");
  EXPECT_EQ(service_status_text(499), "499 Client Closed Request");
  EXPECT_EQ(service_status_text(524), "524 A Timeout Occurred");
  EXPECT_EQ(service_status_text(429), "429 Too Many Requests");
  EXPECT_EQ(service_status_text(599), "599 <unknown status code>");
}

// For chat, an empty answer is an event within a successful turn. A caller of complete gets only
// the result, so here the missing text has to be the error itself.
TEST(WholeAnswerFakes, AOneShotAnswerWithoutTextIsAnErrorNeverAnEmptySuccess) {
  FakeHttpServer server;
  // The reply is valid and has a block, but only a tool call; the check must be on the text found,
  // not on whether content is empty.
  server.on("/v1/messages", [](const httplib::Request&, httplib::Response& res) {
    FakeHttpServer::json(res, 200, R"({"content":[{"type":"tool_use","id":"t","name":"f","input":{}}],"stop_reason":"tool_use"})");
  });
  server.on("/api/chat", [](const httplib::Request&, httplib::Response& res) {
    // Here the message exists and its content is an empty string, which must be treated like a
    // missing one.
    FakeHttpServer::json(res, 200, R"({"message":{"role":"assistant","content":""},"done":true})");
  });
  auto anthropic = AnthropicProvider("k", "m", server.url("/v1/messages")).complete("s", "u");
  ASSERT_FALSE(anthropic.ok());
  EXPECT_EQ(anthropic.error().to_string(), "ai error: Anthropic answered with no text");
  auto ollama = OllamaProvider("m", server.url("/")).complete("s", "u");
  ASSERT_FALSE(ollama.ok());
  EXPECT_EQ(ollama.error().to_string(), "ai error: Ollama answered with no text (is the model pulled?)");
}

}  // namespace
}  // namespace quillo::ai::providers
