#pragma once
// The API-key commands and the one-shot AI commands. They wait on the credential store or a
// model service, so they run on the blocking pool.
#include "commands/command.hpp"

namespace quillo {

class CommandTable;

// set/has/delete of the Gemini, OpenAI and Anthropic keys.
void register_key_commands(CommandTable& table);
// ai_why_stuck and the capture, task and review commands that ask the model once.
void register_ai_commands(CommandTable& table);

}  // namespace quillo
