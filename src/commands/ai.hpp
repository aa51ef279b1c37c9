#pragma once
// The API-key commands and the one-shot AI commands. They wait on the credential store or a
// model service, so they run on the blocking pool.
#include <string>

#include "ipc/command.hpp"

namespace quillo {

class CommandTable;

// Resolves the configured provider and asks it once, for a command on the blocking pool. Only
// sizes reach the log, never the texts.
Result<std::string> ask_model(const CallContext& ctx, const char* system, const std::string& user);

// set/has/delete of the Gemini, OpenAI and Anthropic keys, then ai_why_stuck and the capture,
// task and review commands that ask the model once.
void register_ai_commands(CommandTable& table);

}  // namespace quillo
