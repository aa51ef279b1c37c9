/*
 * Pins down how the OpenAI provider turns a conversation into a chat completion request and turns
 * the answer back into events or a reply. The first tests call the static body builders, the tool
 * call assembler and the stream reader directly, with no network. The later ones run whole turns
 * against a fake HTTP server, which records each request and plays back prepared answers. Streamed
 * events reach an EventLog as short strings such as "text:Hel" or "done", so a turn can be
 * compared as a plain list. Failures of a turn are read from the returned status, not from that
 * list.
 */
#include <gtest/gtest.h>

#include "ai/config.hpp"
#include "ai/event_log.hpp"
#include "ai/providers/schema_check.hpp"
#include "ai/providers/openai.hpp"
#include "fakes/http_fake.hpp"

namespace quillo::ai::providers {
namespace {

using testing::EventLog;
using testing::FakeHttpServer;

// Parses the literals of the tests. Bodies are compared as dumped text, which works because the
// dump writes keys in alphabetical order, so an expected literal has to list its keys that way
// too.
SortedJson J(const char* text) { return SortedJson::parse(text); }

TEST(OpenAiMessages, FromTheConversation) {
  struct Case {
    const char* name;
    const char* contents;
    const char* messages;  // after the system message
  };
  // A call without an id gets one made from two positions: the index of its message in the
  // conversation and its index among that message's calls. Text parts do not count for the second
  // number, so in the planning case message 1 holds a text and two calls and yields call_1_0 and
  // call_1_1, and the call in message 3 yields call_3_0. The answers carry no id either, so the
  // n-th answer takes the id of the n-th call. One user message with answers and text becomes
  // several messages, the tool messages first.
  const Case cases[] = {
      {"one user message", R"([{"role":"user","parts":[{"text":"hi"}]}])", R"([{"content":"hi","role":"user"}])"},
      {"roles, a missing role, a first part that is no text, later text parts dropped",
       R"([{"role":"user","parts":[{"text":"a"},{"text":"b"}]},
           {"role":"model","parts":[{"text":"c"}]},{"parts":[{"text":"d"}]},{"role":"user","parts":[{"inline_data":{}}]},
           {"role":"user"}])",
       R"([{"content":"a","role":"user"},{"content":"c","role":"assistant"},{"content":"d","role":"user"},
           {"content":"","role":"user"},{"content":"","role":"user"}])"},
      {"images go as data URLs after the text",
       R"([{"role":"user","parts":[{"text":"what is this?"},{"inline_data":{"mime_type":"image/png","data":"iVBORw0KGgo="}},
                                   {"inline_data":{"mime_type":"image/jpeg","data":"/9j/4AAQ"}}]},
           {"role":"user","parts":[{"text":""},{"inline_data":{"mime_type":"image/webp","data":"UklGRg=="}}]}])",
       R"([{"content":[{"text":"what is this?","type":"text"},
                       {"image_url":{"url":"data:image/png;base64,iVBORw0KGgo="},"type":"image_url"},
                       {"image_url":{"url":"data:image/jpeg;base64,/9j/4AAQ"},"type":"image_url"}],"role":"user"},
           {"content":[{"image_url":{"url":"data:image/webp;base64,UklGRg=="},"type":"image_url"}],"role":"user"}])"},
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
           {"content":"","role":"assistant","tool_calls":[
              {"function":{"arguments":"{\"id\":\"t1\"}","name":"pin_task"},"id":"call_3_0","type":"function"}]},
           {"content":"{\"ok\":true}","role":"tool","tool_call_id":"call_3_0"},
           {"content":"thanks","role":"user"}])"},
      {"the service's own ids travel unchanged with the calls and their answers",
       R"([{"role":"model","parts":[{"functionCall":{"id":"call_mock0","name":"list_tasks","args":{}}},
                                    {"functionCall":{"id":"9f2Kx1aZq","name":"pin_task","args":{"id":"t1"}}}]},
           {"role":"user","parts":[{"functionResponse":{"id":"call_mock0","name":"list_tasks","response":{"n":0}}},
                                   {"functionResponse":{"id":"9f2Kx1aZq","name":"pin_task","response":{"ok":true}}}]}])",
       R"([{"content":"","role":"assistant","tool_calls":[
              {"function":{"arguments":"{}","name":"list_tasks"},"id":"call_mock0","type":"function"},
              {"function":{"arguments":"{\"id\":\"t1\"}","name":"pin_task"},"id":"9f2Kx1aZq","type":"function"}]},
           {"content":"{\"n\":0}","role":"tool","tool_call_id":"call_mock0"},
           {"content":"{\"ok\":true}","role":"tool","tool_call_id":"9f2Kx1aZq"}])"},
      {"no list", R"({"role":"user"})", "[]"},
  };
  for (const auto& c : cases) {
    // The system message comes first in each case, even when the contents are no list, so it is
    // put in here and the table leaves it out. The explicit array() makes this a list with one
    // object in it.
    SortedJson expected = SortedJson::array({{{"content", "S"}, {"role", "system"}}});
    for (auto& m : J(c.messages)) expected.push_back(m);
    // Comparing dumps rather than values also checks the nested argument strings letter by letter,
    // and the case name tells which row failed.
    EXPECT_EQ(OpenAiProvider::chat_messages("S", J(c.contents)).dump(), expected.dump()) << c.name;
  }
}

