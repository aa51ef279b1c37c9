/*
 * Sends a conversation to an Ollama server as one unstreamed request and reads the single JSON
 * answer. One-shot calls and chat turns both go through post_chat, which marks an answer cut at
 * its length limit; the first kind then returns text or an error, the second delivers events.
 * Tools given to a chat turn are ignored.
 */
#include "ai/providers/ollama.hpp"

#include "ai/providers/common.hpp"

namespace quillo::ai::providers {

OllamaProvider::OllamaProvider(std::string model, std::string base_url, net::Options http)
    : model_(std::move(model)), base_url_(std::move(base_url)), http_(std::move(http)) {}

std::string OllamaProvider::chat_url() const { return join_url(base_url_, "/api/chat"); }

SortedJson OllamaProvider::body(const std::string& model, const std::string& system, const SortedJson& messages) {
  // The system message goes first, even when its text is empty. "stream" must stay false, since
  // post_chat parses the body as one JSON value.
  SortedJson all = SortedJson::array({message("system", system)});
  for (const auto& m : messages) all.push_back(m);
  return SortedJson{{"model", model}, {"messages", std::move(all)}, {"stream", false}};
}

SortedJson OllamaProvider::messages(const SortedJson& contents) {
  return messages_with_images(contents, [](SortedJson& message, std::vector<InlineImage> images) {
    SortedJson list = SortedJson::array();
    for (auto& image : images) list.push_back(std::move(image.data));
    message["images"] = std::move(list);
  });
}

Result<WholeAnswer> OllamaProvider::post_chat(const std::string& system, const SortedJson& messages) const {
  auto response = QTRY(post_json(http_, chat_url(), body(model_, system, messages)));
  if (!net::is_success(response.status)) return http_status_error("Ollama", response, model_);
  auto answer = QTRY(parse_json_body(response));
  // Missing content becomes empty text here; each caller supplies its own words for that case.
  return WholeAnswer{text_at(answer, "/message/content"), text_at(answer, "/done_reason") == "length"};
}

Result<std::string> OllamaProvider::complete(const std::string& system, const std::string& user) {
  return whole_answer_text(post_chat(system, SortedJson::array({message("user", user)})), "Ollama",
                           "Ollama answered with no text (is the model pulled?)");
}

Status OllamaProvider::chat(const std::string& system, SortedJson contents, SortedJson, EventFn on_event) {
  return deliver_whole_answer(post_chat(system, messages(contents)),
                              "Ollama returned no content. Is the model pulled? (`ollama pull <model>`)", on_event);
}

}  // namespace quillo::ai::providers
