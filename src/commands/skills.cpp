/*
 * Serves the skill commands: the handlers read their arguments, work on the database and answer
 * Json. The three that change a skill send the changed event after the database call has
 * succeeded, so listeners that reload then find the new state. run_skill takes another path: it
 * loads one skill, resolves a model provider and returns that provider's answer without writing to
 * the database.
 */
#include "commands/skills.hpp"

#include "ai/config.hpp"
#include "app/event_names.hpp"
#include "db/skills.hpp"
#include "ipc/args_reader.hpp"
#include "ipc/call_args.hpp"
#include "ipc/table.hpp"
#include "log/log.hpp"
#include "model/json_forms.hpp"

namespace quillo {

QUILLO_DESCRIBE_INPUT(SkillCreate);
QUILLO_DESCRIBE_PATCH(SkillPatch);
struct RunSkillArgs {
  std::string id;
  std::string text;
};
QUILLO_DESCRIBE_CALL(RunSkillArgs, QUILLO_ARG(RunSkillArgs, id, "id"), QUILLO_ARG(RunSkillArgs, text, "text"));

namespace {

constexpr const char* kSkillsTarget = "quillo_lib::commands::skills";
constexpr std::string_view kChanged = event::kSkillChanged;

// Differs from list_popover_skills in the flag alone: false here, true there.
Result<Json> list_skills(CallContext& ctx, const Json&) { return Json(QTRY(select_skills(required_db(ctx), false))); }

Result<Json> list_popover_skills(CallContext& ctx, const Json&) {
  return Json(QTRY(select_skills(required_db(ctx), true)));
}

// A failed insert returns before the event is sent. The event's own result is dropped, because the
// skill is stored by then and a failed announcement must not turn the answer into an error.
Result<Json> create_skill(CallContext& ctx, const Json& args) {
  const Db& db = required_db(ctx);
  auto input = read_call_args<InputArgs<SkillCreate>>(ctx, args).input;
  Json skill = QTRY(insert_skill(db, ctx.app.now(), input));
  (void)emit_app_event(ctx.app, kChanged);
  return skill;
}

Result<Json> update_skill(CallContext& ctx, const Json& args) {
  const Db& db = required_db(ctx);
  auto [id, patch] = read_call_args<PatchArgs<SkillPatch>>(ctx, args);
  Json skill = QTRY(update_skill_row(db, id, patch));
  (void)emit_app_event(ctx.app, kChanged);
  return skill;
}

Result<Json> delete_skill(CallContext& ctx, const Json& args) {
  const Db& db = required_db(ctx);
  auto id = read_call_args<IdArgs>(ctx, args).id;
  QTRY(delete_skill_row(db, id));
  (void)emit_app_event(ctx.app, kChanged);
  return Json();
}

// The skill's prompt is the system text and the user's text the message, both as they are; the
// answer comes back untouched. Neither text reaches the log, only sizes.
Result<Json> run_skill(CallContext& ctx, const Json& args) {
  const Db& db = required_db(ctx);
  auto [id, text] = read_call_args<RunSkillArgs>(ctx, args);
  // The skill is read before a provider is resolved, so an error about the skill is reported ahead
  // of one about the model's configuration.
  Skill skill = QTRY(get_skill(db, id));
  auto provider = QTRY(ai::resolve_provider(ctx.app));
  log::debug(kSkillsTarget, "run skill", {{"provider", provider->name()}, {"text_len", text.size()}});
  auto answer = provider->complete(skill.system_prompt, text);
  if (!answer) {
    // The log gets the kind of the error; the caller gets the whole error.
    log::warn(kSkillsTarget, "run skill failed", {{"kind", answer.error().wire_kind()}});
    return std::move(answer).error();
  }
  return Json(std::move(answer).value());
}

}  // namespace

void register_skill_commands(CommandTable& table) {
  table.add("list_skills", RunMode::Task, list_skills).takes().answers<std::vector<Skill>>();
  table.add("list_popover_skills", RunMode::Task, list_popover_skills).takes().answers<std::vector<Skill>>();
  table.add("create_skill", RunMode::Task, create_skill).takes<InputArgs<SkillCreate>>().answers<Skill>();
  table.add("update_skill", RunMode::Task, update_skill).takes<PatchArgs<SkillPatch>>().answers<Skill>();
  table.add("delete_skill", RunMode::Task, delete_skill).takes<IdArgs>().answers<std::nullptr_t>();
  // Blocking, unlike the rows above, because complete() holds its thread until the model has
  // answered.
  table.add("run_skill", RunMode::Blocking, run_skill).takes<RunSkillArgs>().answers<std::string>();
}

}  // namespace quillo
