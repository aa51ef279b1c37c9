#pragma once
// The recurring rule commands. None sends an event but run_recurring_spawner, which announces the
// tasks it made with "recurring:spawned" (the ids; the schedule sends null).
#include "ipc/command.hpp"

namespace quillo {

class CommandTable;

Result<Json> list_recurring_rules(CallContext& ctx, const Json& args);
Result<Json> create_recurring_rule(CallContext& ctx, const Json& args);
Result<Json> update_recurring_rule(CallContext& ctx, const Json& args);
Result<Json> delete_recurring_rule(CallContext& ctx, const Json& args);
Result<Json> run_recurring_spawner(CallContext& ctx, const Json& args);

void register_recurring_commands(CommandTable& table);

}  // namespace quillo
