#pragma once
// The OpenAI chat-completions provider (also any service speaking the same protocol): one
// ordinary request for `complete`, a streamed one (server-sent events) for `chat`, with the
// model's function calls assembled from their streamed fragments.
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "ai/provider.hpp"
#include "net/http.hpp"
#include "net/sse.hpp"

namespace quillo::ai::providers {

// Function calls being assembled from stream fragments, keyed by their index.
class ToolCallAssembler {
public:
  // One element of a delta's "tool_calls" list.
  void add_fragment(const SortedJson& fragment);
  // Sends one FunctionCall per pending call, in index order, with the id the service gave it,
  // and forgets them.
  void flush(const EventFn& on_event);
  bool empty() const { return pending_.empty(); }

private:
  struct Pending {
    std::string id;
    std::string name;
    std::string arguments;
  };
  std::map<std::uint64_t, Pending> pending_;
};

// The state of one streamed turn: feed it the body's bytes, then finish it.
class OpenAiStreamReader {
public:
  explicit OpenAiStreamReader(EventFn on_event) : on_event_(std::move(on_event)) {}
  void feed(std::string_view bytes);
  // The end of the body (or of "[DONE]"): flushes calls, reports an empty stream, Usage, Done
  // (marked cut when the model stopped at its token limit).
  // An error inside the stream, or a stream that stopped before the model finished, fails the
  // turn instead, with nothing more sent.
  Status finish();
  // Nothing more is worth reading: "[DONE]" or an error arrived.
  bool ended() const { return done_marker_ || failure_.has_value(); }

private:
  void handle_line(std::string_view line);
  void handle_chunk(const SortedJson& chunk);

  EventFn on_event_;
  net::SseLineSplitter lines_;
  ToolCallAssembler calls_;
  bool done_marker_ = false;
  bool chunk_seen_ = false;
  bool finish_seen_ = false;   // a choice gave its finish reason
  bool token_limit_ = false;   // ... "length": the output token limit
  bool error_reported_ = false;
  std::optional<AppError> failure_;
  std::uint32_t prompt_tokens_ = 0;
  std::uint32_t completion_tokens_ = 0;
};

class OpenAiProvider final : public AiProvider {
public:
  // `base_url` gets "/chat/completions" appended (a trailing "/" of it is dropped first).
  OpenAiProvider(std::string api_key, std::string model, std::string base_url, net::Options http = {});

  Result<std::string> complete(const std::string& system, const std::string& user) override;
  Status chat(const std::string& system, SortedJson contents, SortedJson tools, EventFn on_event) override;
  const char* name() const override { return "openai"; }

  // The chat messages for a conversation: the system message, then each turn (a user turn with
  // images as a list of content parts: its text, then each image as a data URL); a model turn's
  // function calls become the assistant's "tool_calls" and the answering user turn's function
  // responses "tool" messages carrying the same "tool_call_id": the service's own id when the
  // conversation kept it. Content is never null: an assistant that said nothing sends "".
  static SortedJson chat_messages(const std::string& system, const SortedJson& contents);
  // The service's function tools for the canonical tool groups.
  static SortedJson tool_entries(const SortedJson& tools);
  static SortedJson chat_body(const std::string& model, const std::string& system, const SortedJson& contents,
                              const SortedJson& tools);
  // Reasoning models (o1, o3, o4, gpt-5 but its chat models) take only the default temperature,
  // so none is sent to them.
  static bool takes_temperature(std::string_view model);
  // A 400 whose words name the temperature: the request is sent once more without it.
  static bool refuses_temperature(const net::Response& response);
  static SortedJson complete_body(const std::string& model, const std::string& system, const std::string& user);

private:
  net::Request request(const SortedJson& body) const;

  std::string api_key_;
  std::string model_;
  std::string base_url_;
  net::Client http_;
};

}  // namespace quillo::ai::providers
