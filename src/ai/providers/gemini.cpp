/*
 * Builds Gemini requests, sends them and turns the JSON answers into plain text or into events. A
 * one-shot call posts a request and picks its text from the parsed body; a chat turn sends a
 * streamed request whose bytes run through GeminiStreamReader, from lines to payloads to chunks.
 * Whole answers and stream chunks share read_gemini_parts, so parts, calls and finish reasons are
 * judged alike. The reader keeps its counts, flags and first failure across chunks, so it serves a
 * single turn, and its finish must follow the last feed, since only then can an empty or cut turn
 * be told from a good one.
 */
#include "ai/providers/gemini.hpp"

#include <fmt/format.h>

#include "ai/providers/common.hpp"
#include "log/log.hpp"
#include "model/utf8.hpp"
#include "net/sse.hpp"

namespace quillo::ai::providers {

namespace {

constexpr const char* kGeminiTarget = "quillo_lib::ai::providers::gemini";
// Bounds the quote in the empty-answer error; the stream reader keeps four times as much, 1600
// bytes, of what came.
constexpr std::size_t kRawPreviewBytes = 400;

SortedJson system_instruction(const std::string& system) {
  return SortedJson{{"parts", SortedJson::array({SortedJson{{"text", system}}})}};
}

// A missing key, a negative number, a fraction or a text counts as 0, so odd usage data never
// fails a turn: 12 gives 12, while -1, 12.0 and "12" give 0.
std::uint32_t gemini_count(const SortedJson& usage, const char* key) {
  auto it = usage.find(key);
  if (it == usage.end() || !it->is_number_unsigned()) return 0;
  return static_cast<std::uint32_t>(it->get<std::uint64_t>());
}

// Sums over all candidates of one answer or chunk; the stream reader adds up the counts and ORs
// the flags over its chunks.
struct GeminiPartsSeen {
  int text_parts = 0;
  int calls = 0;
  bool finished = false;    // a candidate gave its finish reason
  bool token_limit = false;  // ... and it was the output token limit
};

// Reads the candidates of one answer, or of one chunk of a streamed one, part by part in order:
// each text part goes to `on_text`; each function call, and an error for a candidate that stopped
// for another reason than its end or its length, to `on_event`.
GeminiPartsSeen read_gemini_parts(const SortedJson& answer, const std::function<void(const std::string&)>& on_text,
                                  const EventFn& on_event) {
  GeminiPartsSeen seen;
  auto cands = answer.find("candidates");
  if (cands == answer.end() || !cands->is_array()) return seen;
  for (const auto& cand : *cands) {
    SortedJson::json_pointer parts_ptr("/content/parts");
    // The whole path is tested before at(), which would throw on a missing step; a candidate
    // without parts can still carry a finish reason, read below.
    if (cand.is_object() && cand.contains(parts_ptr) && cand.at(parts_ptr).is_array()) {
      for (const auto& part : cand.at(parts_ptr)) {
        if (!part.is_object()) continue;
        // A part is taken once: a string "text" wins over a "functionCall" beside it. Empty text
        // is counted too, so an answer holding only "" is not reported as empty.
        if (auto t = part.find("text"); t != part.end() && t->is_string()) {
          ++seen.text_parts;
          on_text(t->get_ref<const std::string&>());
        } else if (auto fc = part.find("functionCall"); fc != part.end()) {
          FunctionCall call;
          if (fc->is_object()) {
            if (auto id = fc->find("id"); id != fc->end() && id->is_string()) call.id = id->get<std::string>();
            if (auto n = fc->find("name"); n != fc->end() && n->is_string()) call.name = n->get<std::string>();
            if (auto a = fc->find("args"); a != fc->end()) call.args = *a;
          }
          // The signature sits on the part, beside "functionCall" and not inside it, so it is read
          // from `part`.
          if (auto sig = part.find("thoughtSignature"); sig != part.end() && sig->is_string())
            call.thought_signature = sig->get<std::string>();
          log::info(kGeminiTarget, "tool call",
                    {{"provider", "gemini"}, {"function", call.name}, {"has_sig", call.thought_signature.has_value()}});
          ++seen.calls;
          on_event(std::move(call));
        }
      }
    }
    // Read after the parts, so an error for an odd stop follows that candidate's text and calls.
    // "SAFETY" gives "Gemini stopped: SAFETY" and still sets `finished`, so the stream reader does
    // not also call the turn cut short.
    if (auto fr = cand.is_object() ? cand.find("finishReason") : cand.end(); fr != cand.end() && fr->is_string()) {
      const auto& reason = fr->get_ref<const std::string&>();
      if (!reason.empty()) seen.finished = true;
      if (reason == "MAX_TOKENS") seen.token_limit = true;
      if (!reason.empty() && reason != "STOP" && reason != "MAX_TOKENS") {
        log::warn(kGeminiTarget, "candidate finished abnormally", {{"provider", "gemini"}, {"finish_reason", reason}});
        on_event(ErrorEvent{"Gemini stopped: " + reason});
      }
    }
  }
  return seen;
}

// The end of a turn, streamed or not: logged, and an answer that held nothing is told with the
// start of what came.
void report_gemini_turn(const std::string& model, int text_parts, int calls, const std::string& raw,
                        const EventFn& on_event) {
  log::info(kGeminiTarget, "chat done", {{"provider", "gemini"}, {"model", model}, {"text_chunks", text_parts}, {"fn_calls", calls}});
  if (text_parts == 0 && calls == 0) {
    // The answer's own words go to the user only; the log keeps its length.
    log::warn(kGeminiTarget, "no candidates content", {{"provider", "gemini"}, {"model", model}, {"raw_len", raw.size()}});
    on_event(ErrorEvent{fmt::format("Gemini '{}' returned no candidates. Raw response (first 400 chars): {}", model,
                                    utf8::prefix(raw, kRawPreviewBytes))});
  }
}

}  // namespace

// The name is spliced into the address between "/" and ":", so a character such as "/", "?" or ":"
// would change which address is asked. "gemini-2.5-flash" passes, "models/x" does not; bytes
// outside ASCII fail as well.
bool valid_gemini_model(std::string_view model) {
  if (model.empty()) return false;
  for (char c : model) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
              c == '-';
    if (!ok) return false;
  }
  return true;
}

