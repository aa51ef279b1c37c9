#include "commands/vault.hpp"

#include "ipc/args_reader.hpp"
#include "ipc/table.hpp"
#include "model/json_forms.hpp"
#include "vault/vault.hpp"

namespace quillo {

namespace {

App& with_db(CallContext& ctx) {
  required_db(ctx);
  return ctx.app;
}

Result<Json> vault_status(CallContext& ctx, const Json&) { return vault::status(with_db(ctx)); }

Result<Json> vault_setup_pin(CallContext& ctx, const Json& args) {
  App& app = with_db(ctx);
  auto pin = ArgsReader(ctx, args).required<std::string>("pin");
  return vault::setup_pin(app, pin);
}

Result<Json> vault_unlock(CallContext& ctx, const Json& args) {
  App& app = with_db(ctx);
  auto pin = ArgsReader(ctx, args).required<std::string>("pin");
  return vault::unlock(app, pin);
}

Result<Json> vault_lock(CallContext& ctx, const Json&) {
  vault::lock(ctx.app);
  return Json();
}

Result<Json> vault_reset(CallContext& ctx, const Json&) {
  return unit_result_to_ipc_result(vault::reset(with_db(ctx)));
}

Result<Json> vault_change_pin(CallContext& ctx, const Json& args) {
  App& app = with_db(ctx);
  ArgsReader reader(ctx, args);
  auto current = reader.required<std::string>("currentPin");
  auto next = reader.required<std::string>("newPin");
  return vault::change_pin(app, current, next);
}

Result<Json> vault_list_entries(CallContext& ctx, const Json&) {
  return Json(QTRY(vault::list_entries(with_db(ctx))));
}

Result<Json> vault_create_entry(CallContext& ctx, const Json& args) {
  App& app = with_db(ctx);
  auto input = ArgsReader(ctx, args).required<VaultEntryInput>("input");
  return Json(QTRY(vault::create_entry(app, std::move(input))));
}

Result<Json> vault_reveal_entry(CallContext& ctx, const Json& args) {
  App& app = with_db(ctx);
  auto id = ArgsReader(ctx, args).required<std::string>("id");
  return vault::reveal_entry(app, id);
}

Result<Json> vault_update_entry(CallContext& ctx, const Json& args) {
  App& app = with_db(ctx);
  ArgsReader reader(ctx, args);
  auto id = reader.required<std::string>("id");
  auto patch = reader.required<VaultEntryPatch>("patch");
  return unit_result_to_ipc_result(vault::update_entry(app, id, std::move(patch)));
}

Result<Json> vault_delete_entry(CallContext& ctx, const Json& args) {
  App& app = with_db(ctx);
  auto id = ArgsReader(ctx, args).required<std::string>("id");
  return unit_result_to_ipc_result(vault::delete_entry(app, id));
}

}  // namespace

void register_vault_commands(CommandTable& t) {
  t.add_secret("vault_status", RunMode::Task, vault_status);
  t.add_secret("vault_setup_pin", RunMode::Blocking, vault_setup_pin);
  t.add_secret("vault_unlock", RunMode::Blocking, vault_unlock);
  t.add_secret("vault_lock", RunMode::Inline, vault_lock);
  t.add_secret("vault_reset", RunMode::Blocking, vault_reset);
  t.add_secret("vault_change_pin", RunMode::Blocking, vault_change_pin);
  t.add_secret("vault_list_entries", RunMode::Task, vault_list_entries);
  t.add_secret("vault_create_entry", RunMode::Task, vault_create_entry);
  t.add_secret("vault_reveal_entry", RunMode::Task, vault_reveal_entry);
  t.add_secret("vault_update_entry", RunMode::Task, vault_update_entry);
  t.add_secret("vault_delete_entry", RunMode::Task, vault_delete_entry);
}

}  // namespace quillo
