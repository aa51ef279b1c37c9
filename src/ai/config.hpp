#pragma once
// Which provider serves a request: read afresh from the settings for every request, never cached.
//
//   auto provider = QTRY(ai::resolve_provider(app));        // any failure as Ai, display text kept
//   auto reply = QTRY(provider->complete(system, user));
//
// The chat agent uses load_ai_config + build_provider to report failures its own way, and may
// hand build_provider a cancel token (net::Options::cancel) to stop a turn.
#include <memory>
#include <optional>
#include <string>

#include "ai/provider.hpp"
#include "db/db.hpp"
#include "net/http.hpp"
#include "platform/secrets.hpp"

namespace quillo {
struct App;
}

namespace quillo::ai {

struct AiConfig {
  std::string provider;                 // "gemini", "openai", "anthropic", "ollama" or "custom"
  std::string model;                    // the provider's default when unset, blank or retired
  std::optional<std::string> api_key;   // absent for "ollama" and when none is stored
  std::optional<std::string> base_url;  // absent when unset or blank
};

// The services' own addresses. The app uses these; tests register their own on the App to point
// every provider at loopback fakes.
struct Endpoints {
  std::string gemini_models = "https://generativelanguage.googleapis.com/v1beta/models";
  std::string anthropic_messages = "https://api.anthropic.com/v1/messages";
  std::string openai_base = "https://api.openai.com/v1";
  std::string ollama_base = "http://127.0.0.1:11434";
};

Result<AiConfig> load_ai_config(const Db& db, platform::CredentialStore& store);
Result<AiConfig> load_ai_config(const App& app);

// Makes no request. `ai.base_url` counts for "custom" and "ollama" only, so an OpenAI key never
// goes to an address left over from another provider.
Result<std::unique_ptr<AiProvider>> build_provider(AiConfig config, const Endpoints& endpoints = {},
                                                   net::Options http = {});
// With the endpoints registered on the app (or the services' own).
Result<std::unique_ptr<AiProvider>> build_provider(const App& app, AiConfig config, net::Options http = {});

// load + build; any failure becomes Ai with the failure's display text ("ai error: ai error: no
// Gemini API key").
Result<std::unique_ptr<AiProvider>> resolve_provider(const App& app, net::Options http = {});

}  // namespace quillo::ai
