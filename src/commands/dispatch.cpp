/*
 * Turns a named call into one JSON reply text: it looks the command up, runs its handler on the
 * kind of thread the table entry asks for, and wraps the outcome as {"ok":...} or {"err":...}.
 * dispatch_command picks the thread, and run_entry calls the handler and builds the envelope that
 * reply receives. When dispatch_command returns false the name was unknown and reply has not been
 * called, so the answer is left to the caller.
 */
#include "commands/dispatch.hpp"

#include <exception>

#include "commands/table.hpp"
#include "log/log.hpp"
#include "runtime/runtime.hpp"

namespace quillo {

namespace {

constexpr const char* kTarget = "quillo_lib::commands";

// Runs one call to its reply envelope. Never throws: argument failures become the shell's
// strings, and a handler that throws all the same answers an internal error rather than
// leaving the page waiting.
std::string run_entry(App& app, const CommandEntry& entry, const std::string& command, const Json& args,
                      const std::string& window) {
  try {
    CallContext ctx{app, command, window};
    Result<CommandReply> r = entry.handler(ctx, args);
    if (r.ok()) return ok_envelope(std::move(r).value());
    // Text-form commands answer the bare detail string; the others get an object with kind and
    // message.
    if (entry.errors == ErrorForm::Text) return err_envelope(Json(r.error().detail()));
    return err_envelope(app_error_to_ipc_error(r.error()));
  } catch (const ArgError& e) {
    // The argument error's own text goes out as a plain string, whatever error form the entry has.
    return err_envelope(Json(e.what()));
  } catch (const std::exception& e) {
    log::error(kTarget, "command handler threw", {{"command", command}, {"error", e.what()}});
  } catch (...) {
    log::error(kTarget, "command handler threw", {{"command", command}});
  }
  // Reached only after one of the two logging catches. The page gets this general text, while the
  // exception's own text stays in the log.
  AppError internal = AppError::internal("command " + command + " failed unexpectedly");
  if (entry.errors == ErrorForm::Text) return err_envelope(Json(internal.to_string()));
  return err_envelope(app_error_to_ipc_error(internal));
}

}  // namespace

Json app_error_to_ipc_error(const AppError& e) {
  Json wire = Json::object();
  wire["kind"] = e.wire_kind();
  wire["message"] = e.to_string();
  return wire;
}

Result<Json> unit_result_to_ipc_result(Status s) {
  if (!s.ok()) return std::move(s).error();
  // A default Json is null, so a success without a value reaches the page as {"ok":null}.
  return Json();
}

std::string unknown_command_message(std::string_view command) {
  return "Command " + std::string(command) + " not found";
}

std::string ok_envelope(CommandReply&& reply) {
  // A written answer becomes the envelope in place: no copy of a long list.
  if (RawJson* raw = reply.raw()) {
    // The raw text [1,2] becomes {"ok":[1,2]}. Nothing parses it here, so it must already be valid
    // JSON.
    std::string env = std::move(raw->text);
    env.insert(0, "{\"ok\":");
    env.push_back('}');
    return env;
  }
  return ok_envelope(*reply.value());
}

std::string ok_envelope(const Json& value) {
  Json env = Json::object();
  env["ok"] = value;
  return dump_json(env);
}

std::string err_envelope(const Json& error) {
  Json env = Json::object();
  env["err"] = error;
  return dump_json(env);
}

bool dispatch_command(const CommandTable& table, App& app, const std::string& command, Json args,
                      const std::string& window, ReplyFn reply) {
  const CommandEntry* entry = table.find(command);
  if (!entry) return false;
  if (entry->mode == RunMode::Inline) {
    // Inline runs on the caller's thread, so reply is called before this function returns.
    reply(run_entry(app, *entry, command, args, window));
    return true;
  }
  // The task holds app by reference and entry by pointer, so the App and the table must outlive
  // every queued call. The other values are owned by the task.
  auto task = [&app, entry, command, args = std::move(args), window, reply = std::move(reply)]() {
    reply(run_entry(app, *entry, command, args, window));
  };
  if (entry->mode == RunMode::Blocking) runtime::post_blocking(std::move(task));
  else runtime::post(std::move(task));
  return true;
}

bool invoke_dispatcher(App& app, const std::string& command, Json args, const std::string& window, ReplyFn reply) {
  return dispatch_command(command_table(), app, command, std::move(args), window, std::move(reply));
}

}  // namespace quillo
