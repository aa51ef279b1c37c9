#include <gtest/gtest.h>

#include "ai/event_log.hpp"
#include "ai/providers/openai.hpp"
#include "fakes/http_fake.hpp"

namespace quillo::ai::providers {
namespace {

using testing::EventLog;
using testing::FakeHttpServer;

SortedJson J(const char* text) { return SortedJson::parse(text); }

TEST(OpenAiMessages, FromTheConversation) {
  struct Case {
    const char* name;
    const char* contents;
    const char* messages;  // after the system message
  };
  const Case cases[] = {
      {"one user message", R"([{"role":"user","parts":[{"text":"hi"}]}])", R"([{"content":"hi","role":"user"}])"},
      {"roles, a missing role, a first part that is no text, later parts dropped",
       R"([{"role":"user","parts":[{"text":"a"},{"text":"b"},{"inline_data":{"mime_type":"image/png","data":"AA=="}}]},
           {"role":"model","parts":[{"text":"c"}]},{"parts":[{"text":"d"}]},{"role":"user","parts":[{"inline_data":{}}]},
           {"role":"user"}])",
       R"([{"content":"a","role":"user"},{"content":"c","role":"assistant"},{"content":"d","role":"user"},
           {"content":"","role":"user"},{"content":"","role":"user"}])"},
      {"tool calls and their results are paired by order",
       R"([{"role":"user","parts":[{"text":"plan my day"}]},
           {"role":"model","parts":[{"text":"Looking."},{"functionCall":{"name":"list_tasks","args":{"filter":"today"}}},
                                    {"functionCall":{"name":"read_system_stats"}}]},
           {"role":"user","parts":[{"functionResponse":{"name":"list_tasks","response":{"tasks":[]}}},
                                   {"functionResponse":{"name":"read_system_stats","response":{"cpu":3}}}]},
           {"role":"model","parts":[{"functionCall":{"name":"pin_task","args":{"id":"t1"}}}]},
           {"role":"user","parts":[{"functionResponse":{"name":"pin_task","response":{"ok":true}}},{"text":"thanks"}]}])",
       R"([{"content":"plan my day","role":"user"},
           {"content":"Looking.","role":"assistant","tool_calls":[
              {"function":{"arguments":"{\"filter\":\"today\"}","name":"list_tasks"},"id":"call_1_0","type":"function"},
              {"function":{"arguments":"{}","name":"read_system_stats"},"id":"call_1_1","type":"function"}]},
           {"content":"{\"tasks\":[]}","role":"tool","tool_call_id":"call_1_0"},
           {"content":"{\"cpu\":3}","role":"tool","tool_call_id":"call_1_1"},
           {"content":null,"role":"assistant","tool_calls":[
              {"function":{"arguments":"{\"id\":\"t1\"}","name":"pin_task"},"id":"call_3_0","type":"function"}]},
           {"content":"{\"ok\":true}","role":"tool","tool_call_id":"call_3_0"},
           {"content":"thanks","role":"user"}])"},
      {"no list", R"({"role":"user"})", "[]"},
  };
  for (const auto& c : cases) {
    SortedJson expected = SortedJson::array({{{"content", "S"}, {"role", "system"}}});
    for (auto& m : J(c.messages)) expected.push_back(m);
    EXPECT_EQ(OpenAiProvider::chat_messages("S", J(c.contents)).dump(), expected.dump()) << c.name;
  }
}

TEST(OpenAiBodies, AreWrittenExactly) {
  EXPECT_EQ(OpenAiProvider::complete_body("m", "", "u").dump(),
            R"({"messages":[{"content":"","role":"system"},{"content":"u","role":"user"}],"model":"m","temperature":0.4})");
  SortedJson contents = J(R"([{"role":"user","parts":[{"text":"hi"}]}])");
  const char* no_tools =
      R"({"messages":[{"content":"s","role":"system"},{"content":"hi","role":"user"}],"model":"m","stream":true,"temperature":0.4})";
  for (const char* tools : {"[]", "{}", R"([{"other":[]}])", R"([{"functionDeclarations":[]}])"})
    EXPECT_EQ(OpenAiProvider::chat_body("m", "s", contents, J(tools)).dump(), no_tools) << tools;
  EXPECT_EQ(OpenAiProvider::chat_body("m", "s", contents,
                                      J(R"([{"functionDeclarations":[{"name":"a"},{"name":"b","description":"d","parameters":{"type":"object","properties":{}}}]},
                                           {"functionDeclarations":[{"description":"c"}]}])"))
                .dump(),
            R"({"messages":[{"content":"s","role":"system"},{"content":"hi","role":"user"}],"model":"m","stream":true,)"
            R"("temperature":0.4,"tool_choice":"auto","tools":[)"
            R"({"function":{"description":"","name":"a","parameters":{"type":"object"}},"type":"function"},)"
            R"({"function":{"description":"d","name":"b","parameters":{"properties":{},"type":"object"}},"type":"function"},)"
            R"({"function":{"description":"c","name":"","parameters":{"type":"object"}},"type":"function"}]})");
}

