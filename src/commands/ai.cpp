/*
 * Turns calls from the page into credential-store operations or single requests to a language
 * model. Small argument structs describe what each call carries, and handler factories bind what
 * varies between commands (the key service, or the instruction and reply clean-up), so one body
 * serves several commands. The model commands all go through ask_model, which picks the provider,
 * sends the request and logs around it. The handlers hold no state between calls; registration at
 * the end ties names, handlers and declared argument and answer types together.
 */
#include "commands/ai.hpp"

#include "ai/config.hpp"
#include "ai/keys.hpp"
#include "ai/oneshot.hpp"
#include "db/tasks.hpp"
#include "ipc/args_reader.hpp"
#include "ipc/call_args.hpp"
#include "ipc/table.hpp"
#include "log/log.hpp"
#include "model/json_forms.hpp"
#include "platform/secrets.hpp"

namespace quillo {

struct ApiKeyArgs {
  std::string key;
};
QUILLO_DESCRIBE_CALL(ApiKeyArgs, QUILLO_ARG(ApiKeyArgs, key, "key"));
struct WhyStuckArgs {
  std::string task_id;
};
QUILLO_DESCRIBE_CALL(WhyStuckArgs, QUILLO_ARG(WhyStuckArgs, task_id, "taskId"));
// The one text of a one-shot request, under the key each command names it by.
struct SummaryInputArgs {
  std::string text;
};
// The member is `text` in each struct that one_shot reads, while the key on the wire differs
// ("summaryInput" here, "context" below). Renaming the member breaks the template; renaming the
// string breaks callers.
QUILLO_DESCRIBE_CALL(SummaryInputArgs, QUILLO_ARG(SummaryInputArgs, text, "summaryInput"));
struct ContextArgs {
  std::string text;
};
QUILLO_DESCRIBE_CALL(ContextArgs, QUILLO_ARG(ContextArgs, text, "context"));
struct BreakDownArgs {
  std::string title;
  OptStr notes;
};
QUILLO_DESCRIBE_CALL(BreakDownArgs, QUILLO_ARG(BreakDownArgs, title, "title"), QUILLO_ARG(BreakDownArgs, notes, "notes"));

namespace {

constexpr const char* kAiTarget = "quillo_lib::commands::ai";

// ---- keys (never logged, never echoed)

CommandHandler set_key(ai::KeyService service) {
  // `service` is captured by value because the handler runs long after this factory has returned.
  return [service](CallContext& ctx, const Json& args) -> Result<Json> {
    const Db& db = required_db(ctx);
    auto key = read_call_args<ApiKeyArgs>(ctx, args).key;
    return unit_result_to_ipc_result(ai::store_api_key(db, *platform::credential_store(ctx.app), service, key));
  };
}

CommandHandler has_key(ai::KeyService service) {
  return [service](CallContext& ctx, const Json&) -> Result<Json> {
    const Db& db = required_db(ctx);
    // A lookup that fails is answered as an error, not as false, so "no key" and "could not tell"
    // stay distinct. Only the key's presence leaves this handler.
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
  auto id = read_call_args<WhyStuckArgs>(ctx, args).task_id;
  // The task is loaded before the model is asked, so an id that cannot be read ends the command
  // without a request.
  Task task = QTRY(get_task(db, id));
  return Json(QTRY(ask_model(ctx, ai::prompts::why_stuck, ai::why_stuck_user_text(task))));
}

// A command that sends its one text argument under a fixed instruction and answers the reply,
// shaped by `shape` when given.
template <class A>
CommandHandler one_shot(const char* system, std::string (*shape)(std::string_view) = nullptr) {
  // Both captures are plain pointers: `system` must outlive the command table, and a null `shape`
  // means the reply is answered unchanged.
  return [system, shape](CallContext& ctx, const Json& args) -> Result<Json> {
    required_db(ctx);
    auto text = read_call_args<A>(ctx, args).text;
    auto reply = QTRY(ask_model(ctx, system, text));
    return Json(shape ? shape(reply) : std::move(reply));
  };
}

Result<Json> ai_break_down_task(CallContext& ctx, const Json& args) {
  required_db(ctx);
  // The binding follows the declaration order of BreakDownArgs, so reordering its members changes
  // what these names mean.
  auto [title, notes] = read_call_args<BreakDownArgs>(ctx, args);
  // Absent notes are passed as a null pointer, whereas notes sent as an empty string still arrive
  // as a pointer to that string.
  auto reply = QTRY(ask_model(ctx, ai::prompts::break_down, ai::break_down_user_text(title, notes ? &*notes : nullptr)));
  return answer_json(ai::break_down_titles(reply));
}

}  // namespace

// The provider is resolved on every call; if that fails, the error returns before anything is
// logged here. `system` carries the fixed instruction and `user` the text to work on.
Result<std::string> ask_model(const CallContext& ctx, const char* system, const std::string& user) {
  auto provider = QTRY(ai::resolve_provider(ctx.app));
  log::debug(kAiTarget, "one-shot request",
             {{"command", ctx.command}, {"provider", provider->name()}, {"user_len", user.size()}});
  auto reply = provider->complete(system, user);
  if (!reply) {
    // Only the error's kind is logged; the full error goes back to the caller.
    log::warn(kAiTarget, "one-shot request failed", {{"command", ctx.command}, {"kind", reply.error().wire_kind()}});
    return std::move(reply).error();
  }
  log::debug(kAiTarget, "one-shot reply", {{"command", ctx.command}, {"reply_len", reply->size()}});
  return reply;
}

void register_ai_commands(CommandTable& table) {
  using ai::KeyService;
  // The commands that receive a key are added with add_secret, while has and delete, which take no
  // arguments, use add.
  table.add_secret("set_gemini_api_key", RunMode::Blocking, set_key(KeyService::Gemini)).takes<ApiKeyArgs>().answers<std::nullptr_t>();
  table.add("has_gemini_api_key", RunMode::Blocking, has_key(KeyService::Gemini)).takes().answers<bool>();
  table.add("delete_gemini_api_key", RunMode::Blocking, delete_key(KeyService::Gemini)).takes().answers<std::nullptr_t>();
  table.add_secret("set_openai_api_key", RunMode::Blocking, set_key(KeyService::OpenAi)).takes<ApiKeyArgs>().answers<std::nullptr_t>();
  table.add("has_openai_api_key", RunMode::Blocking, has_key(KeyService::OpenAi)).takes().answers<bool>();
  table.add("delete_openai_api_key", RunMode::Blocking, delete_key(KeyService::OpenAi)).takes().answers<std::nullptr_t>();
  table.add_secret("set_anthropic_api_key", RunMode::Blocking, set_key(KeyService::Anthropic)).takes<ApiKeyArgs>().answers<std::nullptr_t>();
  table.add("has_anthropic_api_key", RunMode::Blocking, has_key(KeyService::Anthropic)).takes().answers<bool>();
  table.add("delete_anthropic_api_key", RunMode::Blocking, delete_key(KeyService::Anthropic)).takes().answers<std::nullptr_t>();
  table.add("ai_why_stuck", RunMode::Blocking, ai_why_stuck).takes<WhyStuckArgs>().answers<std::string>();
  // The type given to one_shot is the one the handler reads and the type given to takes is the one
  // declared, so the two must be changed together.
  table.add("ai_summarize_text", RunMode::Blocking, one_shot<TextArgs>(ai::prompts::summarize)).takes<TextArgs>().answers<std::string>();
  table.add("ai_short_title", RunMode::Blocking, one_shot<TextArgs>(ai::prompts::short_title, ai::clean_title)).takes<TextArgs>().answers<std::string>();
  table.add("ai_format_note", RunMode::Blocking, one_shot<TextArgs>(ai::prompts::format_note, ai::strip_code_fence)).takes<TextArgs>().answers<std::string>();
  table.add("ai_break_down_task", RunMode::Blocking, ai_break_down_task).takes<BreakDownArgs>().answers<std::vector<std::string>>();
  // The answer is the model's text with strip_code_fence applied, declared as a string; it is not
  // parsed here.
  table.add("ai_extract_actions_from_text", RunMode::Blocking,
            one_shot<TextArgs>(ai::prompts::extract_actions, ai::strip_code_fence)).takes<TextArgs>().answers<std::string>();
  table.add("ai_weekly_digest", RunMode::Blocking, one_shot<SummaryInputArgs>(ai::prompts::weekly_digest)).takes<SummaryInputArgs>().answers<std::string>();
  table.add("ai_whats_next", RunMode::Blocking, one_shot<ContextArgs>(ai::prompts::whats_next)).takes<ContextArgs>().answers<std::string>();
}

}  // namespace quillo
