#include "commands/ai.hpp"

#include "ai/config.hpp"
#include "ai/keys.hpp"
#include "ai/oneshot.hpp"
#include "db/tasks.hpp"
#include "ipc/args_reader.hpp"
#include "ipc/table.hpp"
#include "log/log.hpp"
#include "platform/secrets.hpp"

namespace quillo {

namespace {

constexpr const char* kAiTarget = "quillo_lib::commands::ai";

// ---- keys (never logged, never echoed)

CommandHandler set_key(ai::KeyService service) {
  return [service](CallContext& ctx, const Json& args) -> Result<Json> {
    const Db& db = required_db(ctx);
    auto key = ArgsReader(ctx, args).required<std::string>("key");
    return unit_result_to_ipc_result(ai::store_api_key(db, *platform::credential_store(ctx.app), service, key));
  };
}

CommandHandler has_key(ai::KeyService service) {
  return [service](CallContext& ctx, const Json&) -> Result<Json> {
    const Db& db = required_db(ctx);
    auto key = QTRY(ai::get_api_key(db, *platform::credential_store(ctx.app), service));
    return Json(key.has_value());
  };
}

CommandHandler delete_key(ai::KeyService service) {
  return [service](CallContext& ctx, const Json&) -> Result<Json> {
    const Db& db = required_db(ctx);
    return unit_result_to_ipc_result(ai::delete_api_key(db, *platform::credential_store(ctx.app), service));
  };
}

// ---- one-shot requests

Result<Json> ai_why_stuck(CallContext& ctx, const Json& args) {
  const Db& db = required_db(ctx);
  auto id = ArgsReader(ctx, args).required<std::string>("taskId");
  Task task = QTRY(get_task(db, id));
  return Json(QTRY(ask_model(ctx, ai::prompts::why_stuck, ai::why_stuck_user_text(task))));
}

// A command that sends its one text argument under a fixed instruction and answers the reply,
// shaped by `shape` when given.
CommandHandler one_shot(const char* arg, const char* system, std::string (*shape)(std::string_view) = nullptr) {
  return [arg, system, shape](CallContext& ctx, const Json& args) -> Result<Json> {
    required_db(ctx);
    auto text = ArgsReader(ctx, args).required<std::string>(arg);
    auto reply = QTRY(ask_model(ctx, system, text));
    return Json(shape ? shape(reply) : std::move(reply));
  };
}

Result<Json> ai_break_down_task(CallContext& ctx, const Json& args) {
  required_db(ctx);
  ArgsReader reader(ctx, args);
  auto title = reader.required<std::string>("title");
  auto notes = reader.optional<std::string>("notes");
  auto reply = QTRY(ask_model(ctx, ai::prompts::break_down, ai::break_down_user_text(title, notes ? &*notes : nullptr)));
  Json out = Json::array();
  for (auto& t : ai::break_down_titles(reply)) out.push_back(std::move(t));
  return out;
}

}  // namespace

Result<std::string> ask_model(const CallContext& ctx, const char* system, const std::string& user) {
  auto provider = QTRY(ai::resolve_provider(ctx.app));
  log::debug(kAiTarget, "one-shot request",
             {{"command", ctx.command}, {"provider", provider->name()}, {"user_len", user.size()}});
  auto reply = provider->complete(system, user);
  if (!reply) {
    log::warn(kAiTarget, "one-shot request failed", {{"command", ctx.command}, {"kind", reply.error().wire_kind()}});
    return std::move(reply).error();
  }
  log::debug(kAiTarget, "one-shot reply", {{"command", ctx.command}, {"reply_len", reply->size()}});
  return reply;
}

void register_ai_commands(CommandTable& table) {
  using ai::KeyService;
  table.add_secret("set_gemini_api_key", RunMode::Blocking, set_key(KeyService::Gemini));
  table.add("has_gemini_api_key", RunMode::Blocking, has_key(KeyService::Gemini));
  table.add("delete_gemini_api_key", RunMode::Blocking, delete_key(KeyService::Gemini));
  table.add_secret("set_openai_api_key", RunMode::Blocking, set_key(KeyService::OpenAi));
  table.add("has_openai_api_key", RunMode::Blocking, has_key(KeyService::OpenAi));
  table.add("delete_openai_api_key", RunMode::Blocking, delete_key(KeyService::OpenAi));
  table.add_secret("set_anthropic_api_key", RunMode::Blocking, set_key(KeyService::Anthropic));
  table.add("has_anthropic_api_key", RunMode::Blocking, has_key(KeyService::Anthropic));
  table.add("delete_anthropic_api_key", RunMode::Blocking, delete_key(KeyService::Anthropic));
  table.add("ai_why_stuck", RunMode::Blocking, ai_why_stuck);
  table.add("ai_summarize_text", RunMode::Blocking, one_shot("text", ai::prompts::summarize));
  table.add("ai_short_title", RunMode::Blocking, one_shot("text", ai::prompts::short_title, ai::clean_title));
  table.add("ai_format_note", RunMode::Blocking, one_shot("text", ai::prompts::format_note, ai::strip_code_fence));
  table.add("ai_break_down_task", RunMode::Blocking, ai_break_down_task);
  table.add("ai_extract_actions_from_text", RunMode::Blocking,
            one_shot("text", ai::prompts::extract_actions, ai::strip_code_fence));
  table.add("ai_weekly_digest", RunMode::Blocking, one_shot("summaryInput", ai::prompts::weekly_digest));
  table.add("ai_whats_next", RunMode::Blocking, one_shot("context", ai::prompts::whats_next));
}

}  // namespace quillo
