#pragma once
// Update check, download-and-install (with "updater:progress" events) and the restart that
// follows an installation.
namespace quillo {

class CommandTable;

void register_updater_commands(CommandTable& table);

}  // namespace quillo
