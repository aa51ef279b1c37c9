#pragma once
// The skill commands: the list, its changes (announced with "skill:changed") and running a skill
// on a text, which asks the model once and keeps nothing.
#include "ipc/command.hpp"

namespace quillo {

class CommandTable;

void register_skill_commands(CommandTable& table);

}  // namespace quillo