TEST(OpenAiToolCalls, AreAssembledFromFragmentsAndFlushedInIndexOrder) {
  ToolCallAssembler calls;
  calls.add_fragment(J(R"({"index":2,"id":"x","type":"function","function":{"name":"pin_task","arguments":"{\"id\""}})"));
  calls.add_fragment(J(R"({"index":0,"function":{"name":"create_task","arguments":"{\"title\":"}})"));
  calls.add_fragment(J(R"({"index":0,"function":{"name":"","arguments":"\"x\"}"}})"));
  calls.add_fragment(J(R"({"index":2,"function":{"arguments":":\"1\"}"}})"));
  calls.add_fragment(J(R"({"index":1})"));
  calls.add_fragment(J(R"({"index":3,"function":{"name":"bad","arguments":"{oops"}})"));
  EventLog log;
  calls.flush(log.fn());
  EXPECT_EQ(log.events, (std::vector<std::string>{R"(call:fc_0:create_task:{"title":"x"})", "call:fc_1::null",
                                                  R"(call:fc_2:pin_task:{"id":"1"})", "call:fc_3:bad:null"}));
  EXPECT_TRUE(calls.empty());
}

std::vector<std::string> read_stream(const std::vector<std::string>& pieces) {
  EventLog log;
  OpenAiStreamReader reader(log.fn());
  for (const auto& p : pieces) reader.feed(p);
  reader.finish();
  return log.events;
}

TEST(OpenAiStream, IsReadIntoEvents) {
  struct Case {
    const char* name;
    std::string stream;
    std::vector<std::string> events;
  };
  const std::string call_stream =
      "data: {\"choices\":[{\"delta\":{\"tool_calls\":[{\"index\":0,\"function\":{\"name\":\"create_task\",\"arguments\":\"{\\\"ti\"}}]}}]}\n\n"
      "data: {\"choices\":[{\"delta\":{\"tool_calls\":[{\"index\":0,\"function\":{\"arguments\":\"tle\\\":\\\"x\\\"}\"}}]}}]}\n\n"
      "data: {\"choices\":[{\"delta\":{},\"finish_reason\":\"tool_calls\"}]}\n\n"
      "data: {\"choices\":[],\"usage\":{\"prompt_tokens\":12,\"completion_tokens\":0}}\n\n"
      "data: [DONE]\n\n";
  const Case cases[] = {
      {"text in pieces, CRLF lines, comments",
       ": hi\r\nevent: message\r\ndata: {\"choices\":[{\"delta\":{\"role\":\"assistant\",\"content\":\"Hel\"}}]}\r\n\r\n"
       "data:{\"choices\":[{\"delta\":{\"content\":\"lo \xC3\xA9\"}}]}\n\ndata: [DONE]\n\ndata: {\"choices\":[{\"delta\":{\"content\":\"after\"}}]}\n",
       {"text:Hel", "text:lo \xC3\xA9", "done"}},
      {"a tool call in fragments, then usage", call_stream, {R"(call:fc_0:create_task:{"title":"x"})", "usage:12/0", "done"}},
      {"only [DONE]", "data: [DONE]\n\n", {"done"}},
      {"a plain JSON body", "{\"choices\":[{\"message\":{\"content\":\"x\"}}]}",
       {"error:OpenAI returned no content. Check model name and API key permissions.", "done"}},
      {"error chunks only",
       "data: {\"error\":{\"message\":\"bad\"}}\n\ndata: {\"error\":null}\n\n",
       {"error:OpenAI stream error: {\"message\":\"bad\"}", "error:OpenAI stream error: null",
        "error:OpenAI returned no content. Check model name and API key permissions.", "done"}},
      {"a payload that is no JSON, then text", "data: {oops\n\ndata: {\"choices\":[{\"delta\":{\"content\":\"ok\"}}]}\n",
       {"__parse__", "text:ok", "done"}},
      {"a finish reason without delta does not flush; usage null resets",
       "data: {\"choices\":[{\"delta\":{\"tool_calls\":[{\"index\":1,\"function\":{\"name\":\"f\",\"arguments\":\"{}\"}}]}}],\"usage\":{\"prompt_tokens\":5,\"completion_tokens\":1}}\n"
       "data: {\"choices\":[{\"finish_reason\":\"stop\"}],\"usage\":null}\n"
       "data: {\"choices\":[{\"delta\":{\"content\":\"t\"}}]}\n",
       {"text:t", "call:fc_1:f:{}", "done"}},
      {"a last line without line feed", "data: {\"choices\":[{\"delta\":{\"content\":\"end\"}}]}", {"text:end", "done"}},
  };
  for (const auto& c : cases) {
    std::vector<std::vector<std::string>> splittings{{c.stream}};
    std::vector<std::string> bytes;
    for (char ch : c.stream) bytes.emplace_back(1, ch);
    splittings.push_back(bytes);
    for (const auto& pieces : splittings) {
      auto events = read_stream(pieces);
      if (c.events[0] == "__parse__") {
        ASSERT_EQ(events.size(), 3u) << c.name;
        EXPECT_TRUE(events[0].starts_with("error:OpenAI SSE parse: ")) << events[0];
        EXPECT_TRUE(events[0].ends_with("; raw={oops")) << events[0];
        EXPECT_EQ(events[1], "text:ok");
        continue;
      }
      EXPECT_EQ(events, c.events) << c.name << " in " << pieces.size() << " pieces";
    }
  }
}