GeminiProvider::GeminiProvider(std::string api_key, std::string model, std::string models_url, net::Options http)
    : api_key_(std::move(api_key)), model_(std::move(model)), models_url_(std::move(models_url)), http_(std::move(http)) {}

// Carries no tools and no thinkingConfig, unlike chat_body, so `complete` needs no second try
// without a thinking budget.
SortedJson GeminiProvider::complete_body(const std::string& system, const std::string& user) {
  SortedJson body;
  body["systemInstruction"] = system_instruction(system);
  body["contents"] = SortedJson::array({SortedJson{{"role", "user"}, {"parts", SortedJson::array({{{"text", user}}})}}});
  body["generationConfig"] = SortedJson{{"temperature", 0.4}};
  return body;
}

// Matches "flash" anywhere in the name, in either case. A matching model that refuses the budget
// after all is caught by the second try in `chat`.
bool GeminiProvider::turns_thinking_off(std::string_view model) { return contains_lower(model, "flash"); }

// The match on the words is broad; `chat` therefore also requires that the body really held a
// thinkingConfig before it sends again.
bool GeminiProvider::refuses_thinking_budget(const net::Response& response) {
  return response.status == 400 && (contains_lower(response.body, "thinking") || contains_lower(response.body, "budget"));
}

SortedJson GeminiProvider::chat_body(const std::string& model, const std::string& system, SortedJson contents,
                                     SortedJson tools) {
  SortedJson body;
  body["systemInstruction"] = system_instruction(system);
  body["contents"] = std::move(contents);
  body["tools"] = std::move(tools);
  body["toolConfig"] = SortedJson{{"functionCallingConfig", {{"mode", "AUTO"}}}};
  body["generationConfig"] = SortedJson{{"temperature", 0.4}};
  // Only the flash models may think not at all; the pro models refuse a budget of 0.
  if (turns_thinking_off(model)) body["generationConfig"]["thinkingConfig"] = SortedJson{{"thinkingBudget", 0}};
  return body;
}

Result<net::Response> GeminiProvider::post(const SortedJson& body) const {
  if (!valid_gemini_model(model_))
    return AppError::ai("the Gemini model name may hold only letters, digits, '.', '_' and '-'");
  // The key goes in a header, never in the address, so no address can leak it.
  return post_json(http_, models_url_ + "/" + model_ + ":generateContent", body, {{"x-goog-api-key", api_key_}});
}

