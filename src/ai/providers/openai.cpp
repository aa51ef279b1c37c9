/*
 * Talks to a chat-completions service over HTTP, turning a conversation into the service's JSON
 * and its answer back into text or events. `complete` sends one request and reads the whole JSON
 * body. `chat` sends a streamed one, whose bytes go through OpenAiStreamReader: feed splits them
 * into lines, handle_line parses the payloads, and handle_chunk emits text and passes call
 * fragments to ToolCallAssembler. finish has to follow the last feed, because it decides between a
 * failure and the closing Usage and Done events. Both paths share the request builder and the
 * single repeat without a temperature.
 */
#include "ai/providers/openai.hpp"

#include <fmt/format.h>

#include "ai/providers/common.hpp"
#include "log/log.hpp"
#include "model/utf8.hpp"

namespace quillo::ai::providers {

namespace {

constexpr const char* kOpenaiTarget = "quillo_lib::ai::providers::openai";
constexpr const char* kNoContent = "OpenAI returned no content. Check model name and API key permissions.";

// A usage that is null, or a count that is missing, negative or fractional, gives 0, so a service
// that reports no usage leaves the totals at zero.
std::uint32_t openai_count(const SortedJson& usage, const char* key) {
  if (!usage.is_object()) return 0;
  auto it = usage.find(key);
  if (it == usage.end() || !it->is_number_unsigned()) return 0;
  return static_cast<std::uint32_t>(it->get<std::uint64_t>());
}

// Folds a missing key, a non-string value and a non-object into the same empty string, so one
// empty() test tells a caller that there is no usable id or name.
std::string text_member(const SortedJson& obj, const char* key) {
  if (!obj.is_object()) return {};
  auto it = obj.find(key);
  return it != obj.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The pointer looks into `obj`, so it lasts only while `obj` lives and is not changed. A key that
// holds a JSON null still gives a non-null pointer; callers that need a certain type test for it
// themselves.
const SortedJson* member(const SortedJson& obj, const char* key) {
  if (!obj.is_object()) return nullptr;
  auto it = obj.find(key);
  return it == obj.end() ? nullptr : &*it;
}

// The replace handler writes U+FFFD for bytes that are not valid UTF-8, where the default handler
// would throw.
std::string compact(const SortedJson& value) { return value.dump(-1, ' ', false, SortedJson::error_handler_t::replace); }

}  // namespace

// ---- tool calls from fragments

void ToolCallAssembler::add_fragment(const SortedJson& fragment) {
  // One call is spread over several fragments with the same index; a fragment without an index
  // counts as 0. For example, index 0 with id "a" and arguments `{"x":`, then index 0 with
  // arguments `1}`, leave one pending call with id "a" and arguments `{"x":1}`.
  std::uint64_t index = 0;
  if (const auto* i = member(fragment, "index"); i && i->is_number_unsigned()) index = i->get<std::uint64_t>();
  Pending& call = pending_[index];
  // Later fragments may repeat the id or name as an empty string; the empty() tests keep that from
  // wiping what an earlier one gave.
  if (const auto* id = member(fragment, "id"); id && id->is_string() && !id->get_ref<const std::string&>().empty())
    call.id = id->get<std::string>();
  const auto* fn = member(fragment, "function");
  if (!fn) return;
  if (const auto* n = member(*fn, "name"); n && n->is_string() && !n->get_ref<const std::string&>().empty())
    call.name = n->get<std::string>();
  // A piece may end in the middle of a JSON token, so the pieces are only joined here and not
  // parsed until flush.
  if (const auto* a = member(*fn, "arguments"); a && a->is_string()) call.arguments += a->get_ref<const std::string&>();
}

void ToolCallAssembler::flush(const EventFn& on_event) {
  // Emptied before the first event goes out, so a call is sent once although handle_chunk and
  // finish both flush. With nothing pending, no event is sent.
  auto pending = std::move(pending_);
  pending_.clear();
  for (auto& [index, call] : pending) {
    FunctionCall fc;
    fc.id = std::move(call.id);
    fc.name = std::move(call.name);
    parse_call_arguments(call.arguments, fc);
    on_event(std::move(fc));
  }
}

// ---- the streamed turn

void OpenAiStreamReader::feed(std::string_view bytes) {
  if (ended()) return;
  lines_.feed(bytes, [this](std::string_view line) { handle_line(line); });
}

Status OpenAiStreamReader::finish() {
  // The splitter may still hand lines to handle_line here, so failure_ and the flags are looked at
  // only afterwards.
  if (!ended()) lines_.finish([this](std::string_view line) { handle_line(line); });
  if (failure_) return *failure_;
  // A stream that carried the model's words but neither its finish nor the end marker was cut
  // short: what arrived is no whole answer.
  if (chunk_seen_ && !done_marker_ && !finish_seen_)
    return AppError::net("the answer was cut short: the OpenAI stream ended before the model finished");
  // Sends the calls that no finish_reason has flushed, as when the stream went straight to
  // "[DONE]". They go out before Usage and Done, so Done stays the last event.
  calls_.flush(on_event_);
  // A payload that did not parse has already sent its own ErrorEvent, so this message does not
  // follow it. In either case the turn still closes with Done and an ok status.
  if (!done_marker_ && !chunk_seen_ && !error_reported_) on_event_(ErrorEvent{kNoContent});
  if (prompt_tokens_ != 0 || completion_tokens_ != 0) on_event_(Usage{prompt_tokens_, completion_tokens_});
  on_event_(Done{token_limit_});
  return {};
}

void OpenAiStreamReader::handle_line(std::string_view line) {
  // One feed can carry several lines but tests ended() only once, so lines that follow "[DONE]" or
  // an error in the same bytes are dropped here.
  if (ended()) return;
  auto payload = net::sse_data_payload(line);
  if (!payload || payload->empty()) return;
  if (*payload == "[DONE]") {
    done_marker_ = true;
    return;
  }
  // The JSON parser rejects invalid UTF-8, so without this step one bad byte would lose the whole
  // chunk.
  std::string text = utf8::sanitize(*payload);
  SortedJson chunk;
  try {
    chunk = SortedJson::parse(text);
  } catch (const SortedJson::exception& e) {
    // A payload that does not parse costs only itself: failure_ stays unset and later lines are
    // still read.
    on_event_(ErrorEvent{fmt::format("OpenAI SSE parse: {}; raw={}", e.what(), text)});
    error_reported_ = true;
    return;
  }
  // The service gave up inside the stream: the turn fails with its own words, and nothing
  // after them is read.
  if (const auto* err = member(chunk, "error")) {
    failure_ = AppError::ai("OpenAI stream error: " + service_error_text(*err));
    return;
  }
  chunk_seen_ = true;
  handle_chunk(chunk);
}

void OpenAiStreamReader::handle_chunk(const SortedJson& chunk) {
  // Read before the choices, because the chunk that carries the usage may have an empty choices
  // list. The counts are totals, so a later usage replaces an earlier one and is not added to it.
  if (const auto* usage = member(chunk, "usage")) {
    prompt_tokens_ = openai_count(*usage, "prompt_tokens");
    completion_tokens_ = openai_count(*usage, "completion_tokens");
  }
  const auto* choices = member(chunk, "choices");
  if (!choices || !choices->is_array()) return;
  for (const auto& choice : *choices) {
    const auto* delta = member(choice, "delta");
    if (!delta) continue;
    // The first chunk often carries only the role and an empty text: no piece of the reply.
    if (const auto* content = member(*delta, "content");
        content && content->is_string() && !content->get_ref<const std::string&>().empty())
      on_event_(TextDelta{content->get<std::string>()});
    if (const auto* frags = member(*delta, "tool_calls"); frags && frags->is_array()) {
      for (const auto& frag : *frags) calls_.add_fragment(frag);
    }
    // Handled after the delta, so fragments from the same chunk belong to the calls flushed here.
    // "length" does not end the stream; the flag waits until finish puts it into Done.
    if (const auto* finish = member(choice, "finish_reason"); finish && finish->is_string()) {
      finish_seen_ = true;
      if (finish->get_ref<const std::string&>() == "length") token_limit_ = true;
      calls_.flush(on_event_);
    }
  }
}

// ---- the provider

OpenAiProvider::OpenAiProvider(std::string api_key, std::string model, std::string base_url, net::Options http)
    : api_key_(std::move(api_key)), model_(std::move(model)), base_url_(std::move(base_url)), http_(std::move(http)) {}

// Sorts the parts of each turn into calls and results, then writes the turn in one of four forms:
// an assistant message with tool_calls, one tool message per result, a content list with images,
// or plain text. If `contents` is not an array, only the system message comes back.
SortedJson OpenAiProvider::chat_messages(const std::string& system, const SortedJson& contents) {
  SortedJson out = SortedJson::array();
  out.push_back(message("system", system));
  if (!contents.is_array()) return out;
  std::vector<std::string> open_calls;  // ids of the last model turn's calls, in order
  for (std::size_t t = 0; t < contents.size(); ++t) {
    const auto& turn = contents[t];
    const auto* parts = member(turn, "parts");
    SortedJson tool_calls = SortedJson::array();
    SortedJson tool_results = SortedJson::array();
    if (parts && parts->is_array()) {
      for (const auto& part : *parts) {
        if (const auto* fc = member(part, "functionCall")) {
          std::string id = text_member(*fc, "id");
          // Built from the positions of the turn and the call, so made-up ids differ from each
          // other: the first call of turn 1 becomes call_1_0.
          if (id.empty()) id = fmt::format("call_{}_{}", t, tool_calls.size());
          const auto* args = member(*fc, "args");
          // The id goes back exactly as the service issued it; one of our own only when it gave none.
          tool_calls.push_back(SortedJson{{"id", id},
                                          {"type", "function"},
                                          {"function",
                                           {{"name", text_member(*fc, "name")},
                                            {"arguments", args && !args->is_null() ? compact(*args) : "{}"}}}});
        } else if (const auto* fr = member(part, "functionResponse")) {
          std::size_t k = tool_results.size();
          // An answer without an id of its own answers the call in its place.
          std::string id = text_member(*fr, "id");
          // If turn 1 made one call, call_1_0, and turn 2 holds two responses without ids, the
          // first takes call_1_0 by its place and the second, with no call to match, becomes
          // call_2_1.
          if (id.empty()) id = k < open_calls.size() ? open_calls[k] : fmt::format("call_{}_{}", t, k);
          const auto* response = member(*fr, "response");
          tool_results.push_back(SortedJson{{"role", "tool"},
                                            {"tool_call_id", id},
                                            {"content", response ? compact(*response) : std::string("null")}});
        }
      }
    }
    // Cleared only after the results above have used it and before this turn's own calls fill it,
    // so a response is matched by place only to the turn directly before it.
    open_calls.clear();
    // A turn that calls tools or answers them may carry its text in any part.
    std::string text = first_part_text(turn);
    // `parts` cannot be null here: one of the two lists is non-empty, and both are filled only
    // from it.
    if (text.empty() && (!tool_calls.empty() || !tool_results.empty())) {
      for (const auto& part : *parts) {
        if (const auto* t = member(part, "text"); t && t->is_string()) {
          text = t->get<std::string>();
          break;
        }
      }
    }
    if (!tool_calls.empty()) {
      SortedJson m{{"role", "assistant"}, {"tool_calls", tool_calls}};
      // Some services refuse a null content: an assistant that only called tools said "".
      m["content"] = text;
      // The message was built from a copy of tool_calls, so the ids can still be read here.
      for (const auto& c : tool_calls) open_calls.push_back(c["id"].get<std::string>());
      out.push_back(std::move(m));
    } else if (!tool_results.empty()) {
      // Each result answers its call; any text of the same turn follows them.
      for (auto& r : tool_results) out.push_back(std::move(r));
      if (!text.empty()) out.push_back(message(chat_role(turn), text));
    } else if (auto images = turn_images(turn); !images.empty()) {
      // With images the content is a list of parts: the text, then each image as a data URL.
      SortedJson content = SortedJson::array();
      if (!text.empty()) content.push_back(SortedJson{{"type", "text"}, {"text", text}});
      for (const auto& image : images)
        content.push_back(SortedJson{{"type", "image_url"},
                                     {"image_url", {{"url", "data:" + image.mime_type + ";base64," + image.data}}}});
      out.push_back(SortedJson{{"role", chat_role(turn)}, {"content", std::move(content)}});
    } else {
      out.push_back(message(chat_role(turn), text));
    }
  }
  return out;
}

// Flattens all groups into one list, since this protocol has no grouping. A declaration without a
// description gets an empty one, and one without parameters gets a bare object schema. Groups
// without a declaration list are skipped.
SortedJson OpenAiProvider::tool_entries(const SortedJson& tools) {
  SortedJson out = SortedJson::array();
  if (!tools.is_array()) return out;
  for (const auto& group : tools) {
    const auto* decls = member(group, "functionDeclarations");
    if (!decls || !decls->is_array()) continue;
    for (const auto& decl : *decls) {
      const auto* params = member(decl, "parameters");
      out.push_back(SortedJson{{"type", "function"},
                               {"function",
                                {{"name", text_member(decl, "name")},
                                 {"description", text_member(decl, "description")},
                                 {"parameters", params ? *params : SortedJson{{"type", "object"}}}}}});
    }
  }
  return out;
}

bool OpenAiProvider::takes_temperature(std::string_view model) {
  // A router's "vendor/model" names the model after the slash.
  if (auto slash = model.rfind('/'); slash != std::string_view::npos) model.remove_prefix(slash + 1);
  std::string name = ascii_lower(model);
  // "vendor/o3-mini" has become "o3-mini" and gets no temperature, while "gpt-5-chat-latest"
  // matches the gpt-5 prefix but is let through again by "-chat".
  bool reasoning = name.starts_with("o1") || name.starts_with("o3") || name.starts_with("o4") || name.starts_with("gpt-5");
  return !reasoning || name.find("-chat") != std::string::npos;
}

// Any 400 that contains the word counts. Callers also require that erase removed a temperature
// from the body, which limits them to one repeat.
bool OpenAiProvider::refuses_temperature(const net::Response& response) {
  return response.status == 400 && response.body.find("temperature") != std::string::npos;
}

SortedJson OpenAiProvider::chat_body(const std::string& model, const std::string& system, const SortedJson& contents,
                                     const SortedJson& tools) {
  SortedJson body{{"model", model}, {"messages", chat_messages(system, contents)}, {"stream", true}};
  if (takes_temperature(model)) body["temperature"] = 0.4;
  SortedJson entries = tool_entries(tools);
  // The service accepts tool_choice only together with tools, so both are left out when there are
  // no entries.
  if (!entries.empty()) {
    body["tools"] = std::move(entries);
    body["tool_choice"] = "auto";
  }
  return body;
}

// Has no "stream" member, unlike chat_body, because `complete` parses the answer as a single JSON
// document.
SortedJson OpenAiProvider::complete_body(const std::string& model, const std::string& system, const std::string& user) {
  SortedJson body{{"model", model}, {"messages", SortedJson::array({message("system", system), message("user", user)})}};
  if (takes_temperature(model)) body["temperature"] = 0.4;
  return body;
}

net::Request OpenAiProvider::request(const SortedJson& body) const {
  net::Request r;
  r.method = "POST";
  r.url = join_url(base_url_, "/chat/completions");
  // A local server that needs no key gets no credential header at all, never an empty one.
  if (!api_key_.empty()) r.headers.push_back({"Authorization", "Bearer " + api_key_});
  r.headers.push_back({"Content-Type", "application/json"});
  r.body = compact(body);
  return r;
}

Result<std::string> OpenAiProvider::complete(const std::string& system, const std::string& user) {
  SortedJson body = complete_body(model_, system, user);
  auto response = QTRY(http_.send(request(body)));
  // A model that refuses the temperature is asked once more with the service's default.
  if (refuses_temperature(response) && body.erase("temperature") > 0) response = QTRY(http_.send(request(body)));
  if (!net::is_success(response.status)) return http_status_error("OpenAI", response, model_);
  auto answer = QTRY(parse_json_body(response));
  if (const auto* err = member(answer, "error")) return AppError::ai("OpenAI error: " + service_error_text(*err));
  const auto* choices = member(answer, "choices");
  if (!choices || !choices->is_array() || choices->empty()) return AppError::ai("OpenAI answered without any choices");
  // Tested before the text is read, so an answer cut at the limit is an error and never passes for
  // a whole one.
  if (text_at(answer, "/choices/0/finish_reason") == "length") return cut_at_token_limit("OpenAI");
  std::string text = text_at(answer, "/choices/0/message/content");
  if (text.empty()) return AppError::ai("OpenAI answered with no text");
  return text;
}

Status OpenAiProvider::chat(const std::string& system, SortedJson contents, SortedJson tools, EventFn on_event) {
  SortedJson body = chat_body(model_, system, contents, tools);
  log::info(kOpenaiTarget, "chat start",
            {{"provider", "openai"}, {"model", model_}, {"history_msgs", contents.is_array() ? contents.size() : 0}});
  log::debug(kOpenaiTarget, "chat request body", {{"provider", "openai"}, {"body_len", compact(body).size()}});
  OpenAiStreamReader reader(on_event);
  // After "[DONE]" nothing more is read.
  auto send = [&] {
    // `body` is captured by reference, so the second call sends it without the erased temperature.
    // Returning false once the reader has ended tells the client to stop reading.
    return http_.stream(request(body), [&](std::string_view bytes) {
      reader.feed(bytes);
      return !reader.ended();
    });
  };
  auto response = QTRY(send());
  // A refused request streams nothing, so the reader is still fresh for the second try.
  if (refuses_temperature(response) && body.erase("temperature") > 0) {
    log::info(kOpenaiTarget, "model refuses the temperature, asking again without it", {{"model", model_}});
    response = QTRY(send());
  }
  // Returns before finish, so an HTTP failure reaches the caller as the status alone, with no Done
  // event.
  if (!net::is_success(response.status)) {
    log::error(kOpenaiTarget, "chat http error", {{"provider", "openai"}, {"status", response.status}});
    return http_status_error("OpenAI", response, model_);
  }
  auto status = reader.finish();
  if (!status.ok()) log::warn(kOpenaiTarget, "chat stream failed", {{"provider", "openai"}, {"error", status.error().to_string()}});
  return status;
}

}  // namespace quillo::ai::providers
