/*
 * Talks to the Anthropic messages endpoint with one blocking request per call and reads the answer
 * whole. complete wraps the user text in a single message and chat converts the conversation with
 * messages(); both then go through post_messages, which sends body() and gives back the text with
 * a flag for an answer that was cut. The shared helpers whole_answer_text and deliver_whole_answer
 * turn that into a plain result or into events.
 */
#include "ai/providers/anthropic.hpp"

#include <algorithm>

#include "ai/providers/common.hpp"

namespace quillo::ai::providers {

namespace {

// A whole answer sends no byte until it is written, and a long one takes minutes.
net::Options patient(net::Options http) {
  // Only ever raises the limit: 30 seconds become 600, while a caller's longer time stays.
  http.low_speed_time = std::max(http.low_speed_time, std::chrono::seconds(600));
  return http;
}

}  // namespace

AnthropicProvider::AnthropicProvider(std::string api_key, std::string model, std::string messages_url,
                                     net::Options http)
    : api_key_(std::move(api_key)), model_(std::move(model)), messages_url_(std::move(messages_url)),
      http_(patient(std::move(http))) {}

std::uint32_t AnthropicProvider::output_limit(std::string_view model) {
  std::string name = ascii_lower(model);
  // The narrower prefixes must come before "claude-3-", which matches those names too and would
  // give them 4096.
  if (name.starts_with("claude-3-5-")) return 8192;
  if (name.starts_with("claude-3-7-")) return 64000;
  if (name.starts_with("claude-3-")) return 4096;
  // Opus 4 and 4.1 ("claude-opus-4", "-4-0", "-4-1", "-4-20250514"); from 4.5 on 64,000.
  if (name.starts_with("claude-opus-4")) {
    // 13 is the length of "claude-opus-4". "claude-opus-4-20250514" leaves "-20250514" and gets
    // 32000; "claude-opus-4-5" leaves "-5" and falls through to 64000.
    std::string_view rest = std::string_view(name).substr(13);
    if (rest.empty() || rest.starts_with("-0") || rest.starts_with("-1") || rest.starts_with("-20")) return 32000;
  }
  return 64000;
}

std::uint32_t AnthropicProvider::max_tokens(std::string_view model) {
  // A limit of 4096 asks for 2048; a limit of 32000 would ask for 16000 and is held at 8192.
  return std::min<std::uint32_t>(output_limit(model) / 2, 8192);
}

SortedJson AnthropicProvider::body(const std::string& model, const std::string& system, SortedJson messages) {
  return SortedJson{
      {"model", model}, {"max_tokens", max_tokens(model)}, {"system", system}, {"messages", std::move(messages)}};
}

std::string AnthropicProvider::answer_text(const SortedJson& answer) {
  std::string out;
  // Unexpected shapes are skipped without an error, so a foreign answer yields an empty text,
  // which complete and chat then report as no content.
  if (!answer.is_object()) return out;
  auto content = answer.find("content");
  if (content == answer.end() || !content->is_array()) return out;
  for (const auto& block : *content) {
    if (!block.is_object()) continue;
    auto type = block.find("type");
    auto text = block.find("text");
    if (type != block.end() && *type == "text" && text != block.end() && text->is_string())
      out += text->get_ref<const std::string&>();
  }
  return out;
}

SortedJson AnthropicProvider::messages(const SortedJson& contents) {
  // The callback runs only for turns that have images; the content of the others stays a plain
  // string.
  return messages_with_images(contents, [](SortedJson& message, std::vector<InlineImage> images) {
    // With images the content is a list of blocks; a text block may not be empty.
    SortedJson blocks = SortedJson::array();
    for (auto& image : images)
      blocks.push_back(SortedJson{{"type", "image"},
                                  {"source", {{"type", "base64"}, {"media_type", std::move(image.mime_type)}, {"data", std::move(image.data)}}}});
    // `text` refers into message["content"], so it has to be copied into the blocks before the
    // assignment below replaces that value.
    if (const auto& text = message["content"].get_ref<const std::string&>(); !text.empty())
      blocks.push_back(SortedJson{{"type", "text"}, {"text", text}});
    message["content"] = std::move(blocks);
  });
}

Result<WholeAnswer> AnthropicProvider::post_messages(const std::string& system, SortedJson messages) const {
  auto response = QTRY(post_json(http_, messages_url_, body(model_, system, std::move(messages)),
                                 {{"x-api-key", api_key_}, {"anthropic-version", "2023-06-01"}}));
  // Checked before parsing, since the body of a failed request need not be JSON.
  if (!net::is_success(response.status)) return http_status_error("Anthropic", response, model_);
  auto answer = QTRY(parse_json_body(response));
  // A missing stop reason reads as an empty text and counts as not cut.
  return WholeAnswer{answer_text(answer), text_at(answer, "/stop_reason") == "max_tokens"};
}

Result<std::string> AnthropicProvider::complete(const std::string& system, const std::string& user) {
  return whole_answer_text(post_messages(system, SortedJson::array({message("user", user)})), "Anthropic",
                           "Anthropic answered with no text");
}

// The tool catalogue is accepted but not sent, so `on_event` gets a text or an error and then
// Done, with no function calls.
Status AnthropicProvider::chat(const std::string& system, SortedJson contents, SortedJson, EventFn on_event) {
  return deliver_whole_answer(post_messages(system, messages(contents)), "Anthropic returned no content.", on_event);
}

}  // namespace quillo::ai::providers
