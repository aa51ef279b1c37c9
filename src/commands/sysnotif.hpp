#pragma once
// list_system_notifications: what the notification monitor has seen of other applications'
// desktop notifications.
#include "ipc/command.hpp"

namespace quillo {

class CommandTable;

void register_sysnotif_commands(CommandTable& table);

}  // namespace quillo