// An empty system prompt is still sent as a system message with empty content. The one-shot body
// has no stream member at all, which a server handler can use to tell the two kinds of request
// apart.
TEST(OpenAiBodies, AreWrittenExactly) {
  EXPECT_EQ(OpenAiProvider::complete_body("m", "", "u").dump(),
            R"({"messages":[{"content":"","role":"system"},{"content":"u","role":"user"}],"model":"m","temperature":0.4})");
  SortedJson contents = J(R"([{"role":"user","parts":[{"text":"hi"}]}])");
  // Without tools both "tools" and "tool_choice" are left out, rather than sent as an empty list.
  const char* no_tools =
      R"({"messages":[{"content":"s","role":"system"},{"content":"hi","role":"user"}],"model":"m","stream":true,"temperature":0.4})";
  // Four shapes that declare nothing: an empty list, an object instead of a list, a group without
  // declarations and a group whose declarations are empty. They must all give the same body.
  for (const char* tools : {"[]", "{}", R"([{"other":[]}])", R"([{"functionDeclarations":[]}])"})
    EXPECT_EQ(OpenAiProvider::chat_body("m", "s", contents, J(tools)).dump(), no_tools) << tools;
  // Declarations from separate groups end up in one flat list, in their order. Missing members are
  // filled in: the description and the name become empty strings, and the parameters become a bare
  // object schema, as "a" and the nameless third one show.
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

TEST(OpenAiBodies, ReasoningModelsGetNoTemperature) {
  // The decision rests on the model name alone. A vendor prefix up to the slash and upper case
  // make no difference, so "openai/o3" and "GPT-5.4" are treated as reasoning models. A chat
  // variant such as "gpt-5.2-chat-latest" keeps the temperature although "gpt-5" does not.
  const std::pair<const char*, bool> cases[] = {
      {"gpt-4o-mini", true},  {"gpt-4.1", true},      {"llama-3.1-8b", true},     {"gpt-5.2-chat-latest", true},
      {"gpt-5.4-mini", false}, {"gpt-5", false},      {"o1", false},              {"o3-mini", false},
      {"o4-mini", false},     {"openai/o3", false},   {"GPT-5.4", false},         {"openai/gpt-4o", true},
  };
  // Both builders must agree with takes_temperature, so that a one-shot request and a streamed
  // turn to the same model do not differ.
  for (const auto& [model, takes] : cases) {
    EXPECT_EQ(OpenAiProvider::takes_temperature(model), takes) << model;
    EXPECT_EQ(OpenAiProvider::complete_body(model, "s", "u").contains("temperature"), takes) << model;
    EXPECT_EQ(OpenAiProvider::chat_body(model, "s", J("[]"), J("[]")).contains("temperature"), takes) << model;
  }
}

// Every body the provider writes satisfies OpenAI's own schema of the request, strictly: no
// member it does not name.
TEST(OpenAiBodies, SatisfyTheServiceSchema) {
  testing::SchemaCheck schema("chat_completion_request.json");
  // Brings together the message forms the provider can write: plain text, a call with its answer,
  // text with several images, and an image with no text.
  SortedJson conversation = J(R"([
      {"role":"user","parts":[{"text":"plan my day"}]},
      {"role":"model","parts":[{"text":"Looking."},{"functionCall":{"id":"call_1","name":"list_tasks","args":{"filter":"today"}}}]},
      {"role":"user","parts":[{"functionResponse":{"id":"call_1","name":"list_tasks","response":{"tasks":[]}}}]},
      {"role":"model","parts":[{"text":"Nothing due."}]},
      {"role":"user","parts":[{"text":"and this?"},{"inline_data":{"mime_type":"image/png","data":"iVBORw0KGgo="}},
                              {"inline_data":{"mime_type":"image/gif","data":"R0lGODlh"}}]},
      {"role":"user","parts":[{"inline_data":{"mime_type":"image/jpeg","data":"/9j/4AAQ"}}]}])");
  SortedJson tools = J(R"([{"functionDeclarations":[{"name":"list_tasks","description":"d",
      "parameters":{"type":"object","properties":{"filter":{"type":"string"}},"required":[]}},{"name":"read_system_stats"}]}])");
  // One model without a temperature and one with it, so both variants of each body go through the
  // schema.
  for (const char* model : {"gpt-5.4-mini", "gpt-4.1"}) {
    const SortedJson bodies[] = {OpenAiProvider::chat_body(model, "sys", conversation, tools),
                                 OpenAiProvider::chat_body(model, "", J("[]"), J("[]")),
                                 OpenAiProvider::complete_body(model, "sys", "u")};
    // Comparing with an empty list, instead of asking for a size of zero, prints the violations
    // themselves when the check fails.
    for (const auto& body : bodies)
      EXPECT_EQ(schema.violations(body, "CreateChatCompletionRequest"), std::vector<std::string>{}) << body.dump();
  }
  // The check is no rubber stamp: the parts of a message it would refuse.
  SortedJson bad = OpenAiProvider::chat_body("gpt-4.1", "s", conversation, tools);
  // Index 5 counts the system message: system 0, the request 1, the assistant's call 2, the tool
  // answer 3, "Nothing due." 4, and then the message with text and two images. Its content[1] is
  // the first image, whose image_url must be an object with a url and not a bare string.
  bad["messages"][5]["content"][1]["image_url"] = "data:image/png;base64,iVBORw0KGgo=";
  // A member the schema does not name, which only a strict check reports.
  bad["messages"][1]["images"] = SortedJson::array({"AA=="});
  // A lower bound, because one wrong value may be reported more than once.
  EXPECT_GE(schema.violations(bad, "CreateChatCompletionRequest").size(), 2u);
}

