#pragma once
// The command dispatcher: the one entry point the shell's IPC bridge calls.
#include <functional>
#include <string>
#include <string_view>

#include "app/app.hpp"
#include "ipc/permissions.hpp"
#include "model/json.hpp"

namespace quillo {

// The reply envelope text the page's client reads: {"ok": value} or {"err": record-or-text}.
using ReplyFn = std::function<void(std::string envelope_json)>;

// Matches `command` against the table. Returns false for an unknown name (the caller answers
// "Command {name} not found", or the bridge a refusal). Otherwise answers exactly once through
// `reply`: a refusal when the row's callers do not take `window` showing a page from `origin`;
// inline commands before returning, on the calling thread; task commands later, from a worker
// thread.
bool invoke_dispatcher(App& app, const std::string& command, Json args, const std::string& window, ReplyFn reply,
                       const CallOrigin& origin = CallOrigin::app());

// Whether the process's command table marks the command's row as carrying a secret (the vault's,
// the API-key setters and update_settings). Nothing of their arguments reaches the log, and their
// argument errors name the offending value's type but never the value.
bool is_secret_bearing(std::string_view command);

}  // namespace quillo
