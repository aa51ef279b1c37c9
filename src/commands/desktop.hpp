#pragma once
// Keep-awake and jiggle (coffee_*) and the machine figures (read_system_stats).
#include "ipc/command.hpp"

namespace quillo {

class CommandTable;

void register_desktop_commands(CommandTable& table);

}  // namespace quillo
