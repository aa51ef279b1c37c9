#pragma once
// What the windows ask of the data file: whether it is being repaired, and whether a statement
// found it damaged (then it is repaired at the next start).
namespace quillo {

class CommandTable;

void register_database_commands(CommandTable& table);

}  // namespace quillo
