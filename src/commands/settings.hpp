#pragma once
// get_settings / update_settings: the whole settings table as one object, minus the secret area.
#include <string_view>

#include "ipc/command.hpp"

namespace quillo {

class CommandTable;

// Keys whose first bytes are exactly "secret." hold credentials and never cross to the page.
bool is_secret_setting_key(std::string_view key);

Result<Json> get_settings(CallContext& ctx, const Json& args);
Result<Json> update_settings(CallContext& ctx, const Json& args);

void register_settings_commands(CommandTable& table);

}  // namespace quillo