// Fragments arrive out of order and interleaved, and the index alone says which call they belong
// to. For index 0 the pieces {"title": and "x"} join to {"title":"x"}, and the empty name in the
// second piece must not wipe out create_task.
TEST(OpenAiToolCalls, AreAssembledFromFragmentsAndFlushedInIndexOrder) {
  ToolCallAssembler calls;
  calls.add_fragment(J(R"({"index":2,"id":"x","type":"function","function":{"name":"pin_task","arguments":"{\"id\""}})"));
  calls.add_fragment(J(R"({"index":0,"function":{"name":"create_task","arguments":"{\"title\":"}})"));
  calls.add_fragment(J(R"({"index":0,"function":{"name":"","arguments":"\"x\"}"}})"));
  calls.add_fragment(J(R"({"index":2,"function":{"arguments":":\"1\"}"}})"));
  // A fragment with nothing but an index still opens a call, which comes out with an empty name
  // and null arguments.
  calls.add_fragment(J(R"({"index":1})"));
  // Arguments that do not parse once joined do not drop the call: it is delivered with null
  // arguments and args_error set. Empty argument text, as at index 4, also gives null but is no
  // error.
  calls.add_fragment(J(R"({"index":3,"function":{"name":"bad","arguments":"{oops"}})"));
  calls.add_fragment(J(R"({"index":4,"id":"call_e","function":{"name":"read_system_stats","arguments":""}})"));
  std::vector<FunctionCall> out;
  // flush hands over the calls by ascending index, not by arrival: index 2 came first but is
  // delivered third. Afterwards the assembler is empty, so a second flush would not send the same
  // calls again.
  calls.flush([&](StreamEvent ev) { out.push_back(std::get<FunctionCall>(std::move(ev))); });
  EXPECT_TRUE(calls.empty());
  ASSERT_EQ(out.size(), 5u);
  // id, name, args as JSON text, and whether the arguments were refused as no JSON.
  const std::tuple<const char*, const char*, const char*, bool> expected[] = {
      {"", "create_task", R"({"title":"x"})", false},
      {"", "", "null", false},
      {"x", "pin_task", R"({"id":"1"})", false},
      {"", "bad", "null", true},
      {"call_e", "read_system_stats", "null", false},
  };
  for (std::size_t i = 0; i < out.size(); ++i) {
    const auto& [id, name, args, refused] = expected[i];
    EXPECT_EQ(out[i].id, id) << i;
    EXPECT_EQ(out[i].name, name) << i;
    EXPECT_EQ(out[i].args.dump(), args) << i;
    EXPECT_EQ(out[i].args_error.has_value(), refused) << i;
  }
}

