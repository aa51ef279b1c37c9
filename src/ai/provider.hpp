#pragma once
// The one interface through which the back end reaches a model service.
//
// One-shot use (a command body, already on the blocking pool):
//   auto provider = QTRY(ai::resolve_provider(app));            // ai/config.hpp
//   std::string reply = QTRY(provider->complete(system_text, user_text));
//
// A chat turn (the agent): `contents` is the conversation in the canonical form below, `tools` the
// catalogue (ai/tools.hpp); events arrive on the calling thread, one at a time, Done last:
//   provider->chat(system_text, contents, ai::build_tool_declarations(), [&](ai::StreamEvent ev) { ... });
//
// Canonical conversation (`contents`): a list of turns {"role": "user"|"model", "parts": [...]},
// each part one of {"text": t}, {"inline_data": {"mime_type", "data"}},
// {"functionCall": {"id"?, "name", "args"}, "thoughtSignature"?: s}, {"functionResponse": {"id"?, "name", "response"}}.
// A model turn's function calls are answered, in the same order, by the function responses of
// the user turn that follows it; "id" is the service's own id for the call, when it gave one.
//
// Every call blocks its thread until the answer is read; cancel it with the token given to
// build_provider. Providers keep no state between calls and are built anew for each request.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

#include "model/error.hpp"

namespace quillo::ai {

// Values built for the model services are written with the members of every object in
// ascending key order: nlohmann's plain json keeps its objects sorted.
using SortedJson = nlohmann::json;

struct TextDelta {
  std::string text;
};
struct FunctionCall {
  // The service's own id for the call, sent back unchanged with the call and with its answer
  // (services refuse ids they did not issue); empty when the service gave none.
  std::string id;
  std::string name;  // empty when the model gave none
  SortedJson args;   // null when the model gave none (or they were no JSON)
  // Set when the model's arguments were text that is no JSON: the parser's words.
  std::optional<std::string> args_error;
  std::optional<std::string> thought_signature;
};
struct Usage {
  std::uint32_t prompt_tokens = 0;
  std::uint32_t completion_tokens = 0;
};
struct Done {
  // The model stopped at its output token limit: what it said is no whole answer.
  bool cut = false;
};
struct ErrorEvent {
  std::string text;  // meant for the user; never holds a key
};

using StreamEvent = std::variant<TextDelta, FunctionCall, Usage, Done, ErrorEvent>;
using EventFn = std::function<void(StreamEvent)>;

class AiProvider {
public:
  virtual ~AiProvider() = default;
  // A system text and a user text in, the reply text out (empty when the answer holds none).
  virtual Result<std::string> complete(const std::string& system, const std::string& user) = 0;
  // One model turn. The result says only whether the turn failed; `on_event` is never called
  // after the call returns. A turn that failed (a refused request, an error inside the stream,
  // an answer cut short) says so by its result alone, with no Error or Done event for it.
  virtual Status chat(const std::string& system, SortedJson contents, SortedJson tools, EventFn on_event) = 0;
  // "gemini", "openai", "anthropic" or "ollama".
  virtual const char* name() const = 0;
};

}  // namespace quillo::ai
