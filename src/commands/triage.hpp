#pragma once
// Notification triage: the model's verdicts on desktop notifications (each notification judged
// once, then answered from the stored verdict) and the queue of those verdicts.
#include "ipc/command.hpp"

namespace quillo {

class CommandTable;

void register_triage_commands(CommandTable& table);

}  // namespace quillo