// The events of a stream, and "failed:<text>" last when the turn failed.
std::vector<std::string> read_stream(const std::vector<std::string>& pieces) {
  EventLog log;
  OpenAiStreamReader reader(log.fn());
  for (const auto& p : pieces) reader.feed(p);
  // finish comes after the last piece, since only then is it known whether the stream ended
  // properly. Its status tells a whole answer from a cut or failed one.
  auto status = reader.finish();
  if (!status.ok()) log.events.push_back("failed:" + status.error().to_string());
  return log.events;
}

TEST(OpenAiStream, IsReadIntoEvents) {
  struct Case {
    const char* name;
    std::string stream;
    // The events as EventLog writes them. A call reads call:id:name:arguments, so a call without
    // an id shows two colons in a row, and usage reads prompt/completion tokens. A first entry
    // starting with two underscores marks a case that is checked by hand below.
    std::vector<std::string> events;
  };
  // The arguments are split in the middle of a key: {"ti and tle":"x"} join to {"title":"x"}. The
  // usage comes after the finish reason, in a chunk whose choices are empty, so the reader must
  // not stop at the finish reason.
  const std::string call_stream =
      "data: {\"choices\":[{\"delta\":{\"tool_calls\":[{\"index\":0,\"function\":{\"name\":\"create_task\",\"arguments\":\"{\\\"ti\"}}]}}]}\n\n"
      "data: {\"choices\":[{\"delta\":{\"tool_calls\":[{\"index\":0,\"function\":{\"arguments\":\"tle\\\":\\\"x\\\"}\"}}]}}]}\n\n"
      "data: {\"choices\":[{\"delta\":{},\"finish_reason\":\"tool_calls\"}]}\n\n"
      "data: {\"choices\":[],\"usage\":{\"prompt_tokens\":12,\"completion_tokens\":0}}\n\n"
      "data: [DONE]\n\n";
  // What ends a stream decides its outcome. Either [DONE] or a finish reason makes it whole, and
  // text after [DONE] is ignored. With neither, the turn fails and the collected call is held
  // back, since its arguments might be incomplete. An error member ends the turn at once: "swer"
  // is not delivered and no "done" follows. In the case with usage null, the earlier 5/1 is
  // forgotten, so no usage event appears, and the call comes out after the later text "t".
  const Case cases[] = {
      {"text in pieces, CRLF lines, comments",
       ": hi\r\nevent: message\r\ndata: {\"choices\":[{\"delta\":{\"role\":\"assistant\",\"content\":\"Hel\"}}]}\r\n\r\n"
       "data:{\"choices\":[{\"delta\":{\"content\":\"lo \xC3\xA9\"}}]}\n\ndata: [DONE]\n\ndata: {\"choices\":[{\"delta\":{\"content\":\"after\"}}]}\n",
       {"text:Hel", "text:lo \xC3\xA9", "done"}},
      {"a tool call in fragments, then usage", call_stream, {R"(call::create_task:{"title":"x"})", "usage:12/0", "done"}},
      {"only [DONE]", "data: [DONE]\n\n", {"done"}},
      {"a plain JSON body", "{\"choices\":[{\"message\":{\"content\":\"x\"}}]}",
       {"error:OpenAI returned no content. Check model name and API key permissions.", "done"}},
      {"an error inside the stream fails the turn with the service's words, told once",
       "data: {\"choices\":[{\"delta\":{\"content\":\"Half an\"}}]}\n\n"
       "data: {\"error\":{\"message\":\"rate limit reached\",\"type\":\"requests\"}}\n\n"
       "data: {\"choices\":[{\"delta\":{\"content\":\"swer\"},\"finish_reason\":\"stop\"}]}\n\ndata: [DONE]\n\n",
       {"text:Half an", "failed:ai error: OpenAI stream error: rate limit reached"}},
      {"an error value without a message is quoted whole",
       "data: {\"error\":{\"code\":500}}\n\n", {"failed:ai error: OpenAI stream error: {\"code\":500}"}},
      {"a stream that stops before the model finished is cut, and its calls are not sent",
       "data: {\"choices\":[{\"delta\":{\"content\":\"The first half\"}}]}\n\n"
       "data: {\"choices\":[{\"delta\":{\"tool_calls\":[{\"index\":0,\"id\":\"c1\",\"function\":{\"name\":\"f\",\"arguments\":\"{}\"}}]}}]}\n\n",
       {"text:The first half",
        "failed:network: the answer was cut short: the OpenAI stream ended before the model finished"}},
      {"a finish without the end marker is whole",
       "data: {\"choices\":[{\"delta\":{\"content\":\"All\"},\"finish_reason\":\"stop\"}]}\n\n", {"text:All", "done"}},
      {"a payload that is no JSON, then text", "data: {oops\n\ndata: {\"choices\":[{\"delta\":{\"content\":\"ok\"}}]}\ndata: [DONE]\n",
       {"__parse__", "text:ok", "done"}},
      {"a finish reason without delta does not flush; usage null resets",
       "data: {\"choices\":[{\"delta\":{\"tool_calls\":[{\"index\":1,\"function\":{\"name\":\"f\",\"arguments\":\"{}\"}}]}}],\"usage\":{\"prompt_tokens\":5,\"completion_tokens\":1}}\n"
       "data: {\"choices\":[{\"finish_reason\":\"stop\"}],\"usage\":null}\n"
       "data: {\"choices\":[{\"delta\":{\"content\":\"t\"}}]}\n"
       "data: [DONE]\n",
       {"text:t", "call::f:{}", "done"}},
      {"a last line without line feed", "data: {\"choices\":[{\"delta\":{\"content\":\"end\"}}]}\ndata: [DONE]", {"text:end", "done"}},
      {"a payload that is no JSON alone is told once", "data: {oops\n\n", {"__parse_only__"}},
  };
  for (const auto& c : cases) {
    // Each stream is read twice, once in one piece and once byte by byte. The second way splits
    // CRLF pairs, the "data:" prefix and the two-byte é, so the reader has to hold back incomplete
    // lines and must not decode half a character.
    std::vector<std::vector<std::string>> splittings{{c.stream}};
    std::vector<std::string> bytes;
    for (char ch : c.stream) bytes.emplace_back(1, ch);
    splittings.push_back(bytes);
    for (const auto& pieces : splittings) {
      auto events = read_stream(pieces);
      // These cases check only the start or end of the message, because the words in between come
      // from the JSON parser and are not ours to fix. Looking at events[0] requires that no case
      // in the table has an empty event list.
      if (c.events[0] == "__parse_only__") {
        ASSERT_EQ(events.size(), 2u) << c.name;
        EXPECT_TRUE(events[0].starts_with("error:OpenAI SSE parse: ")) << events[0];
        EXPECT_EQ(events[1], "done");
        continue;
      }
      if (c.events[0] == "__parse__") {
        ASSERT_EQ(events.size(), 3u) << c.name;
        EXPECT_TRUE(events[0].starts_with("error:OpenAI SSE parse: ")) << events[0];
        // The refused payload is quoted at the end of the error, and reading goes on with the next
        // line, so the text after it still arrives.
        EXPECT_TRUE(events[0].ends_with("; raw={oops")) << events[0];
        EXPECT_EQ(events[1], "text:ok");
        continue;
      }
      EXPECT_EQ(events, c.events) << c.name << " in " << pieces.size() << " pieces";
    }
  }
}

