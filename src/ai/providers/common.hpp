#pragma once
// What the providers share: reading the canonical conversation into plain chat messages, the
// HTTP error texts and reading a JSON answer.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "ai/provider.hpp"
#include "net/http.hpp"

namespace quillo::ai::providers {

// The turn's "role" when it is a text ("user" otherwise), "model" written as "assistant".
std::string chat_role(const SortedJson& turn);
// The text of the turn's first part; empty when that part is no text part.
std::string first_part_text(const SortedJson& turn);
// One {"content", "role"} message per turn, in order; empty when `contents` is no list.
SortedJson plain_messages(const SortedJson& contents);
SortedJson message(std::string role, std::string content);

// "<Service> HTTP 404 Not Found: <body>"; the services' own codes (529 Overloaded) by their
// names. With `model`, a refusal of an unknown model says which setting chooses another.
AppError http_status_error(std::string_view service, const net::Response& response, std::string_view model = {});
// "529 Overloaded": the standard phrase, or the one the model services document for their own codes.
std::string service_status_text(long status);
// The body parsed as JSON, or Net when it is none (the parser's words; no address).
Result<SortedJson> parse_json_body(const net::Response& response);

// One JSON POST with the given extra headers; "Content-Type: application/json" comes first.
Result<net::Response> post_json(const net::Client& http, const std::string& url, const SortedJson& body,
                                std::vector<net::Header> headers = {});

// The text with its ASCII capitals made small.
std::string ascii_lower(std::string_view text);
// Whether `text`, in lower case, holds `needle` (given in lower case).
bool contains_lower(std::string_view text, std::string_view needle);

// The text at `pointer` when it is a string, else empty.
std::string text_at(const SortedJson& value, const char* pointer);

// `base` and `path` joined by one "/": trailing slashes of a configured base address are dropped,
// so "http://host/v1/" and "http://host/v1" reach the same place.
std::string join_url(std::string_view base, std::string_view path);

// A service's error value in words: its "message" when it has one, else the value as compact JSON.
std::string service_error_text(const SortedJson& error);

// The turn's images: its "inline_data" parts, in order.
struct InlineImage {
  std::string mime_type;
  std::string data;  // base64
};
std::vector<InlineImage> turn_images(const SortedJson& turn);
// plain_messages, with each turn's images handed to `put` with that turn's message (only turns
// that have any), to write them in the service's own form.
SortedJson messages_with_images(const SortedJson& contents,
                                const std::function<void(SortedJson& message, std::vector<InlineImage> images)>& put);
// The image types a provider ("gemini", "openai", "anthropic", "ollama") takes.
std::vector<std::string_view> accepted_image_types(std::string_view provider);
// Bad input naming the service and the types it takes when an image of `images` is of another
// type; checked before a turn starts, so no image is dropped without a word.
Status check_image_types(std::string_view provider, const std::vector<std::string>& mime_types);

// The arguments text of a streamed call parsed; empty text gives null, text that is no JSON
// gives null and the parser's words in `args_error`.
void parse_call_arguments(const std::string& text, FunctionCall& call);

}  // namespace quillo::ai::providers

namespace quillo::ai::providers {

// The answer of a provider that answers whole.
struct WholeAnswer {
  std::string text;
  bool cut = false;  // the model stopped at its output token limit
};

// A chat turn of a provider that answers whole: the text as one TextDelta (or `no_content` as an
// Error when empty), then Done, marked cut when the answer was; a failure is only returned, so
// the user is told once.
Status deliver_whole_answer(Result<WholeAnswer> answer, const char* no_content, const EventFn& on_event);

// What a one-shot call answers when the model stopped at its output token limit: its text is no
// whole answer, so none of it is passed on as one.
AppError cut_at_token_limit(std::string_view service);
// A one-shot call's text: a cut answer fails as above, an empty one with `no_text`.
Result<std::string> whole_answer_text(Result<WholeAnswer> answer, std::string_view service, const char* no_text);

}  // namespace quillo::ai::providers
