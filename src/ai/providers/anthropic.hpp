#pragma once
// The Anthropic messages provider: one ordinary request per call, no tools, no streaming.
#include <cstdint>
#include <string>
#include <string_view>

#include "ai/provider.hpp"
#include "net/http.hpp"

namespace quillo::ai::providers {

struct WholeAnswer;  // ai/providers/common.hpp

class AnthropicProvider final : public AiProvider {
public:
  // `messages_url`: the service's ".../v1/messages" endpoint (tests point it at a fake).
  AnthropicProvider(std::string api_key, std::string model, std::string messages_url, net::Options http = {});

  Result<std::string> complete(const std::string& system, const std::string& user) override;
  Status chat(const std::string& system, SortedJson contents, SortedJson tools, EventFn on_event) override;
  const char* name() const override { return "anthropic"; }

  static SortedJson body(const std::string& model, const std::string& system, SortedJson messages);
  // The model's output limit in tokens, and the "max_tokens" asked of it: half that limit, at
  // most 8,192, so long digests and break-downs fit while a whole answer stays minutes, not tens.
  static std::uint32_t output_limit(std::string_view model);
  static std::uint32_t max_tokens(std::string_view model);
  // One message per turn; a turn with images carries them as base64 image blocks before its text.
  static SortedJson messages(const SortedJson& contents);
  // The texts of the answer's "text" blocks, joined with nothing between them.
  static std::string answer_text(const SortedJson& answer);

private:
  Result<WholeAnswer> post_messages(const std::string& system, SortedJson messages) const;

  std::string api_key_;
  std::string model_;
  std::string messages_url_;
  net::Client http_;
};

}  // namespace quillo::ai::providers
