#pragma once
// The vault's commands. The PIN commands wait on the credential store, Argon2 and the retry
// delay, so they run on the blocking pool; vault_lock runs inline.
namespace quillo {

class CommandTable;

void register_vault_commands(CommandTable& table);

}  // namespace quillo
