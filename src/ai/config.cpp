/*
 * Turns the stored AI settings into a provider object that can answer requests. load_ai_config
 * gathers name, model, key and address into an AiConfig, and build_provider picks the matching
 * class and moves those values into it. The overloads taking an App supply the credential store or
 * the endpoints and then call the general ones, while resolve_provider chains both steps. A key
 * that is not stored is no error in the loading code here; building refuses it for the providers
 * that need one.
 */
#include "ai/config.hpp"

#include "ai/keys.hpp"
#include "ai/providers/anthropic.hpp"
#include "ai/providers/gemini.hpp"
#include "ai/providers/ollama.hpp"
#include "ai/providers/openai.hpp"
#include "app/app.hpp"
#include "db/settings.hpp"

namespace quillo::ai {

namespace {

// True for an empty string too, since nothing is found in it. Only ASCII white space counts.
bool blank(const std::string& s) {
  return s.find_first_not_of(" \t\n\r\f\v") == std::string::npos;
}

}  // namespace

Result<AiConfig> load_ai_config(const Db& db, platform::CredentialStore& store) {
  AiConfig config;
  config.provider = QTRY(read_ai_provider(db));
  config.model = QTRY(read_ai_model(db, config.provider));
  // A blank address is left unset so that value_or in build_provider falls back to the default
  // endpoint. Any other value is kept as stored, surrounding blanks included.
  if (auto base = QTRY(settings_get(db, setting_key::ai_base_url)); base && !blank(*base)) config.base_url = std::move(base);
  const std::string& p = config.provider;
  // Just the chosen provider's key is looked up. "custom" shares the stored OpenAI key, and
  // "ollama" passes through without one.
  if (p == "gemini") config.api_key = QTRY(get_api_key(db, store, KeyService::Gemini));
  else if (p == "openai" || p == "custom") config.api_key = QTRY(get_api_key(db, store, KeyService::OpenAi));
  else if (p == "anthropic") config.api_key = QTRY(get_api_key(db, store, KeyService::Anthropic));
  else if (p != "ollama") return AppError::ai("unknown provider: " + p);
  return config;
}

Result<AiConfig> load_ai_config(const App& app) { return load_ai_config(app.db, *platform::credential_store(app)); }

Result<std::unique_ptr<AiProvider>> build_provider(AiConfig c, const Endpoints& endpoints, net::Options http) {
  using namespace providers;
  std::unique_ptr<AiProvider> out;
  if (c.provider == "gemini") {
    if (!c.api_key) return AppError::ai("no Gemini API key");
    out = std::make_unique<GeminiProvider>(std::move(*c.api_key), std::move(c.model), endpoints.gemini_models,
                                           std::move(http));
  } else if (c.provider == "openai") {
    if (!c.api_key) return AppError::ai("no OpenAI API key");
    out = std::make_unique<OpenAiProvider>(std::move(*c.api_key), std::move(c.model), endpoints.openai_base,
                                           std::move(http));
  } else if (c.provider == "anthropic") {
    if (!c.api_key) return AppError::ai("no Anthropic API key");
    out = std::make_unique<AnthropicProvider>(std::move(*c.api_key), std::move(c.model), endpoints.anthropic_messages,
                                              std::move(http));
  } else if (c.provider == "ollama") {
    out = std::make_unique<OllamaProvider>(std::move(c.model), c.base_url.value_or(endpoints.ollama_base),
                                           std::move(http));
  } else if (c.provider == "custom") {
    // A custom service is driven by the OpenAI class at its own address. Its key is optional, so a
    // missing one is handed on as an empty string instead of being refused.
    out = std::make_unique<OpenAiProvider>(c.api_key.value_or(""), std::move(c.model),
                                           c.base_url.value_or(endpoints.openai_base), std::move(http));
  } else {
    // load_ai_config already rejects unknown names; this catches a config that a caller filled in
    // by itself.
    return AppError::ai("unknown provider: " + c.provider);
  }
  return out;
}

Result<std::unique_ptr<AiProvider>> build_provider(const App& app, AiConfig config, net::Options http) {
  // Without endpoints registered on the app, a default-constructed set supplies the services' own
  // addresses.
  auto endpoints = app.state<Endpoints>();
  return build_provider(std::move(config), endpoints ? *endpoints : Endpoints{}, std::move(http));
}

Result<std::unique_ptr<AiProvider>> resolve_provider(const App& app, net::Options http) {
  auto config = load_ai_config(app);
  if (!config) return AppError::ai(config.error().to_string());
  auto provider = build_provider(app, std::move(config).value(), std::move(http));
  if (!provider) return AppError::ai(provider.error().to_string());
  return provider;
}

}  // namespace quillo::ai
