#pragma once
// The habit commands: habits, their daily check-ins and the grid. Every change is announced to
// every window ("habit:created", "habit:updated", "habit:deleted", "habit:checkin",
// "habit:uncheckin") before the answer.
#include "ipc/command.hpp"

namespace quillo {

class CommandTable;

Result<Json> list_habits(CallContext& ctx, const Json& args);
Result<Json> create_habit(CallContext& ctx, const Json& args);
Result<Json> update_habit(CallContext& ctx, const Json& args);
Result<Json> delete_habit(CallContext& ctx, const Json& args);
Result<Json> checkin_habit(CallContext& ctx, const Json& args);
Result<Json> uncheckin_habit(CallContext& ctx, const Json& args);
Result<Json> habit_grid(CallContext& ctx, const Json& args);

void register_habit_commands(CommandTable& table);

}  // namespace quillo
