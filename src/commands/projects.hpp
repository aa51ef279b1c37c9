#pragma once
// The project commands. They send no event: the caller refreshes from the answer.
#include "ipc/command.hpp"

namespace quillo {

class CommandTable;

Result<Json> list_projects(CallContext& ctx, const Json& args);
Result<Json> create_project(CallContext& ctx, const Json& args);
Result<Json> duplicate_project(CallContext& ctx, const Json& args);
Result<Json> update_project(CallContext& ctx, const Json& args);
Result<Json> delete_project(CallContext& ctx, const Json& args);

void register_project_commands(CommandTable& table);

}  // namespace quillo
