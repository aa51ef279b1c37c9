/*
 * Decodes the vault commands' arguments and hands them to the vault operations, which hold the
 * rules on PINs and entries. Handlers that need the database go through with_db first, so they
 * stop there before a PIN or an entry is read from the arguments. Locking is the exception and
 * works without that check. All the commands are registered with add_secret, and a new one that
 * carries vault data belongs there too.
 */
#include "commands/vault.hpp"

#include "ipc/args_reader.hpp"
#include "ipc/call_args.hpp"
#include "ipc/table.hpp"
#include "model/json_forms.hpp"
#include "vault/vault.hpp"

namespace quillo {

QUILLO_DESCRIBE_INPUT(VaultEntryInput);
QUILLO_DESCRIBE_PATCH(VaultEntryPatch);
struct PinArgs {
  std::string pin;
};
QUILLO_DESCRIBE_CALL(PinArgs, QUILLO_ARG(PinArgs, pin, "pin"));
struct ChangePinArgs {
  std::string current_pin;
  std::string new_pin;
};
QUILLO_DESCRIBE_CALL(ChangePinArgs, QUILLO_ARG(ChangePinArgs, current_pin, "currentPin"),
                     QUILLO_ARG(ChangePinArgs, new_pin, "newPin"));

namespace {

// required_db is called for its check alone and its result is dropped, since the vault operations
// take the App and not a Db.
App& with_db(CallContext& ctx) {
  required_db(ctx);
  return ctx.app;
}

Result<Json> vault_status(CallContext& ctx, const Json&) { return vault::status(with_db(ctx)); }

// The reply is the vault's status after the operation, as for unlock and change_pin, so the page
// needs no second call to learn it.
Result<Json> vault_setup_pin(CallContext& ctx, const Json& args) {
  App& app = with_db(ctx);
  auto pin = read_call_args<PinArgs>(ctx, args).pin;
  return vault::setup_pin(app, pin);
}

Result<Json> vault_unlock(CallContext& ctx, const Json& args) {
  App& app = with_db(ctx);
  auto pin = read_call_args<PinArgs>(ctx, args).pin;
  return vault::unlock(app, pin);
}

// Uses ctx.app directly instead of with_db, so locking does not depend on the database being
// there.
Result<Json> vault_lock(CallContext& ctx, const Json&) {
  vault::lock(ctx.app);
  return Json();
}

Result<Json> vault_reset(CallContext& ctx, const Json&) {
  return unit_result_to_ipc_result(vault::reset(with_db(ctx)));
}

Result<Json> vault_change_pin(CallContext& ctx, const Json& args) {
  App& app = with_db(ctx);
  // Bound by position to ChangePinArgs, the current PIN first. Both fields are strings: reordering
  // them in the struct would exchange the two PINs and still compile.
  auto [current, next] = read_call_args<ChangePinArgs>(ctx, args);
  return vault::change_pin(app, current, next);
}

Result<Json> vault_list_entries(CallContext& ctx, const Json&) {
  return Json(QTRY(vault::list_entries(with_db(ctx))));
}

Result<Json> vault_create_entry(CallContext& ctx, const Json& args) {
  App& app = with_db(ctx);
  auto input = read_call_args<InputArgs<VaultEntryInput>>(ctx, args).input;
  return Json(QTRY(vault::create_entry(app, std::move(input))));
}

// The one command registered to answer a VaultSecret; listing and creating answer VaultEntry
// values.
Result<Json> vault_reveal_entry(CallContext& ctx, const Json& args) {
  App& app = with_db(ctx);
  auto id = read_call_args<IdArgs>(ctx, args).id;
  return vault::reveal_entry(app, id);
}

Result<Json> vault_update_entry(CallContext& ctx, const Json& args) {
  App& app = with_db(ctx);
  // The patch is moved into the update and the reply is null, so a page that wants the changed
  // entry has to list the entries again.
  auto [id, patch] = read_call_args<PatchArgs<VaultEntryPatch>>(ctx, args);
  return unit_result_to_ipc_result(vault::update_entry(app, id, std::move(patch)));
}

Result<Json> vault_delete_entry(CallContext& ctx, const Json& args) {
  App& app = with_db(ctx);
  auto id = read_call_args<IdArgs>(ctx, args).id;
  return unit_result_to_ipc_result(vault::delete_entry(app, id));
}

}  // namespace

// The answers type has to agree with what the handler returns: handlers that reply with an empty
// Json are declared as nullptr_t, the others with the type they serialise.
void register_vault_commands(CommandTable& t) {
  t.add_secret("vault_status", RunMode::Task, vault_status).takes().answers<vault::VaultStatus>();
  t.add_secret("vault_setup_pin", RunMode::Blocking, vault_setup_pin).takes<PinArgs>().answers<vault::VaultStatus>();
  t.add_secret("vault_unlock", RunMode::Blocking, vault_unlock).takes<PinArgs>().answers<vault::VaultStatus>();
  t.add_secret("vault_lock", RunMode::Inline, vault_lock).takes().answers<std::nullptr_t>();
  t.add_secret("vault_reset", RunMode::Blocking, vault_reset).takes().answers<std::nullptr_t>();
  t.add_secret("vault_change_pin", RunMode::Blocking, vault_change_pin).takes<ChangePinArgs>().answers<vault::VaultStatus>();
  t.add_secret("vault_list_entries", RunMode::Task, vault_list_entries).takes().answers<std::vector<VaultEntry>>();
  t.add_secret("vault_create_entry", RunMode::Task, vault_create_entry).takes<InputArgs<VaultEntryInput>>().answers<VaultEntry>();
  t.add_secret("vault_reveal_entry", RunMode::Task, vault_reveal_entry).takes<IdArgs>().answers<vault::VaultSecret>();
  t.add_secret("vault_update_entry", RunMode::Task, vault_update_entry).takes<PatchArgs<VaultEntryPatch>>().answers<std::nullptr_t>();
  t.add_secret("vault_delete_entry", RunMode::Task, vault_delete_entry).takes<IdArgs>().answers<std::nullptr_t>();
}

}  // namespace quillo
