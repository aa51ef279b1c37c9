/*
 * Holds the steps the model providers share: turning the canonical conversation into role and
 * content messages, checking image types, posting JSON, and wording failures as AppError. For a
 * provider that reads its answer whole, messages_with_images prepares the messages, post_json
 * sends them, http_status_error or parse_json_body deals with the response, and
 * deliver_whole_answer or whole_answer_text passes the result on. The functions keep no state
 * between calls.
 */
#include "ai/providers/common.hpp"

#include <algorithm>
#include <cctype>

#include <fmt/format.h>

namespace quillo::ai::providers {

std::string chat_role(const SortedJson& turn) {
  auto it = turn.is_object() ? turn.find("role") : turn.end();
  // A turn without a usable role counts as the user's. "model" becomes "assistant", and other
  // roles pass through unchanged.
  if (it == turn.end() || !it->is_string()) return "user";
  const auto& role = it->get_ref<const std::string&>();
  return role == "model" ? "assistant" : role;
}

std::string text_at(const SortedJson& value, const char* pointer) {
  SortedJson::json_pointer p(pointer);
  // Looked up first because at() throws when the path does not exist; a value that is no string
  // also gives an empty text.
  if (!value.contains(p)) return {};
  const auto& v = value.at(p);
  return v.is_string() ? v.get<std::string>() : std::string();
}

std::string first_part_text(const SortedJson& turn) {
  if (!turn.is_object()) return {};
  // Only the first part is read, so a turn has to carry its text there; one that opens with
  // another kind of part gives an empty text.
  return text_at(turn, "/parts/0/text");
}

SortedJson message(std::string role, std::string content) {
  return SortedJson{{"role", std::move(role)}, {"content", std::move(content)}};
}

SortedJson plain_messages(const SortedJson& contents) {
  SortedJson out = SortedJson::array();
  if (!contents.is_array()) return out;
  // Every turn gives exactly one message, even with no text. messages_with_images relies on this
  // to match messages and turns by index.
  for (const auto& turn : contents) out.push_back(message(chat_role(turn), first_part_text(turn)));
  return out;
}

std::string join_url(std::string_view base, std::string_view path) {
  while (!base.empty() && base.back() == '/') base.remove_suffix(1);
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  // Exactly one slash ends up at the joint: "base//" and "/path" give "base/path". An empty path
  // still leaves the slash at the end.
  std::string out(base);
  out += '/';
  out += path;
  return out;
}

std::string service_error_text(const SortedJson& error) {
  if (error.is_object()) {
    auto it = error.find("message");
    if (it != error.end() && it->is_string() && !it->get_ref<const std::string&>().empty()) return it->get<std::string>();
  }
  if (error.is_string() && !error.get_ref<const std::string&>().empty()) return error.get<std::string>();
  // With no usable message the whole value is shown as JSON. The replace handler matters because
  // dump throws on invalid UTF-8 by default.
  return error.dump(-1, ' ', false, SortedJson::error_handler_t::replace);
}

std::vector<InlineImage> turn_images(const SortedJson& turn) {
  std::vector<InlineImage> out;
  if (!turn.is_object()) return out;
  auto parts = turn.find("parts");
  if (parts == turn.end() || !parts->is_array()) return out;
  for (const auto& part : *parts) {
    if (!part.is_object()) continue;
    auto inline_data = part.find("inline_data");
    if (inline_data == part.end() || !inline_data->is_object()) continue;
    InlineImage image{text_at(*inline_data, "/mime_type"), text_at(*inline_data, "/data")};
    // An image without data is dropped, but one without a type is kept with an empty `mime_type`.
    if (!image.data.empty()) out.push_back(std::move(image));
  }
  return out;
}

SortedJson messages_with_images(const SortedJson& contents,
                                const std::function<void(SortedJson& message, std::vector<InlineImage> images)>& put) {
  // The messages already hold their texts when `put` runs, so the callback can move the text to
  // wherever the service wants it beside the images.
  SortedJson out = plain_messages(contents);
  if (!contents.is_array()) return out;
  for (std::size_t i = 0; i < contents.size(); ++i)
    if (auto images = turn_images(contents[i]); !images.empty()) put(out[i], std::move(images));
  return out;
}

std::vector<std::string_view> accepted_image_types(std::string_view provider) {
  if (provider == "gemini") return {"image/png", "image/jpeg", "image/webp", "image/heic", "image/heif"};
  if (provider == "ollama") return {"image/png", "image/jpeg", "image/webp"};
  // OpenAI (and what speaks its protocol) and Anthropic.
  return {"image/png", "image/jpeg", "image/gif", "image/webp"};
}

Status check_image_types(std::string_view provider, const std::vector<std::string>& mime_types) {
  auto accepted = accepted_image_types(provider);
  for (const auto& type : mime_types) {
    // The comparison is exact, so "image/PNG" is refused. The first type not accepted ends the
    // check and is the one named in the error.
    if (std::find(accepted.begin(), accepted.end(), type) != accepted.end()) continue;
    std::string names;
    for (std::size_t i = 0; i < accepted.size(); ++i) {
      // The last name is joined with " and ", the others with commas: for gemini the list reads
      // "PNG, JPEG, WebP, HEIC and HEIF".
      if (i > 0) names += i + 1 == accepted.size() ? " and " : ", ";
      std::string name(accepted[i].substr(accepted[i].find('/') + 1));
      if (name == "webp") name = "WebP";
      else for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      names += name;
    }
    return AppError::bad_input(fmt::format("the {} provider takes {} images, not \"{}\"", provider, names, type));
  }
  return {};
}

void parse_call_arguments(const std::string& text, FunctionCall& call) {
  // Set before anything can fail, so `args` is null for blank text and for broken JSON alike. Only
  // broken JSON sets `args_error`, which is how a caller tells a call without arguments from an
  // unreadable one.
  call.args = nullptr;
  if (text.find_first_not_of(" \t\r\n") == std::string::npos) return;
  try {
    call.args = SortedJson::parse(text);
  } catch (const SortedJson::exception& e) {
    call.args_error = e.what();
  }
}

std::string service_status_text(long status) {
  // Codes outside the standard that the services (or the proxies in front of them) answer with.
  const char* phrase = nullptr;
  switch (status) {
    case 499: phrase = "Client Closed Request"; break;
    case 520: phrase = "Unknown Error"; break;
    case 521: phrase = "Web Server Is Down"; break;
    case 522: phrase = "Connection Timed Out"; break;
    case 523: phrase = "Origin Is Unreachable"; break;
    case 524: phrase = "A Timeout Occurred"; break;
    case 529: phrase = "Overloaded"; break;
    // Returning here means that the format below runs only with a phrase set, never with the null
    // pointer.
    default: return net::status_text(status);
  }
  return fmt::format("{} {}", status, phrase);
}

std::string ascii_lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

bool contains_lower(std::string_view text, std::string_view needle) {
  // Only the text is lowered, so the needle must be given in lower case; "Model" would never
  // match.
  return ascii_lower(text).find(needle) != std::string::npos;
}

namespace {

// The services' words for a model they do not know: 404 everywhere ("model_not_found", "models/x
// is not found", "model: x", "model \"x\" not found"), 400 from some OpenAI-compatible servers.
bool refuses_the_model(const net::Response& response) {
  if (response.status != 404 && response.status != 400) return false;
  // For a 404 the word "model" anywhere in the body is enough. A 400 answers many other mistakes
  // too, so it needs one of the full phrases; a complaint about too many tokens "for this model"
  // must not be taken for an unknown model.
  if (response.status == 404) return contains_lower(response.body, "model");
  return contains_lower(response.body, "model_not_found") || contains_lower(response.body, "invalid model") ||
         contains_lower(response.body, "model not found") || contains_lower(response.body, "unknown model");
}

}  // namespace

AppError http_status_error(std::string_view service, const net::Response& response, std::string_view model) {
  std::string text = fmt::format("{} HTTP {}: {}", service, service_status_text(response.status), response.body);
  // An empty model name leaves the hint out; the status and the service's body are reported either
  // way.
  if (!model.empty() && refuses_the_model(response))
    text += fmt::format(" (the model \"{}\" is unknown to {}: choose another under Settings, AI provider, Model, "
                        "the `ai.model` setting)",
                        model, service);
  return AppError::ai(std::move(text));
}

Result<SortedJson> parse_json_body(const net::Response& response) {
  // The library reports bad JSON by throwing; caught here, it reaches the callers as an ordinary
  // failed Result.
  try {
    return SortedJson::parse(response.body);
  } catch (const SortedJson::exception& e) {
    return AppError::net(fmt::format("error decoding response body: {}", e.what()));
  }
}

Result<net::Response> post_json(const net::Client& http, const std::string& url, const SortedJson& body,
                                std::vector<net::Header> headers) {
  net::Request request;
  request.method = "POST";
  request.url = url;
  request.headers.push_back({"Content-Type", "application/json"});
  for (auto& h : headers) request.headers.push_back(std::move(h));
  // Conversation text may hold broken UTF-8, on which dump would throw; the replace handler puts
  // U+FFFD there and the request still goes out.
  request.body = body.dump(-1, ' ', false, SortedJson::error_handler_t::replace);
  return http.send(request);
}

}  // namespace quillo::ai::providers

namespace quillo::ai::providers {

Status deliver_whole_answer(Result<WholeAnswer> answer, const char* no_content, const EventFn& on_event) {
  // A failed request is told by the result alone, before any event is sent, as AiProvider::chat
  // requires. An empty answer is no such failure: it sends an ErrorEvent, then Done, and returns
  // success.
  if (!answer) return std::move(answer).error();
  if (answer->text.empty()) on_event(ErrorEvent{no_content});
  else on_event(TextDelta{std::move(answer->text)});
  on_event(Done{answer->cut});
  return {};
}

Result<std::string> whole_answer_text(Result<WholeAnswer> answer, std::string_view service, const char* no_text) {
  if (!answer) return std::move(answer).error();
  // Tested before the empty text, so an answer that reached the limit before writing anything is
  // reported as cut. Here a cut answer is an error and its text is lost, whereas
  // deliver_whole_answer passes the partial text on and marks Done.
  if (answer->cut) return cut_at_token_limit(service);
  if (answer->text.empty()) return AppError::ai(no_text);
  return std::move(answer->text);
}

AppError cut_at_token_limit(std::string_view service) {
  return AppError::ai(fmt::format("the answer was cut short: {} stopped at the model's output token limit", service));
}

}  // namespace quillo::ai::providers
