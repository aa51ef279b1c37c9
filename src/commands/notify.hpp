#pragma once
// notify: a desktop notification from the page, shown unless switched off in the settings.
#include "commands/command.hpp"

namespace quillo {

class CommandTable;

Result<Json> notify(CallContext& ctx, const Json& args);

void register_notify_commands(CommandTable& table);

}  // namespace quillo
