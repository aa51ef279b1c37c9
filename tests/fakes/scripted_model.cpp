/*
 * Plays a scripted conversation to the app in three wire formats: OpenAI-style and Gemini event
 * streams, and a single Anthropic JSON message. Each handler takes the next turn from a shared
 * script and renders it, or answers the turn's error status. The OpenAI-style handler also
 * remembers the tool call ids it issues and refuses requests that refer to others. The use
 * functions switch the app's settings between providers, while the script and its position carry
 * on across the switch.
 */
#include "fakes/scripted_model.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "ai/config.hpp"
#include "db/settings.hpp"

namespace quillo::testing {

namespace {

// The blank line is what ends a server-sent event.
std::string event(const Json& chunk) { return "data: " + chunk.dump() + "\n\n"; }

// Text deltas, then each call's arguments in two fragments (as services split them), then the
// finish and the end marker.
std::vector<std::string> openai_events(const ScriptedTurn& t, const std::vector<std::string>& ids) {
  // Text goes out before the turn's ending is looked at, so a failing turn still delivers its text
  // first. The three early endings return before the calls are written, so a turn with one of them
  // sends no tool calls.
  std::vector<std::string> out;
  for (const auto& piece : t.text)
    out.push_back(event({{"choices", {{{"index", 0}, {"delta", {{"content", piece}}}}}}}));
  if (t.end == TurnEnd::StreamError) {
    out.push_back(event({{"error", {{"message", "upstream model crashed"}, {"type", "server_error"}}}}));
    out.push_back("data: [DONE]\n\n");
    return out;
  }
  // The stream closes without a finish reason or the end marker, which is how a client can tell it
  // was cut.
  if (t.end == TurnEnd::Cut) return out;
  if (t.end == TurnEnd::TokenLimit) {
    out.push_back(event({{"choices", {{{"index", 0}, {"delta", Json::object()}, {"finish_reason", "length"}}}}}));
    out.push_back("data: [DONE]\n\n");
    return out;
  }
  for (std::size_t i = 0; i < t.calls.size(); ++i) {
    // Arguments travel as JSON text, so a fragment need not parse alone: {"a":1} has 7 characters
    // and splits into {"a and ":1}.
    std::string args = t.calls[i].args.dump();
    std::size_t half = args.size() / 2;
    Json first = {{"index", i}, {"id", ids.at(i)}, {"type", "function"},
                  {"function", {{"name", t.calls[i].name}, {"arguments", args.substr(0, half)}}}};
    // Only the first fragment has the id and name; the index ties this one to it.
    Json second = {{"index", i}, {"function", {{"arguments", args.substr(half)}}}};
    out.push_back(event({{"choices", {{{"index", 0}, {"delta", {{"tool_calls", {first}}}}}}}}));
    out.push_back(event({{"choices", {{{"index", 0}, {"delta", {{"tool_calls", {second}}}}}}}}));
  }
  out.push_back(event({{"choices", {{{"index", 0}, {"delta", Json::object()},
                                      {"finish_reason", t.calls.empty() ? "stop" : "tool_calls"}}}}}));
  out.push_back("data: [DONE]\n\n");
  return out;
}

// Here calls are sent whole, with arguments as JSON rather than text and without ids, and no end
// marker follows. They share the last event with the finish reason, so StreamError and Cut drop
// them, while TokenLimit still sends them, unlike in openai_events().
std::vector<std::string> gemini_events(const ScriptedTurn& t) {
  std::vector<std::string> out;
  for (const auto& piece : t.text)
    out.push_back(event({{"candidates", {{{"content", {{"role", "model"}, {"parts", {{{"text", piece}}}}}}}}}}));
  Json parts = Json::array();
  for (const auto& c : t.calls) {
    Json part = {{"functionCall", {{"name", c.name}, {"args", c.args}}}};
    if (c.signature) part["thoughtSignature"] = *c.signature;
    parts.push_back(part);
  }
  if (t.end == TurnEnd::StreamError) {
    out.push_back(event({{"error", {{"code", 500}, {"message", "upstream model crashed"}, {"status", "INTERNAL"}}}}));
    return out;
  }
  if (t.end == TurnEnd::Cut) return out;
  Json last = {{"content", {{"role", "model"}, {"parts", parts}}},
               {"finishReason", t.end == TurnEnd::TokenLimit ? "MAX_TOKENS" : "STOP"}};
  out.push_back(event({{"candidates", {last}}, {"usageMetadata", {{"promptTokenCount", 10}, {"candidatesTokenCount", 2}}}}));
  return out;
}

}  // namespace

ScriptedModel::ScriptedModel(App& app) : store_(std::make_shared<FakeCredentialStore>()), app_(app) {
  app.manage<platform::CredentialStore>(store_);
  ai::Endpoints e;
  e.openai_base = server_.url("/v1");
  e.gemini_models = server_.url("/v1beta/models");
  e.anthropic_messages = server_.url("/v1/messages");
  app.manage(std::make_shared<ai::Endpoints>(e));
  server_.on("/v1/chat/completions", [this](const httplib::Request& req, httplib::Response& res) {
    // The turn is taken even when the request is refused, so a refusal uses up a step of the
    // script. It also takes precedence over the turn's own status.
    std::string why = refusal(Json::parse(req.body));
    ScriptedTurn t = next();
    if (!why.empty()) return FakeHttpServer::json(res, 400, Json{{"error", {{"message", why}}}}.dump());
    if (t.status != 200) return FakeHttpServer::json(res, t.status, R"({"error":{"message":"overloaded"}})");
    std::vector<std::string> ids;
    {
      std::lock_guard lock(mu_);
      for (std::size_t i = 0; i < t.calls.size(); ++i) {
        // Numbering runs over the model's lifetime, so ids stay unique across turns: two calls in
        // the first turn get call_mock0 and call_mock1, and the next turn starts at call_mock2.
        ids.push_back("call_mock" + std::to_string(issued_ids_.size()));
        issued_ids_.push_back(ids.back());
      }
    }
    FakeHttpServer::sse(res, openai_events(t, ids));
  });
  // The server matches paths exactly, so the model name here must be the one use_gemini() stores.
  server_.on("/v1beta/models/gemini-test:streamGenerateContent", [this](const httplib::Request&, httplib::Response& res) {
    ScriptedTurn t = next();
    if (t.status != 200) return FakeHttpServer::json(res, t.status, R"({"error":{"code":503}})");
    FakeHttpServer::sse(res, gemini_events(t));
  });
  server_.on("/v1/messages", [this](const httplib::Request&, httplib::Response& res) {
    ScriptedTurn t = next();
    if (t.status != 200) return FakeHttpServer::json(res, t.status, R"({"type":"error","error":{"type":"overloaded_error","message":"Overloaded"}})");
    std::string text;
    // This reply is not streamed, so the pieces are joined into one text block. The turn's calls
    // are left out, and StreamError or Cut ends as a normal end_turn.
    for (const auto& piece : t.text) text += piece;
    Json answer = {{"type", "message"},
                   {"role", "assistant"},
                   {"content", Json::array({{{"type", "text"}, {"text", text}}})},
                   {"stop_reason", t.end == TurnEnd::TokenLimit ? "max_tokens" : "end_turn"}};
    FakeHttpServer::json(res, 200, answer.dump());
  });
  use_openai();
}

void ScriptedModel::use_openai_service() {
  EXPECT_TRUE(settings_set(app_.db, "ai.provider", "openai").ok());
  EXPECT_TRUE(settings_set(app_.db, "ai.model", "gpt-test").ok());
  EXPECT_TRUE(store_->write("openai_api_key", "sk-test").ok());
}

void ScriptedModel::use_anthropic() {
  EXPECT_TRUE(settings_set(app_.db, "ai.provider", "anthropic").ok());
  EXPECT_TRUE(settings_set(app_.db, "ai.model", "claude-test").ok());
  EXPECT_TRUE(store_->write("anthropic_api_key", "ak-test").ok());
}

// An unknown name records a test failure but lets the test go on with the provider it had.
void ScriptedModel::use(const std::string& provider) {
  if (provider == "custom") use_openai();
  else if (provider == "openai") use_openai_service();
  else if (provider == "gemini") use_gemini();
  else if (provider == "anthropic") use_anthropic();
  else ADD_FAILURE() << "no such provider: " << provider;
}

void ScriptedModel::use_openai() {
  EXPECT_TRUE(settings_set(app_.db, "ai.provider", "custom").ok());
  EXPECT_TRUE(settings_set(app_.db, "ai.model", "local-model").ok());
}

void ScriptedModel::use_gemini() {
  EXPECT_TRUE(settings_set(app_.db, "ai.provider", "gemini").ok());
  EXPECT_TRUE(settings_set(app_.db, "ai.model", "gemini-test").ok());
  EXPECT_TRUE(store_->write("gemini_api_key", "g-key").ok());
}

// Restarts at the first turn. An empty script becomes a single "ok" turn because next() needs at
// least one. Issued ids are kept, so a conversation begun under an earlier script is still
// accepted.
void ScriptedModel::script(std::vector<ScriptedTurn> turns) {
  std::lock_guard lock(mu_);
  if (turns.empty()) turns.push_back(ScriptedTurn{{"ok"}, {}});
  turns_ = std::move(turns);
  served_ = 0;
}

ScriptedTurn ScriptedModel::next() {
  std::lock_guard lock(mu_);
  // The index is clamped to the last turn, so a script of two turns serves 0, 1, 1 and so on. With
  // no turns, size() - 1 would wrap around.
  ScriptedTurn t = turns_[std::min(served_, turns_.size() - 1)];
  ++served_;
  return t;
}

// Returns the reason to reject a request, or an empty string to accept it. The lock is held
// throughout because the lambda reads the issued ids, which other requests may be extending.
std::string ScriptedModel::refusal(const Json& body) const {
  std::lock_guard lock(mu_);
  auto issued = [&](const Json& id) {
    return id.is_string() && std::find(issued_ids_.begin(), issued_ids_.end(), id.get<std::string>()) != issued_ids_.end();
  };
  for (const auto& m : body.value("messages", Json::array())) {
    // This applies to assistant messages that carry only tool calls too: they need a content
    // value, even an empty string.
    if (!m.contains("content") || m["content"].is_null()) return "messages: content must not be null";
    for (const auto& call : m.value("tool_calls", Json::array()))
      if (!issued(call.value("id", Json()))) return "tool call id " + call.value("id", Json()).dump() + " was never issued";
    // A tool result must name an issued id; a missing one reads as null and is refused.
    if (m.value("role", "") == "tool" && !issued(m.value("tool_call_id", Json())))
      return "tool_call_id " + m.value("tool_call_id", Json()).dump() + " answers no call";
  }
  return {};
}

// Parses the logged bodies in arrival order, refused requests included; a body that is not JSON
// makes the parse throw.
std::vector<Json> ScriptedModel::bodies() const {
  std::vector<Json> out;
  for (const auto& r : server_.requests()) out.push_back(Json::parse(r.body));
  return out;
}

}  // namespace quillo::testing
