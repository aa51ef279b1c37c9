#include "commands/ai.hpp"

#include "ai/config.hpp"
#include "ai/keys.hpp"
#include "ai/oneshot.hpp"
#include "commands/args_reader.hpp"
#include "commands/table.hpp"
#include "db/tasks.hpp"
#include "log/log.hpp"
#include "platform/secrets.hpp"

namespace quillo {

namespace {

constexpr const char* kTarget = "quillo_lib::commands::ai";

const Db& take_db(const CallContext& ctx) {
  if (!ctx.app.db) throw ArgError(missing_state_message(ctx.command, "db"));
  return ctx.app.db;
}

// ---- keys (never logged, never echoed)

CommandHandler set_key(ai::KeyService service) {
  return [service](CallContext& ctx, const Json& args) -> Result<Json> {
    const Db& db = take_db(ctx);
    auto key = ArgsReader(ctx, args).required<std::string>("key");
    return unit_result_to_ipc_result(ai::store_api_key(db, *platform::credential_store(ctx.app), service, key));
  };
}

CommandHandler has_key(ai::KeyService service) {
  return [service](CallContext& ctx, const Json&) -> Result<Json> {
    const Db& db = take_db(ctx);
    auto key = QTRY(ai::get_api_key(db, *platform::credential_store(ctx.app), service));
    return Json(key.has_value());
  };
}

CommandHandler delete_key(ai::KeyService service) {
  return [service](CallContext& ctx, const Json&) -> Result<Json> {
    const Db& db = take_db(ctx);
    return unit_result_to_ipc_result(ai::delete_api_key(db, *platform::credential_store(ctx.app), service));
  };
}

// ---- one-shot requests

// Resolves the configured provider and asks it once. Only sizes reach the log.
Result<std::string> ask(const CallContext& ctx, const char* system, const std::string& user) {
  auto provider = QTRY(ai::resolve_provider(ctx.app));
  log::debug(kTarget, "one-shot request",
             {{"command", ctx.command}, {"provider", provider->name()}, {"user_len", user.size()}});
  auto reply = provider->complete(system, user);
  if (!reply) {
    log::warn(kTarget, "one-shot request failed", {{"command", ctx.command}, {"kind", reply.error().wire_kind()}});
    return std::move(reply).error();
  }
  log::debug(kTarget, "one-shot reply", {{"command", ctx.command}, {"reply_len", reply->size()}});
  return reply;
}

Result<Json> ai_why_stuck(CallContext& ctx, const Json& args) {
  const Db& db = take_db(ctx);
  auto id = ArgsReader(ctx, args).required<std::string>("taskId");
  Task task = QTRY(get_task(db, id));
  return Json(QTRY(ask(ctx, ai::prompts::why_stuck, ai::why_stuck_user_text(task))));
}

Result<Json> ai_whats_next(CallContext& ctx, const Json& args) {
  take_db(ctx);
  auto context = ArgsReader(ctx, args).required<std::string>("context");
  return Json(QTRY(ask(ctx, ai::prompts::whats_next, context)));
}

Result<Json> ai_weekly_digest(CallContext& ctx, const Json& args) {
  take_db(ctx);
  auto input = ArgsReader(ctx, args).required<std::string>("summaryInput");
  return Json(QTRY(ask(ctx, ai::prompts::weekly_digest, input)));
}

Result<Json> ai_extract_actions_from_text(CallContext& ctx, const Json& args) {
  take_db(ctx);
  auto text = ArgsReader(ctx, args).required<std::string>("text");
  return Json(ai::strip_code_fence(QTRY(ask(ctx, ai::prompts::extract_actions, text))));
}

Result<Json> ai_break_down_task(CallContext& ctx, const Json& args) {
  take_db(ctx);
  ArgsReader reader(ctx, args);
  auto title = reader.required<std::string>("title");
  auto notes = reader.optional<std::string>("notes");
  auto reply = QTRY(ask(ctx, ai::prompts::break_down, ai::break_down_user_text(title, notes ? &*notes : nullptr)));
  Json out = Json::array();
  for (auto& t : ai::break_down_titles(reply)) out.push_back(std::move(t));
  return out;
}

Result<Json> ai_format_note(CallContext& ctx, const Json& args) {
  take_db(ctx);
  auto text = ArgsReader(ctx, args).required<std::string>("text");
  return Json(ai::strip_code_fence(QTRY(ask(ctx, ai::prompts::format_note, text))));
}

Result<Json> ai_short_title(CallContext& ctx, const Json& args) {
  take_db(ctx);
  auto text = ArgsReader(ctx, args).required<std::string>("text");
  return Json(ai::clean_title(QTRY(ask(ctx, ai::prompts::short_title, text))));
}

Result<Json> ai_summarize_text(CallContext& ctx, const Json& args) {
  take_db(ctx);
  auto text = ArgsReader(ctx, args).required<std::string>("text");
  return Json(QTRY(ask(ctx, ai::prompts::summarize, text)));
}

}  // namespace

void register_key_commands(CommandTable& table) {
  using ai::KeyService;
  table.add("set_gemini_api_key", RunMode::Blocking, set_key(KeyService::Gemini));
  table.add("has_gemini_api_key", RunMode::Blocking, has_key(KeyService::Gemini));
  table.add("delete_gemini_api_key", RunMode::Blocking, delete_key(KeyService::Gemini));
  table.add("set_openai_api_key", RunMode::Blocking, set_key(KeyService::OpenAi));
  table.add("has_openai_api_key", RunMode::Blocking, has_key(KeyService::OpenAi));
  table.add("delete_openai_api_key", RunMode::Blocking, delete_key(KeyService::OpenAi));
  table.add("set_anthropic_api_key", RunMode::Blocking, set_key(KeyService::Anthropic));
  table.add("has_anthropic_api_key", RunMode::Blocking, has_key(KeyService::Anthropic));
  table.add("delete_anthropic_api_key", RunMode::Blocking, delete_key(KeyService::Anthropic));
}

void register_ai_commands(CommandTable& table) {
  table.add("ai_why_stuck", RunMode::Blocking, ai_why_stuck);
  table.add("ai_summarize_text", RunMode::Blocking, ai_summarize_text);
  table.add("ai_short_title", RunMode::Blocking, ai_short_title);
  table.add("ai_format_note", RunMode::Blocking, ai_format_note);
  table.add("ai_break_down_task", RunMode::Blocking, ai_break_down_task);
  table.add("ai_extract_actions_from_text", RunMode::Blocking, ai_extract_actions_from_text);
  table.add("ai_weekly_digest", RunMode::Blocking, ai_weekly_digest);
  table.add("ai_whats_next", RunMode::Blocking, ai_whats_next);
}

}  // namespace quillo