// Gives each test its own server, so handlers and recorded requests do not carry over from one
// test to the next.
class OpenAiFake : public ::testing::Test {
protected:
  // The base address stops at /v1 and the provider adds /chat/completions itself. Each call makes
  // a new provider, so tests that need one provider across several requests build their own.
  OpenAiProvider provider() { return OpenAiProvider("sk-test", "gpt-test", server.url("/v1")); }
  FakeHttpServer server;
};

TEST_F(OpenAiFake, CompleteSendsTheBearerKeyAndReadsTheAnswer) {
  // The counter lives in the handler, hence mutable: the first request gets a text and the later
  // ones a null content.
  server.on("/v1/chat/completions", [n = 0](const httplib::Request&, httplib::Response& res) mutable {
    if (n++ == 0) FakeHttpServer::json(res, 200, R"({"choices":[{"message":{"role":"assistant","content":"42"}}]})");
    else FakeHttpServer::json(res, 200, R"({"choices":[{"message":{"content":null}}]})");
  });
  auto reply = provider().complete("sys", "q");
  ASSERT_TRUE(reply.ok()) << reply.error().to_string();
  EXPECT_EQ(*reply, "42");
  // Taken before the second complete call, because last() would then return that newer request.
  auto req = server.last();
  EXPECT_EQ(req.target, "/v1/chat/completions");
  EXPECT_EQ(req.header("Authorization"), "Bearer sk-test");
  EXPECT_EQ(req.header("Content-Type"), "application/json");
  EXPECT_EQ(req.body, OpenAiProvider::complete_body("gpt-test", "sys", "q").dump());
  auto empty = provider().complete("sys", "q");
  ASSERT_FALSE(empty.ok());
  EXPECT_EQ(empty.error().to_string(), "ai error: OpenAI answered with no text");
}

