#pragma once
// The command dispatcher: the one entry point the shell's IPC bridge calls.
#include <functional>
#include <string>
#include <string_view>

#include "app/app.hpp"
#include "ipc/command.hpp"
#include "ipc/permissions.hpp"
#include "model/json.hpp"

namespace quillo {

class CommandTable;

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

// invoke_dispatcher against a given table (tests use their own). The table must outlive every
// task it starts.
bool dispatch_command(const CommandTable& table, App& app, const std::string& command, Json args,
                      const std::string& window, ReplyFn reply, const CallOrigin& origin = CallOrigin::app());

// The AppErrorWire record: {"kind": ..., "message": display text}.
Json app_error_to_ipc_error(const AppError& e);
// Success without a value is JSON null.
Result<Json> unit_result_to_ipc_result(Status s);

// What the shell answers (as a JSON string) when invoke_dispatcher does not know the name.
std::string unknown_command_message(std::string_view command);

// Reply envelopes, as the page's client reads them.
std::string ok_envelope(const Json& value);
// A table of records (RawJson::rows) becomes {"rows": table}, which the page reads as {"ok": records}.
std::string ok_envelope(CommandReply&& reply);
std::string err_envelope(const Json& error);
// {"err": "text"}: a bare string, as the shell's own refusals and the voice commands' errors.
std::string err_text_envelope(const std::string& text);
// {"err": {"kind": ..., "message": ...}}: the AppErrorWire record.
std::string err_record_envelope(const AppError& e);

}  // namespace quillo
