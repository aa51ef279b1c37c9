/*
 * Manages the rules for recurring tasks and lets the page run the spawner on demand. Create and
 * update check their input before the row function writes it. The run command hands the database
 * and the app's clock to spawn_recurring_tasks, then reports the new ids twice: as its answer and,
 * when there are any, as an event.
 */
#include "commands/recurring.hpp"

#include "app/event_names.hpp"
#include "db/recurring.hpp"
#include "ipc/args_reader.hpp"
#include "ipc/call_args.hpp"
#include "ipc/table.hpp"
#include "model/checks.hpp"
#include "model/json_forms.hpp"
#include "recurring/spawner.hpp"

namespace quillo {

QUILLO_DESCRIBE_INPUT(RecurringCreate);
QUILLO_DESCRIBE_PATCH(RecurringPatch);

Result<Json> list_recurring_rules(CallContext& ctx, const Json&) {
  return Json(QTRY(select_all_rules(required_db(ctx))));
}

Result<Json> create_recurring_rule(CallContext& ctx, const Json& args) {
  const Db& db = required_db(ctx);
  auto input = read_call_args<InputArgs<RecurringCreate>>(ctx, args).input;
  QTRY(check_recurring_create(input));
  return Json(QTRY(insert_recurring_rule(db, ctx.app.now(), input)));
}

Result<Json> update_recurring_rule(CallContext& ctx, const Json& args) {
  const Db& db = required_db(ctx);
  auto [id, patch] = read_call_args<PatchArgs<RecurringPatch>>(ctx, args);
  QTRY(check_recurring_patch(patch));
  return Json(QTRY(update_recurring_rule_row(db, id, patch)));
}

Result<Json> delete_recurring_rule(CallContext& ctx, const Json& args) {
  const Db& db = required_db(ctx);
  auto id = read_call_args<IdArgs>(ctx, args).id;
  QTRY(delete_recurring_rule_row(db, id));
  // Reached only when the row function reported success. The answer is null, matching the
  // nullptr_t given in the table.
  return Json();
}

Result<Json> run_recurring_spawner(CallContext& ctx, const Json&) {
  const Db& db = required_db(ctx);
  auto ids = QTRY(spawn_recurring_tasks(db, *ctx.app.clock));
  Json list = Json(ids);
  // Two new tasks send one event with both ids; a run that makes none answers [] and sends
  // nothing. The emit result is dropped because the spawner has already succeeded, so a failed
  // event does not turn the command into an error.
  if (!ids.empty()) (void)emit_json_event(ctx.app, event::kRecurringSpawned, list);
  return list;
}

void register_recurring_commands(CommandTable& table) {
  table.add("list_recurring_rules", RunMode::Task, list_recurring_rules)
      .takes()
      .answers<std::vector<RecurringRule>>();
  table.add("create_recurring_rule", RunMode::Task, create_recurring_rule)
      .takes<InputArgs<RecurringCreate>>()
      .answers<RecurringRule>();
  table.add("update_recurring_rule", RunMode::Task, update_recurring_rule)
      .takes<PatchArgs<RecurringPatch>>()
      .answers<RecurringRule>();
  table.add("delete_recurring_rule", RunMode::Task, delete_recurring_rule).takes<IdArgs>().answers<std::nullptr_t>();
  table.add("run_recurring_spawner", RunMode::Task, run_recurring_spawner)
      .takes()
      .answers<std::vector<std::string>>();
}

}  // namespace quillo