TEST_F(OpenAiFake, AnAnswerWithoutTextIsAnErrorNeverAnEmptySuccess) {
  // All these answers come with status 200, so the failure has to be found in the body. An error
  // member is reported in the service's own words, ahead of the complaint about missing choices
  // that would also fit.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"id":"x","object":"chat.completion"})", "ai error: OpenAI answered without any choices"},
      {R"({"choices":[]})", "ai error: OpenAI answered without any choices"},
      {R"({"choices":[{"message":{"role":"assistant","content":null}}]})", "ai error: OpenAI answered with no text"},
      {R"({"choices":[{"message":{"role":"assistant","content":""}}]})", "ai error: OpenAI answered with no text"},
      {R"({"choices":[{"finish_reason":"stop"}]})", "ai error: OpenAI answered with no text"},
      {R"({"error":{"message":"model is loading","type":"server_error"}})", "ai error: OpenAI error: model is loading"},
  };
  // Captured by reference, so one handler serves the whole table. It is changed only before the
  // next request is sent and has to stay alive as long as requests come in.
  std::string body;
  server.on("/v1/chat/completions", [&body](const httplib::Request&, httplib::Response& res) {
    FakeHttpServer::json(res, 200, body);
  });
  for (const auto& [answer, text] : cases) {
    body = answer;
    auto reply = provider().complete("s", "u");
    ASSERT_FALSE(reply.ok()) << answer;
    EXPECT_EQ(reply.error().to_string(), text) << answer;
  }
}

TEST_F(OpenAiFake, ABaseAddressEndingInASlashReachesTheSamePath) {
  server.on("/v1/chat/completions", [](const httplib::Request&, httplib::Response& res) {
    FakeHttpServer::json(res, 200, R"({"choices":[{"message":{"content":"hi"}}]})");
  });
  // Trailing slashes, one or several, are dropped before the path is added. Otherwise "/v1/" would
  // lead to "/v1//chat/completions", which the handler is not registered for.
  for (const std::string base : {server.url("/v1"), server.url("/v1/"), server.url("/v1//")}) {
    OpenAiProvider p("k", "m", base);
    auto reply = p.complete("s", "u");
    ASSERT_TRUE(reply.ok()) << base << ": " << reply.error().to_string();
    EXPECT_EQ(server.last().target, "/v1/chat/completions") << base;
    EventLog log;
    // The handler answers with plain JSON even for a streamed turn. That gives an error event but
    // an ok status, as in the "a plain JSON body" case, so only the status and the path matter
    // here.
    ASSERT_TRUE(p.chat("s", J("[]"), J("[]"), log.fn()).ok()) << base;
    EXPECT_EQ(server.last().target, "/v1/chat/completions") << base;
  }
}

