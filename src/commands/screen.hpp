#pragma once
// Screen capture (a monitor as a PNG) and the other outside sources that have no home of their own.
namespace quillo {

class CommandTable;

void register_screen_commands(CommandTable& table);

}  // namespace quillo
