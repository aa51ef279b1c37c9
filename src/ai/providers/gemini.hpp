#pragma once
// The Gemini provider: the canonical conversation and tools are its own, sent as they are; one
// ordinary generateContent request for `complete`, a streamed one (streamGenerateContent as
// server-sent events) for `chat`. The key travels in the x-goog-api-key header.
#include <string>
#include <string_view>

#include "ai/provider.hpp"
#include "net/http.hpp"
#include "net/sse.hpp"

namespace quillo::ai::providers {

// The state of one streamed turn: feed it the body's bytes, then finish it. Text is delivered
// chunk by chunk as it arrives; calls as their chunk is read.
class GeminiStreamReader {
public:
  GeminiStreamReader(std::string model, EventFn on_event) : model_(std::move(model)), on_event_(std::move(on_event)) {}
  void feed(std::string_view bytes);
  // Reports an empty turn and the usage; Done comes last, marked cut when a candidate stopped at
  // the output token limit. A failed turn (an error inside the stream, an answer that is no JSON,
  // a stream cut before the model finished) only returns its failure.
  Status finish();

private:
  void handle_line(std::string_view line);
  void handle_chunk(const SortedJson& chunk);

  std::string model_;
  EventFn on_event_;
  net::SseLineSplitter lines_;
  std::string raw_;  // the first bytes, quoted when the answer held nothing
  bool data_seen_ = false;
  int text_parts_ = 0;
  int calls_ = 0;
  bool finish_seen_ = false;  // a candidate gave its finish reason
  bool token_limit_ = false;  // ... the output token limit
  std::optional<AppError> failure_;
  Usage usage_;
};

class GeminiProvider final : public AiProvider {
public:
  // `models_url`: the service's ".../v1beta/models" address (tests point it at a fake).
  GeminiProvider(std::string api_key, std::string model, std::string models_url, net::Options http = {});

  Result<std::string> complete(const std::string& system, const std::string& user) override;
  Status chat(const std::string& system, SortedJson contents, SortedJson tools, EventFn on_event) override;
  const char* name() const override { return "gemini"; }

  static SortedJson complete_body(const std::string& system, const std::string& user);
  static SortedJson chat_body(const std::string& model, const std::string& system, SortedJson contents,
                              SortedJson tools);
  // Whether a chat turn asks the model not to think (a thinking budget of 0): only the flash
  // models (flash-lite among them) allow that.
  static bool turns_thinking_off(std::string_view model);
  // A 400 whose words name the thinking or its budget: the turn is sent once more without it.
  static bool refuses_thinking_budget(const net::Response& response);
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