Result<std::string> GeminiProvider::complete(const std::string& system, const std::string& user) {
  auto response = QTRY(post(complete_body(system, user)));
  if (!net::is_success(response.status)) return http_status_error("Gemini", response, model_);
  auto answer = QTRY(parse_json_body(response));
  // An error object can come with a success status, so it is looked for before the candidates;
  // otherwise its message would be lost behind "without any candidates".
  if (answer.contains("error")) return AppError::ai("Gemini error: " + service_error_text(answer["error"]));
  auto cands = answer.find("candidates");
  if (cands == answer.end() || !cands->is_array() || cands->empty())
    return AppError::ai("Gemini answered without any candidates");
  // Tested before the text is read, so half an answer is never returned as a whole one. Of the
  // text, only the first part of the first candidate is used.
  if (text_at(answer, "/candidates/0/finishReason") == "MAX_TOKENS") return cut_at_token_limit("Gemini");
  std::string text = text_at(answer, "/candidates/0/content/parts/0/text");
  if (text.empty()) return AppError::ai("Gemini answered with no text");
  return text;
}

// Text is gathered and sent as one TextDelta after the reading, while calls go out during it:
// parts "a", a call, "b" give the call first, then "ab". A return of 0 means that the empty answer
// was reported as an ErrorEvent.
int GeminiProvider::interpret_answer(const SortedJson& answer, const std::string& model, const std::string& raw,
                                     const EventFn& on_event) {
  std::string buffer;
  auto seen = read_gemini_parts(answer, [&](const std::string& text) { buffer += text; }, on_event);
  if (!buffer.empty()) on_event(TextDelta{std::move(buffer)});
  if (auto usage = answer.find("usageMetadata"); usage != answer.end() && usage->is_object()) {
    Usage u{gemini_count(*usage, "promptTokenCount"), gemini_count(*usage, "candidatesTokenCount")};
    if (u.prompt_tokens != 0 || u.completion_tokens != 0) on_event(u);
  }
  report_gemini_turn(model, seen.text_parts, seen.calls, raw, on_event);
  return seen.text_parts + seen.calls;
}

// ---- the streamed turn

void GeminiStreamReader::feed(std::string_view bytes) {
  // Fills up to 1600 bytes and no further: with 1500 held, a piece of 300 adds its first 100. The
  // line splitter still gets every byte.
  if (raw_.size() < kRawPreviewBytes * 4) raw_.append(bytes.substr(0, kRawPreviewBytes * 4 - raw_.size()));
  lines_.feed(bytes, [this](std::string_view line) { handle_line(line); });
}

void GeminiStreamReader::handle_line(std::string_view line) {
  // The first failure ends the reading; later lines are dropped, so they can neither replace it
  // nor send more events.
  if (failure_) return;
  auto payload = net::sse_data_payload(line);
  if (!payload || payload->empty()) return;
  // Set before parsing: it says that events came, which keeps `finish` from reading raw_ as one
  // plain JSON body.
  data_seen_ = true;
  SortedJson chunk;
  try {
    chunk = SortedJson::parse(utf8::sanitize(*payload));
  } catch (const SortedJson::exception& e) {
    log::error(kGeminiTarget, "chat parse error", {{"provider", "gemini"}, {"err", e.what()}});
    failure_ = AppError::ai(fmt::format("Gemini response parse: {}", e.what()));
    return;
  }
  handle_chunk(chunk);
}

void GeminiStreamReader::handle_chunk(const SortedJson& chunk) {
  if (chunk.is_array()) {
    for (const auto& c : chunk) handle_chunk(c);
    return;
  }
  if (!chunk.is_object()) return;
  // The service gave up inside the stream: the turn fails with its own words, told once.
  if (auto err = chunk.find("error"); err != chunk.end()) {
    log::error(kGeminiTarget, "chat embedded error", {{"provider", "gemini"}});
    failure_ = AppError::ai("Gemini error: " + service_error_text(*err));
    return;
  }
  auto seen = read_gemini_parts(
      chunk, [this](const std::string& text) { if (!text.empty()) on_event_(TextDelta{text}); }, on_event_);
  text_parts_ += seen.text_parts;
  calls_ += seen.calls;
  finish_seen_ = finish_seen_ || seen.finished;
  token_limit_ = token_limit_ || seen.token_limit;
  // Each report replaces the one before, it is not added: 12/5 followed by 12/40 ends as 12/40. It
  // is sent once, from `finish`.
  if (auto usage = chunk.find("usageMetadata"); usage != chunk.end() && usage->is_object())
    usage_ = Usage{gemini_count(*usage, "promptTokenCount"), gemini_count(*usage, "candidatesTokenCount")};
}

