#pragma once
// The saved-view commands: named filters, kept as the front end's opaque text.
#include "ipc/command.hpp"

namespace quillo {

class CommandTable;

Result<Json> list_saved_views(CallContext& ctx, const Json& args);
Result<Json> create_saved_view(CallContext& ctx, const Json& args);
Result<Json> delete_saved_view(CallContext& ctx, const Json& args);

void register_saved_view_commands(CommandTable& table);

}  // namespace quillo
