#pragma once
// A scripted model service for chat tests on 127.0.0.1, speaking the streamed wire formats of
// both tool-calling providers: OpenAI-style chat completions as server-sent events (reached through
// the "custom" provider, as a local OpenAI-compatible server would be, or the "openai" one) and
// Gemini's streamGenerateContent with alt=sse; and Anthropic's messages, answered whole (its turns'
// calls are not sent). Each request takes the next scripted turn; the last repeats.
// Like the strict servers people run, the OpenAI side issues call ids of its own ("call_mock0",
// ...) and refuses (400) a request whose assistant calls or tool results carry an id it never
// issued, or a message whose content is null.
//
//   ScriptedModel model(h.app());
//   model.use_gemini();
//   model.script({{{"Sure."}, {{"list_tasks", {{"filter", "today"}}}}}, {{"Done."}}});
//   h.ok("chat_send", {{"userMessage", "what's on?"}});
//   ... wait for "chat:done" ...; model.bodies()[1]  // the second request as sent
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "fakes/credential_store.hpp"
#include "fakes/http_fake.hpp"
#include "model/json.hpp"

namespace quillo::testing {

struct ScriptedCall {
  ScriptedCall(std::string n, Json a = Json::object(), std::optional<std::string> sig = std::nullopt)
      : name(std::move(n)), args(std::move(a)), signature(std::move(sig)) {}
  std::string name;
  Json args;
  std::optional<std::string> signature;  // Gemini's thoughtSignature
};

// How a streamed turn ends.
enum class TurnEnd {
  Finished,     // the finish reason and the end marker
  StreamError,  // an error chunk after the text, as a service that gives up mid-answer sends it
  Cut,          // the stream simply stops after the text: no finish, no end marker
  TokenLimit,   // the model stops at its output token limit: the services' own finish reason for it
};

struct ScriptedTurn {
  ScriptedTurn(std::vector<std::string> t = {}, std::vector<ScriptedCall> c = {}, int s = 200,
               TurnEnd e = TurnEnd::Finished)
      : text(std::move(t)), calls(std::move(c)), status(s), end(e) {}
  std::vector<std::string> text;  // streamed one piece per event
  std::vector<ScriptedCall> calls;
  int status;  // anything else answers that HTTP status with an error body
  TurnEnd end;
};

class ScriptedModel {
public:
  explicit ScriptedModel(App& app);

  // The OpenAI-compatible protocol through the "custom" provider (no key needed).
  void use_openai();
  // Gemini, with a key stored and the model "gemini-test".
  void use_gemini();
  // The "openai" provider with a key stored, and Anthropic with a key and the model "claude-test".
  void use_openai_service();
  void use_anthropic();
  // The four providers by their setting: "custom", "openai", "gemini" or "anthropic".
  void use(const std::string& provider);
  void script(std::vector<ScriptedTurn> turns);

  // The JSON bodies of the requests received, in order.
  std::vector<Json> bodies() const;
  std::size_t calls() const { return server_.requests().size(); }

private:
  ScriptedTurn next();

  // Why the server would refuse this request body, or empty when it is acceptable.
  std::string refusal(const Json& body) const;

  FakeHttpServer server_;
  std::shared_ptr<FakeCredentialStore> store_;
  App& app_;
  mutable std::mutex mu_;
  std::vector<ScriptedTurn> turns_{ScriptedTurn{{"ok"}, {}}};
  std::size_t served_ = 0;
  std::vector<std::string> issued_ids_;
};

}  // namespace quillo::testing
