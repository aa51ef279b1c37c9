#pragma once
// The day plan: the model's ranking of today's open tasks (a proposal, nothing stored) and the
// all-or-nothing application of an accepted plan.
#include "ipc/command.hpp"

namespace quillo {

class CommandTable;

void register_prioritize_commands(CommandTable& table);

}  // namespace quillo