Status GeminiStreamReader::finish() {
  // This may still hand over a last line, so it must run before the flags and counts below are
  // judged.
  lines_.finish([this](std::string_view line) { handle_line(line); });
  // A service that answered with one plain JSON body (no events) is read as that answer.
  if (!data_seen_ && !failure_ && raw_.find_first_not_of(" \t\r\n") != std::string::npos) {
    try {
      handle_chunk(SortedJson::parse(utf8::sanitize(raw_)));
    } catch (const SortedJson::exception& e) {
      failure_ = AppError::ai(fmt::format("Gemini response parse: {}", e.what()));
    }
  }
  // Words or calls arrived but the model never finished: the stream was cut short.
  if (!failure_ && data_seen_ && (text_parts_ > 0 || calls_ > 0) && !finish_seen_)
    failure_ = AppError::net("the answer was cut short: the Gemini stream ended before the model finished");
  // A failed turn leaves here, before the empty-turn report, the usage and Done, so the caller
  // gets the failure as the returned status alone.
  if (failure_) return *failure_;
  report_gemini_turn(model_, text_parts_, calls_, raw_, on_event_);
  if (usage_.prompt_tokens != 0 || usage_.completion_tokens != 0) on_event_(usage_);
  on_event_(Done{token_limit_});
  return {};
}

Status GeminiProvider::chat(const std::string& system, SortedJson contents, SortedJson tools, EventFn on_event) {
  if (!valid_gemini_model(model_))
    return AppError::ai("the Gemini model name may hold only letters, digits, '.', '_' and '-'");
  // Both sizes are taken now because `contents` and `tools` are moved into the body below.
  std::size_t history = contents.is_array() ? contents.size() : 0;
  std::size_t tool_count = 0;
  if (tools.is_array() && !tools.empty() && tools[0].is_object()) {
    auto decl = tools[0].find("functionDeclarations");
    if (decl != tools[0].end() && decl->is_array()) tool_count = decl->size();
  }
  SortedJson body = chat_body(model_, system, std::move(contents), std::move(tools));
  log::info(kGeminiTarget, "chat start",
            {{"provider", "gemini"}, {"model", model_}, {"history_msgs", history}, {"tool_count", tool_count}});
  // Conversation text stays out of the log: only its size.
  std::string text = body.dump(-1, ' ', false, SortedJson::error_handler_t::replace);
  log::debug(kGeminiTarget, "chat request body", {{"provider", "gemini"}, {"body_len", text.size()}});

  net::Request request;
  request.method = "POST";
  request.url = models_url_ + "/" + model_ + ":streamGenerateContent?alt=sse";
  request.headers = {{"Content-Type", "application/json"}, {"x-goog-api-key", api_key_}};
  request.body = std::move(text);
  GeminiStreamReader reader(model_, on_event);
  // Holds `request` by reference, so the second call sends whatever request.body has become by
  // then.
  auto send = [&] {
    return http_.stream(request, [&](std::string_view bytes) {
      reader.feed(bytes);
      return true;
    });
  };
  auto response = QTRY(send());
  // A model that refuses the thinking budget is asked once more without it. A refused request
  // streams nothing, so the reader is still fresh for the second try.
  if (refuses_thinking_budget(response) && body["generationConfig"].erase("thinkingConfig") > 0) {
    log::info(kGeminiTarget, "model refuses the thinking budget, asking again without it", {{"model", model_}});
    // The first text was already serialised with the budget in it, so the changed body must be
    // dumped again. There is no third try: a second refusal ends in the status check below.
    request.body = body.dump(-1, ' ', false, SortedJson::error_handler_t::replace);
    response = QTRY(send());
  }
  log::debug(kGeminiTarget, "chat http response", {{"provider", "gemini"}, {"status", response.status}});
  if (!net::is_success(response.status)) {
    log::error(kGeminiTarget, "chat http error",
               {{"provider", "gemini"}, {"status", response.status}, {"body_len", response.body.size()}});
    return http_status_error("Gemini", response, model_);
  }
  return reader.finish();
}

}  // namespace quillo::ai::providers
