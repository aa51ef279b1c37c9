#pragma once
// What a command handler is. Handlers take the application handle and the call's argument object
// (camelCase keys) and answer JSON or an AppError. Argument reading failures are the shell's own
// texts, raised as ArgError by the readers in ipc/args_reader.hpp.
#include <functional>
#include <stdexcept>
#include <string>
#include <variant>

#include "app/app.hpp"
#include "model/error.hpp"
#include "model/json.hpp"

namespace quillo {

// "invalid args `{key}` for command `{name}`: {reason}" and friends; answered as a JSON string.
struct ArgError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct CallContext {
  App& app;
  const std::string& command;  // the command's name, for argument errors
  const std::string& window;   // label of the calling window ("main", "capture", ...)
};

// JSON text already written, such as a long task list written straight from its rows without a
// Json tree. The dispatcher splices it into the reply envelope as it is. Only handlers make one:
// no value from a page can become one.
struct RawJson {
  std::string text;
  // The text is a table of records: an array whose first element lists the member names and
  // each next one holds a record's values in that order. It travels as {"rows": ...} and the
  // page's bridge makes the records again; a long list is about half the bytes to carry.
  bool rows = false;
};
inline RawJson raw_json_reply(std::string json_text) { return RawJson{std::move(json_text)}; }
inline RawJson raw_rows_reply(std::string table_text) { return RawJson{std::move(table_text), true}; }

// What a handler answers on success: a JSON value or written JSON text. A handler that answers
// a value returns Result<Json>, which converts to Result<CommandReply>.
class CommandReply {
public:
  CommandReply(Json value) : v_(std::move(value)) {}
  CommandReply(RawJson raw) : v_(std::move(raw)) {}
  // The written text, or null when the reply is a value.
  const RawJson* raw() const { return std::get_if<RawJson>(&v_); }
  RawJson* raw() { return std::get_if<RawJson>(&v_); }
  // The value, or null when the reply is written text.
  const Json* value() const { return std::get_if<Json>(&v_); }
  Json* value() { return std::get_if<Json>(&v_); }

private:
  std::variant<Json, RawJson> v_;
};

using CommandHandler = std::function<Result<CommandReply>(CallContext& ctx, const Json& args)>;

// Inline: at once on the calling thread. Task: on the command pool. Blocking: a task on the
// blocking pool, for handlers that wait on the network or the credential store. MainThread: the
// shell's own calls, which touch the windows: at once, on the GTK main thread the bridge calls
// from.
enum class RunMode { Inline, Task, Blocking, MainThread };

}  // namespace quillo
