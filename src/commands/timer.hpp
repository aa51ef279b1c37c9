#pragma once
// The Jolt commands: start, pause and resume, phase changes, the current session, and the three
// ways of ending a Jolt. The work is the timer's session operations; these decode and answer.
#include "ipc/command.hpp"

namespace quillo {

class CommandTable;

Result<Json> start_blitz(CallContext& ctx, const Json& args);
Result<Json> pause_timer(CallContext& ctx, const Json& args);
Result<Json> resume_timer(CallContext& ctx, const Json& args);
Result<Json> stop_timer(CallContext& ctx, const Json& args);
Result<Json> finish_task(CallContext& ctx, const Json& args);
Result<Json> skip_task(CallContext& ctx, const Json& args);
Result<Json> finish_phase(CallContext& ctx, const Json& args);
Result<Json> get_current_session(CallContext& ctx, const Json& args);
Result<Json> start_quick_break(CallContext& ctx, const Json& args);

void register_timer_commands(CommandTable& table);

}  // namespace quillo
