#include "commands/embed.hpp"

#include "db/fts.hpp"
#include "db/settings.hpp"
#include "ipc/args_reader.hpp"
#include "ipc/table.hpp"
#include "model/json_forms.hpp"
#include "model/side_records.hpp"

namespace quillo {

namespace {

constexpr const char* kDefaultBaseUrl = "http://127.0.0.1:11434";

bool blank(const std::optional<std::string>& v) { return !v || trim_unicode_white_space(*v).empty(); }

Json vectors_json(const std::vector<std::vector<float>>& vectors) {
  Json out = Json::array();
  for (const auto& v : vectors) {
    Json row = Json::array();
    for (float f : v) row.push_back(float32_compact(f));
    out.push_back(std::move(row));
  }
  return out;
}

}  // namespace

Result<Json> ollama_embed(CallContext& ctx, const Json& args) {
  const Db& db = required_db(ctx);
  ArgsReader reader(ctx, args);
  auto inputs = reader.required<std::vector<std::string>>("inputs");
  auto model_arg = reader.optional<std::string>("model");
  Json answer = Json::object();
  if (inputs.empty()) {
    answer["model"] = model_arg.value_or("");
    answer["embeddings"] = Json::array();
    return answer;
  }

  auto base = QTRY(settings_get(db, setting_key::ai_base_url));
  std::string url = blank(base) ? kDefaultBaseUrl : *base;
  while (url.ends_with('/')) url.pop_back();
  url += "/api/embed";
  std::string model;
  if (!blank(model_arg)) {
    model = *model_arg;
  } else {
    auto stored = QTRY(settings_get(db, setting_key::ai_embed_model));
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
  if (!sent) return AppError::ai("Ollama embed request: " + sent.error().detail());
  if (!net::is_success(sent->status))
    return AppError::ai("Ollama embed HTTP " + net::status_text(sent->status) + ": " + sent->body);

  OllamaEmbedReply reply;
  try {
    reply = read_embed_reply(sent->body);
  } catch (const std::exception&) {
    return AppError::ai("Ollama embed parse: error decoding response body");
  }
  answer["model"] = model;
  if (!reply.embeddings.empty()) answer["embeddings"] = vectors_json(reply.embeddings);
  else if (reply.embedding) answer["embeddings"] = vectors_json({*reply.embedding});
  else answer["embeddings"] = Json::array();
  return answer;
}

void register_embed_commands(CommandTable& table) { table.add("ollama_embed", RunMode::Blocking, ollama_embed); }

}  // namespace quillo
