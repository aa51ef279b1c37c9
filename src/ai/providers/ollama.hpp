#pragma once
// The local Ollama server's chat endpoint: one ordinary request per call, no key, no tools.
#include <string>

#include "ai/provider.hpp"
#include "net/http.hpp"

namespace quillo::ai::providers {

struct WholeAnswer;  // ai/providers/common.hpp

class OllamaProvider final : public AiProvider {
public:
  // Every trailing "/" of `base_url` is dropped before "/api/chat" is appended.
  OllamaProvider(std::string model, std::string base_url, net::Options http = {});

  Result<std::string> complete(const std::string& system, const std::string& user) override;
  Status chat(const std::string& system, SortedJson contents, SortedJson tools, EventFn on_event) override;
  const char* name() const override { return "ollama"; }

  static SortedJson body(const std::string& model, const std::string& system, const SortedJson& messages);
  // One message per turn; a turn's images go in its "images" list, as base64.
  static SortedJson messages(const SortedJson& contents);
  std::string chat_url() const;

private:
  Result<WholeAnswer> post_chat(const std::string& system, const SortedJson& messages) const;

  std::string model_;
  std::string base_url_;
  net::Client http_;
};

}  // namespace quillo::ai::providers
