#pragma once
// log_frontend: the page's warnings and errors, written into the back end's log.
#include <cstddef>
#include <string>

#include "ipc/command.hpp"

namespace quillo {

class CommandTable;

// Longest logged text and scope, in bytes; longer ones are cut and the cut is noted.
inline constexpr std::size_t kFrontendLogMaxBytes = 8 * 1024;
inline constexpr std::size_t kFrontendScopeMaxBytes = 256;

Result<Json> log_frontend(CallContext& ctx, const Json& args);

void register_log_commands(CommandTable& table);

}  // namespace quillo