class OpenAiFake : public ::testing::Test {
protected:
  OpenAiProvider provider() { return OpenAiProvider("sk-test", "gpt-test", server.url("/v1")); }
  FakeHttpServer server;
};

TEST_F(OpenAiFake, CompleteSendsTheBearerKeyAndReadsTheAnswer) {
  server.on("/v1/chat/completions", [n = 0](const httplib::Request&, httplib::Response& res) mutable {
    if (n++ == 0) FakeHttpServer::json(res, 200, R"({"choices":[{"message":{"role":"assistant","content":"42"}}]})");
    else FakeHttpServer::json(res, 200, R"({"choices":[{"message":{"content":null}}]})");
  });
  auto reply = provider().complete("sys", "q");
  ASSERT_TRUE(reply.ok()) << reply.error().to_string();
  EXPECT_EQ(*reply, "42");
  auto req = server.last();
  EXPECT_EQ(req.target, "/v1/chat/completions");
  EXPECT_EQ(req.header("Authorization"), "Bearer sk-test");
  EXPECT_EQ(req.header("Content-Type"), "application/json");
  EXPECT_EQ(req.body, OpenAiProvider::complete_body("gpt-test", "sys", "q").dump());
  auto empty = provider().complete("sys", "q");
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(*empty, "");
}

TEST_F(OpenAiFake, AStreamedTurnWithTextAndAToolCall) {
  server.on("/v1/chat/completions", [](const httplib::Request&, httplib::Response& res) {
    FakeHttpServer::sse(res, {"data: {\"choices\":[{\"delta\":{\"content\":\"On it\"}}]}\n", "\n",
                              "data: {\"choices\":[{\"delta\":{\"tool_calls\":[{\"index\":0,\"id\":\"c\",\"function\":{\"name\":\"pin_task\",\"argu",
                              "ments\":\"{\\\"id\\\":\\\"t1\\\",\\\"pinned\\\":true}\"}}]},\"finish_reason\":\"tool_calls\"}]}\n\n",
                              "data: [DONE]\n\n"});
  });
  EventLog log;
  SortedJson contents = J(R"([{"role":"user","parts":[{"text":"pin it"}]}])");
  SortedJson tools = J(R"([{"functionDeclarations":[{"name":"pin_task","parameters":{"type":"object"}}]}])");
  auto status = provider().chat("sys", contents, tools, log.fn());
  ASSERT_TRUE(status.ok()) << status.error().to_string();
  EXPECT_EQ(log.events,
            (std::vector<std::string>{"text:On it", R"(call:fc_0:pin_task:{"id":"t1","pinned":true})", "done"}));
  EXPECT_EQ(server.last().body, OpenAiProvider::chat_body("gpt-test", "sys", contents, tools).dump());
}

TEST_F(OpenAiFake, AnErrorStatusARefusedPortAndACutStream) {
  server.on("/v1/chat/completions", [](const httplib::Request&, httplib::Response& res) {
    FakeHttpServer::json(res, 401, R"({"error":"bad key"})");
  });
  EventLog log;
  auto status = provider().chat("s", J("[]"), J("[]"), log.fn());
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().to_string(), R"(ai error: OpenAI HTTP 401 Unauthorized: {"error":"bad key"})");
  EXPECT_TRUE(log.events.empty());

  OpenAiProvider refused("sk-test", "m", "http://127.0.0.1:" + std::to_string(testing::refused_port()));
  auto net = refused.chat("s", J("[]"), J("[]"), log.fn());
  ASSERT_FALSE(net.ok());
  EXPECT_EQ(net.error().kind(), AppError::Kind::Net);
  EXPECT_TRUE(log.events.empty());

  FakeHttpServer cut_server;
  cut_server.on("/v1/chat/completions", [](const httplib::Request&, httplib::Response& res) {
    FakeHttpServer::cut(res, "data: {\"choices\":[{\"delta\":{\"content\":\"par\"}}]}\n\ndata: {\"cho", 4096);
  });
  OpenAiProvider cut("sk-test", "m", cut_server.url("/v1"));
  auto broken = cut.chat("s", J("[]"), J("[]"), log.fn());
  ASSERT_FALSE(broken.ok());
  EXPECT_EQ(broken.error().kind(), AppError::Kind::Net);
  EXPECT_EQ(log.events, (std::vector<std::string>{"text:par"}));  // what arrived stands; no Done
}

}  // namespace
}  // namespace quillo::ai::providers
