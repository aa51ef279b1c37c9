#pragma once
// notify: a desktop notification from the page, shown unless switched off in the settings, through
// the Notifier the shell registers in the App state registry.
#include "ipc/command.hpp"

namespace quillo {

class CommandTable;

Result<Json> notify(CallContext& ctx, const Json& args);

void register_notify_commands(CommandTable& table);

}  // namespace quillo