TEST_F(OpenAiFake, AStreamedTurnWithTextAndAToolCall) {
  server.on("/v1/chat/completions", [](const httplib::Request&, httplib::Response& res) {
    // The pieces do not match the events: the blank line ending the first one comes alone, and the
    // second is split inside the word "arguments". Its finish reason sits in the same chunk as the
    // call, which must still be delivered.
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
            (std::vector<std::string>{"text:On it", R"(call:c:pin_task:{"id":"t1","pinned":true})", "done"}));
  EXPECT_EQ(server.last().body, OpenAiProvider::chat_body("gpt-test", "sys", contents, tools).dump());
}

TEST_F(OpenAiFake, AModelThatRefusesTheTemperatureIsAskedOnceMoreWithoutIt) {
  // Counts how many refusals are left. Only a body with a temperature uses one up, so a retry
  // without it gets through, and setting it to 1 again arms the next round.
  int refusals = 1;
  server.on("/v1/chat/completions", [&refusals](const httplib::Request& req, httplib::Response& res) {
    if (refusals > 0 && req.body.find("\"temperature\"") != std::string::npos) {
      --refusals;
      FakeHttpServer::json(res, 400,
                           R"({"error":{"message":"Unsupported value: 'temperature' does not support 0.4 with this model. )"
                           R"(Only the default (1) value is supported.","type":"invalid_request_error","param":"temperature",)"
                           R"("code":"unsupported_value"}})");
    } else if (req.body.find("\"stream\":true") != std::string::npos) {
      FakeHttpServer::sse(res, {"data: {\"choices\":[{\"delta\":{\"content\":\"ok\"},\"finish_reason\":\"stop\"}]}\n\n",
                                "data: [DONE]\n\n"});
    } else {
      FakeHttpServer::json(res, 200, R"({"choices":[{"message":{"content":"ok"}}]})");
    }
  });
  // The name matches no known reasoning model, so the first request does carry a temperature and
  // only the service's refusal shows that it is unwanted.
  OpenAiProvider p("sk-test", "my-reasoner", server.url("/v1"));
  EventLog log;
  ASSERT_TRUE(p.chat("s", J(R"([{"role":"user","parts":[{"text":"hi"}]}])"), J("[]"), log.fn()).ok());
  // The refused first try leaves no trace in the events; the caller sees one ordinary turn.
  EXPECT_EQ(log.events, (std::vector<std::string>{"text:ok", "done"}));
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_TRUE(SortedJson::parse(requests[0].body).contains("temperature"));
  SortedJson second = SortedJson::parse(requests[1].body);
  EXPECT_FALSE(second.contains("temperature"));
  // Putting the value back must give the first body again, which proves that the retry removed
  // this one member and touched nothing else.
  second["temperature"] = 0.4;
  EXPECT_EQ(second, SortedJson::parse(requests[0].body));  // nothing else changed

  refusals = 1;
  auto reply = p.complete("s", "u");
  ASSERT_TRUE(reply.ok()) << reply.error().to_string();
  // Two more requests, not one: the provider does not remember the earlier refusal and offers the
  // temperature again in each new call.
  EXPECT_EQ(server.requests().size(), 4u);
  EXPECT_FALSE(SortedJson::parse(server.last().body).contains("temperature"));

  // A second refusal is the answer: one retry only.
  server.on("/v1/chat/completions", [](const httplib::Request&, httplib::Response& res) {
    // Refuses whatever the body holds, so the retry without a temperature fails as well.
    FakeHttpServer::json(res, 400, R"({"error":{"message":"Unsupported parameter: 'temperature'"}})");
  });
  auto refused = p.complete("s", "u");
  ASSERT_FALSE(refused.ok());
  // Four requests from before plus the first try and its single retry. A third try would make it
  // seven.
  EXPECT_EQ(server.requests().size(), 6u);
  EXPECT_EQ(refused.error().to_string(), R"(ai error: OpenAI HTTP 400 Bad Request: {"error":{"message":"Unsupported parameter: 'temperature'"}})");
}

TEST_F(OpenAiFake, AnUnknownModelSaysWhichSettingToChange) {
  server.on("/v1/chat/completions", [](const httplib::Request&, httplib::Response& res) {
    FakeHttpServer::json(res, 404, R"({"error":{"message":"The model `gpt-9` does not exist or you do not have access to it.","code":"model_not_found"}})");
  });
  OpenAiProvider p("sk-test", "gpt-9", server.url("/v1"));
  EventLog log;
  auto status = p.chat("s", J("[]"), J("[]"), log.fn());
  ASSERT_FALSE(status.ok());
  // Only the ending is compared: the hint is added behind the usual HTTP error text, which still
  // quotes the service's answer.
  EXPECT_TRUE(status.error().to_string().ends_with(
      " (the model \"gpt-9\" is unknown to OpenAI: choose another under Settings, AI provider, Model, the `ai.model` setting)"))
      << status.error().to_string();
  auto reply = p.complete("s", "u");
  ASSERT_FALSE(reply.ok());
  // The one-shot path has to give the same hint, so the setting's name is looked for here as well.
  EXPECT_NE(reply.error().to_string().find("`ai.model`"), std::string::npos);
}

