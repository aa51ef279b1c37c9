#pragma once
// The window commands: the main window's modes (app/window_modes.hpp), and a drag of the calling
// window.
#include "app/window_modes.hpp"
#include "ipc/command.hpp"

namespace quillo {

class CommandTable;

void register_window_commands(CommandTable& table);

}  // namespace quillo
