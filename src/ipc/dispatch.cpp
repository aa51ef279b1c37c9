#include "ipc/dispatch.hpp"

#include <algorithm>
#include <exception>

#include "db/error_words.hpp"
#include "ipc/permissions.hpp"
#include "ipc/table.hpp"
#include "ipc/text_limits.hpp"
#include "log/log.hpp"
#include "model/utf8.hpp"
#include "runtime/memory.hpp"
#include "runtime/runtime.hpp"

namespace quillo {

namespace {

constexpr const char* kDispatchTarget = "quillo_lib::commands";

// Handler errors may repeat what the page sent (an id, a name); past this the rest is cut.
constexpr std::size_t kMaxErrorMessageBytes = 1024;

// "invalid type: string \"1234\", expected i64" -> "invalid type: string, expected i64".
std::string without_values(std::string text) {
  for (std::string_view marker : {"invalid type: ", "invalid value: "}) {
    std::size_t at = text.find(marker);
    if (at == std::string::npos) continue;
    std::size_t start = at + marker.size();
    std::size_t end = text.rfind(", expected");
    std::size_t quote = text.find_first_of("`\"", start);
    if (end == std::string::npos || end < start || quote == std::string::npos || quote >= end) continue;
    if (quote > start && text[quote - 1] == ' ') --quote;
    text.erase(quote, end - quote);
  }
  return text;
}

// A failure of the database reaches the page in the user's words; what SQLite said goes to the log.
AppError for_the_page(const std::string& command, const AppError& error) {
  AppError said = in_user_words(error);
  if (said != error)
    log::warn(kDispatchTarget, "a command failed in the database", {{"command", utf8::echo(command)}, {"error", error.detail()}});
  return said;
}

// Runs one call to its reply envelope. Never throws: argument failures become the shell's
// strings, and a handler that throws all the same answers an internal error rather than
// leaving the page waiting.
std::string run_entry(App& app, const CommandEntry& entry, const std::string& command, const Json& args,
                      const std::string& window, std::size_t* payload = nullptr) {
  try {
    CallContext ctx{app, command, window};
    Result<CommandReply> r = [&]() -> Result<CommandReply> {
      if (auto too_long = check_text_lengths(args, payload)) return std::move(*too_long);
      return entry.handler(ctx, args);
    }();
    if (r.ok()) return ok_envelope(std::move(r).value());
    AppError error = for_the_page(command, r.error());
    if (entry.errors == ErrorForm::Text) return err_text_envelope(utf8::echo(error.detail(), kMaxErrorMessageBytes));
    return err_record_envelope(error);
  } catch (const ArgError& e) {
    return err_text_envelope(entry.secret ? without_values(e.what()) : std::string(e.what()));
  } catch (const std::exception& e) {
    if (entry.secret) log::error(kDispatchTarget, "command handler threw", {{"command", utf8::echo(command)}});
    else log::error(kDispatchTarget, "command handler threw", {{"command", utf8::echo(command)}, {"error", utf8::echo(e.what(), 512)}});
  } catch (...) {
    log::error(kDispatchTarget, "command handler threw", {{"command", utf8::echo(command)}});
  }
  AppError internal = AppError::internal("command " + utf8::echo(command) + " failed unexpectedly");
  if (entry.errors == ErrorForm::Text) return err_text_envelope(internal.to_string());
  return err_record_envelope(internal);
}

}  // namespace

bool is_secret_bearing(std::string_view command) {
  const CommandEntry* entry = command_table().find(command);
  return entry && entry->secret;
}

Json app_error_to_ipc_error(const AppError& e) {
  Json wire = Json::object();
  wire["kind"] = e.wire_kind();
  wire["message"] = utf8::echo(e.to_string(), kMaxErrorMessageBytes);
  return wire;
}

Result<Json> unit_result_to_ipc_result(Status s) {
  if (!s.ok()) return std::move(s).error();
  return Json();
}

std::string unknown_command_message(std::string_view command) {
  return "Command " + utf8::echo(command) + " not found";
}

std::string ok_envelope(CommandReply&& reply) {
  // A written answer becomes the envelope in place: no copy of a long list.
  if (RawJson* raw = reply.raw()) {
    std::string env = std::move(raw->text);
    env.insert(0, raw->rows ? "{\"rows\":" : "{\"ok\":");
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

std::string err_text_envelope(const std::string& text) { return err_envelope(Json(text)); }

std::string err_record_envelope(const AppError& e) { return err_envelope(app_error_to_ipc_error(e)); }

bool dispatch_command(const CommandTable& table, App& app, const std::string& command, Json args,
                      const std::string& window, ReplyFn reply, const CallOrigin& origin) {
  const CommandEntry* entry = table.find(command);
  if (!entry) return false;
  // The row says who may call it: outside pages in connector windows reach their recipe command
  // only, and nothing else sends recipe events.
  if (auto access = check_command_access(*entry, window, origin); !access.allowed) {
    log::warn(kDispatchTarget, "command refused for this window", {{"command", utf8::echo(command)}, {"window", utf8::echo(window)}});
    reply(err_text_envelope(access.refusal));
    return true;
  }
  if (entry->mode == RunMode::Inline || entry->mode == RunMode::MainThread) {
    reply(run_entry(app, *entry, command, args, window));
    return true;
  }
  auto task = [&app, entry, command, args = std::move(args), window, reply = std::move(reply)]() mutable {
    std::size_t payload = 0;
    std::string envelope = run_entry(app, *entry, command, args, window, &payload);
    const std::size_t answered = envelope.size();
    reply(std::move(envelope));
    // The arguments (an upload's bytes, a long text) go now, before the allocator is asked back.
    Json().swap(args);
    runtime::release_memory_after(std::max(payload, answered));
  };
  if (entry->mode == RunMode::Blocking) runtime::post_blocking(std::move(task));
  else runtime::post(std::move(task));
  return true;
}

bool invoke_dispatcher(App& app, const std::string& command, Json args, const std::string& window, ReplyFn reply,
                       const CallOrigin& origin) {
  return dispatch_command(command_table(), app, command, std::move(args), window, std::move(reply), origin);
}

}  // namespace quillo