TEST_F(OpenAiFake, AnErrorStatusARefusedPortAndACutStream) {
  server.on("/v1/chat/completions", [](const httplib::Request&, httplib::Response& res) {
    FakeHttpServer::json(res, 401, R"({"error":"bad key"})");
  });
  // One log serves all three failures in turn. It must still be empty after the first two, so that
  // the last comparison shows only what the cut stream delivered.
  EventLog log;
  auto status = provider().chat("s", J("[]"), J("[]"), log.fn());
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().to_string(), R"(ai error: OpenAI HTTP 401 Unauthorized: {"error":"bad key"})");
  // An HTTP error is told through the status alone. An event as well would report the same failure
  // twice.
  EXPECT_TRUE(log.events.empty());

  // No HTTP answer comes back from this port, so the error is of kind Net and not an ai error with
  // a status code, as the 401 above was.
  OpenAiProvider refused("sk-test", "m", "http://127.0.0.1:" + std::to_string(testing::refused_port()));
  auto net = refused.chat("s", J("[]"), J("[]"), log.fn());
  ASSERT_FALSE(net.ok());
  EXPECT_EQ(net.error().kind(), AppError::Kind::Net);
  EXPECT_TRUE(log.events.empty());

  FakeHttpServer cut_server;
  cut_server.on("/v1/chat/completions", [](const httplib::Request&, httplib::Response& res) {
    // The connection breaks inside the second event. The first is complete and is delivered, while
    // the rest, {"cho, is no full line and must not show up as text or as a parse error.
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

namespace quillo::ai::providers {
namespace {

using testing::EventLog;
using testing::FakeHttpServer;

TEST(OpenAiLimit, AReplyCutAtTheTokenLimitIsMarkedInTheTurnAndRefusedAsAOneShotAnswer) {
  FakeHttpServer server;
  server.on("/v1/chat/completions", [](const httplib::Request& req, httplib::Response& res) {
    // The one-shot body has no stream member, so the default false sends it to the plain JSON
    // branch.
    if (SortedJson::parse(req.body).value("stream", false)) {
      // The line feeds stand in ordinary literals next to the raw ones, because a raw literal
      // would send a backslash and an n instead of a line end.
      FakeHttpServer::sse(res, {R"(data: {"choices":[{"index":0,"delta":{"content":"The first half"}}]})" "\n\n",
                                R"(data: {"choices":[{"index":0,"delta":{},"finish_reason":"length"}]})" "\n\n",
                                "data: [DONE]\n\n"});
    } else {
      FakeHttpServer::json(res, 200,
                           R"({"choices":[{"index":0,"message":{"role":"assistant","content":"- one\n- tw"},"finish_reason":"length"}]})");
    }
  });
  OpenAiProvider provider("sk-test", "gpt-test", server.url("/v1"));
  EventLog log;
  ASSERT_TRUE(provider.chat("s", SortedJson::parse(R"([{"role":"user","parts":[{"text":"q"}]}])"), SortedJson::array(), log.fn()).ok());
  // The streamed turn succeeds: its text has already been passed on, so the final event only marks
  // it as cut.
  EXPECT_EQ(log.events, (std::vector<std::string>{"text:The first half", "done:cut"}));
  // A one-shot caller would get "- one\n- tw" with no sign that the rest is missing, so here the
  // same finish reason is an error and the partial text is not returned.
  auto reply = provider.complete("s", "u");
  ASSERT_FALSE(reply.ok());
  EXPECT_EQ(reply.error().to_string(),
            "ai error: the answer was cut short: OpenAI stopped at the model's output token limit");
}

TEST(OpenAiKey, AServerWithoutAKeyGetsNoAuthorizationHeader) {
  FakeHttpServer server;
  server.on("/v1/chat/completions", [](const httplib::Request&, httplib::Response& res) {
    FakeHttpServer::json(res, 200, R"({"choices":[{"message":{"role":"assistant","content":"hi"}}]})");
  });
  // The custom provider with no key stored, as the settings make it.
  AiConfig config{"custom", "local-model", std::nullopt, server.url("/v1")};
  // Goes through build_provider instead of the constructor, so that the path from a config without
  // a key to the request headers is covered too.
  auto provider = build_provider(config);
  ASSERT_TRUE(provider.ok()) << provider.error().to_string();
  ASSERT_TRUE((*provider)->complete("s", "u").ok());
  // The header must be missing altogether, not sent as "Bearer " with nothing behind it. The chat
  // call below checks the same for streamed turns.
  EXPECT_FALSE(server.last().has_header("Authorization"));
  EventLog log;
  ASSERT_TRUE((*provider)->chat("s", SortedJson::array(), SortedJson::array(), log.fn()).ok());
  EXPECT_FALSE(server.last().has_header("Authorization"));
  // A key, when there is one, goes as the bearer token.
  config.api_key = "sk-local";
  // A new provider is built from the changed config. It is a temporary that lives until the end of
  // this statement, which is long enough for the request to finish.
  ASSERT_TRUE(build_provider(config).value()->complete("s", "u").ok());
  EXPECT_EQ(server.last().header("Authorization"), "Bearer sk-local");
}

}  // namespace
}  // namespace quillo::ai::providers
