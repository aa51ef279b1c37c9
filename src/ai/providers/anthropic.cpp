#include "ai/providers/anthropic.hpp"

#include "ai/providers/common.hpp"

namespace quillo::ai::providers {

AnthropicProvider::AnthropicProvider(std::string api_key, std::string model, std::string messages_url,
                                     net::Options http)
    : api_key_(std::move(api_key)), model_(std::move(model)), messages_url_(std::move(messages_url)),
      http_(std::move(http)) {}

SortedJson AnthropicProvider::body(const std::string& model, const std::string& system, SortedJson messages) {
  return SortedJson{{"model", model}, {"max_tokens", 1024}, {"system", system}, {"messages", std::move(messages)}};
}

std::string AnthropicProvider::answer_text(const SortedJson& answer) {
  std::string out;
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
  return messages_with_images(contents, [](SortedJson& message, std::vector<InlineImage> images) {
    // With images the content is a list of blocks; a text block may not be empty.
    SortedJson blocks = SortedJson::array();
    for (auto& image : images)
      blocks.push_back(SortedJson{{"type", "image"},
                                  {"source", {{"type", "base64"}, {"media_type", std::move(image.mime_type)}, {"data", std::move(image.data)}}}});
    if (const auto& text = message["content"].get_ref<const std::string&>(); !text.empty())
      blocks.push_back(SortedJson{{"type", "text"}, {"text", text}});
    message["content"] = std::move(blocks);
  });
}

Result<std::string> AnthropicProvider::post_messages(const std::string& system, SortedJson messages) const {
  auto response = QTRY(post_json(http_, messages_url_, body(model_, system, std::move(messages)),
                                 {{"x-api-key", api_key_}, {"anthropic-version", "2023-06-01"}}));
  if (!net::is_success(response.status)) return http_status_error("Anthropic", response, model_);
  return answer_text(QTRY(parse_json_body(response)));
}

Result<std::string> AnthropicProvider::complete(const std::string& system, const std::string& user) {
  auto text = QTRY(post_messages(system, SortedJson::array({message("user", user)})));
  if (text.empty()) return AppError::ai("Anthropic answered with no text");
  return text;
}

Status AnthropicProvider::chat(const std::string& system, SortedJson contents, SortedJson, EventFn on_event) {
  return deliver_whole_answer(post_messages(system, messages(contents)), "Anthropic returned no content.",
                              on_event);
}

}  // namespace quillo::ai::providers
