/*
 * Sends texts to an Ollama server's embed endpoint and answers the vectors with the model and the
 * server's address. ollama_embed settles the server, then the model, then posts the request and
 * waits for the reply in place, which is why it is registered as Blocking. The settings are read
 * anew for each call that has inputs, so a change takes effect with the next one.
 */
#include "commands/embed.hpp"

#include "ai/config.hpp"
#include "app/app.hpp"
#include "db/fts.hpp"
#include "db/settings.hpp"
#include "ipc/args_reader.hpp"
#include "ipc/table.hpp"
#include "model/json_forms.hpp"
#include "model/side_records.hpp"

namespace quillo {

struct EmbedArgs {
  std::vector<std::string> inputs;
  OptStr model;
};
QUILLO_DESCRIBE_CALL(EmbedArgs, QUILLO_ARG(EmbedArgs, inputs, "inputs"), QUILLO_ARG(EmbedArgs, model, "model"));
// The server's address (without any user:password) comes only with an answer it gave.
struct EmbedResult {
  std::string model;
  std::vector<std::vector<float>> embeddings;
  Omittable<std::string> address;
};
QUILLO_DESCRIBE(EmbedResult, QUILLO_MEMBER(EmbedResult, model), QUILLO_MEMBER(EmbedResult, embeddings),
                QUILLO_MEMBER(EmbedResult, address));

namespace {

// Missing, empty and white-space-only values all count as not set, so callers fall through to
// their next choice.
bool blank(const std::optional<std::string>& v) { return !v || trim_unicode_white_space(*v).empty(); }

// The address without any "user:password@" it may carry, for the user's eyes.
std::string shown_address(const std::string& url) {
  auto scheme = url.find("://");
  auto start = scheme == std::string::npos ? 0 : scheme + 3;
  auto end = url.find_first_of("/?#", start);
  auto at = url.rfind('@', end == std::string::npos ? url.size() : end);
  if (at == std::string::npos || at < start) return url;
  return url.substr(0, start) + url.substr(at + 1);
}

}  // namespace

Result<std::string> ollama_address(const App& app) {
  // The chat provider's base is an Ollama server only when that provider is Ollama; an
  // OpenAI-compatible base has no "/api/embed".
  auto provider = QTRY(read_ai_provider(app.db));
  if (provider == "ollama") {
    auto base = QTRY(settings_get(app.db, setting_key::ai_base_url));
    if (!blank(base)) return *base;
  }
  // Another provider, or Ollama with a blank base, ends up here: the registered endpoints if there
  // are any, else the built-in default.
  auto endpoints = app.state<ai::Endpoints>();
  return endpoints ? endpoints->ollama_base : ai::Endpoints{}.ollama_base;
}

Result<Json> ollama_embed(CallContext& ctx, const Json& args) {
  const Db& db = required_db(ctx);
  auto [inputs, model_arg] = read_call_args<EmbedArgs>(ctx, args);
  EmbedResult answer;
  // Without texts no server is asked: the answer has no vectors and no address, and its model is
  // the one asked for, or empty.
  if (inputs.empty()) {
    answer.model = model_arg.value_or("");
    return answer_json(answer);
  }

  std::string base = QTRY(ollama_address(ctx.app));
  while (base.ends_with('/')) base.pop_back();
  std::string url = base + "/api/embed";
  // Every failure says which server was asked.
  std::string where = " (Ollama at " + shown_address(base) + ")";
  std::string model;
  if (!blank(model_arg)) {
    model = *model_arg;
  } else {
    auto stored = QTRY(settings_get(db, setting_key::ai_embed_model));
    // The order is the call's own model, then the stored setting, then the default.
    model = blank(stored) ? std::string(kDefaultEmbedModel) : *stored;
  }

  Json request = Json::object();
  request["input"] = inputs;
  request["model"] = model;
  auto options = ctx.app.state<EmbedRequestOptions>();
  net::Client client(options ? options->http : net::Options{});
  auto sent = client.send({.method = "POST",
                           .url = url,
                           .headers = {{"Content-Type", "application/json"}},
                           .body = dump_json(request)});
  if (!sent) return AppError::ai("Ollama embed request: " + sent.error().detail() + where);
  if (!net::is_success(sent->status))
    return AppError::ai("Ollama embed HTTP " + net::status_text(sent->status) + ": " + sent->body + where);

  OllamaEmbedReply reply;
  try {
    // A body that cannot be read throws here. The exception's text is dropped, and the caller gets
    // an ordinary error result.
    reply = read_embed_reply(sent->body);
  } catch (const std::exception&) {
    return AppError::ai("Ollama embed parse: error decoding response body" + where);
  }
  answer.model = model;
  // A reply may carry a list of vectors or a single one. The list wins; a single vector is wrapped
  // as a list of one, so the page sees one shape.
  if (!reply.embeddings.empty()) answer.embeddings = std::move(reply.embeddings);
  else if (reply.embedding) answer.embeddings = {std::move(*reply.embedding)};
  answer.address.value = shown_address(base);
  return answer_json(answer);
}

void register_embed_commands(CommandTable& table) { table.add("ollama_embed", RunMode::Blocking, ollama_embed).takes<EmbedArgs>().answers<EmbedResult>(); }

}  // namespace quillo
