#pragma once
// The rows of the calls the shell answers itself (app/shell_calls.hpp): the page windows may call
// them like any other command.
#include <string_view>
#include <vector>

namespace quillo {

class CommandTable;

const std::vector<std::string_view>& shell_command_names();
void register_shell_commands(CommandTable& table);

}  // namespace quillo
