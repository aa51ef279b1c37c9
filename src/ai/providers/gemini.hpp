#pragma once
// The Gemini generateContent provider: the canonical conversation and tools are its own, sent
// as they are; one ordinary request per call. The key travels in the x-goog-api-key header.
#include <string>

#include "ai/provider.hpp"
#include "net/http.hpp"

namespace quillo::ai::providers {

class GeminiProvider final : public AiProvider {
public:
  // `models_url`: the service's ".../v1beta/models" address (tests point it at a fake).
  GeminiProvider(std::string api_key, std::string model, std::string models_url, net::Options http = {});

  Result<std::string> complete(const std::string& system, const std::string& user) override;
  Status chat(const std::string& system, SortedJson contents, SortedJson tools, EventFn on_event) override;
  const char* name() const override { return "gemini"; }

  static SortedJson complete_body(const std::string& system, const std::string& user);
  static SortedJson chat_body(const std::string& system, SortedJson contents, SortedJson tools);
  // Turns a parsed answer into events (without the final Done); returns text parts + calls seen.
  static int interpret_answer(const SortedJson& answer, const std::string& model, const std::string& raw,
                              const EventFn& on_event);

private:
  Result<net::Response> post(const SortedJson& body) const;

  std::string api_key_;
  std::string model_;
  std::string models_url_;
  net::Client http_;
};

// Model names go into the request path: letters, digits, '.', '_' and '-' only.
bool valid_gemini_model(std::string_view model);

}  // namespace quillo::ai::providers
