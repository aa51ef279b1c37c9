#pragma once
// What a command handler is. Handlers take the application handle and the call's argument object
// (camelCase keys) and answer JSON or an AppError. Argument reading failures are the shell's own
// texts, raised as ArgError by the readers in commands/args_reader.hpp.
#include <functional>
#include <stdexcept>
#include <string>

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

using CommandHandler = std::function<Result<Json>(CallContext& ctx, const Json& args)>;

// Inline: at once on the calling thread. Task: on the command pool. Blocking: a task on the
// blocking pool, for handlers that wait on the network or the credential store.
enum class RunMode { Inline, Task, Blocking };

// A success value whose JSON text is already written (long task lists written straight from their
// rows, without building a Json tree). The text is moved in, not copied, and the dispatcher splices
// it into the reply envelope as it is. The key cannot come from a page: handlers alone build it.
inline constexpr const char* kRawJsonKey = "\x01raw-json";
inline Json raw_json_reply(std::string json_text) {
  Json reply = Json::object();
  reply[kRawJsonKey] = std::move(json_text);
  return reply;
}
inline const std::string* raw_json_text(const Json& reply) {
  if (!reply.is_object() || reply.size() != 1) return nullptr;
  auto it = reply.find(kRawJsonKey);
  if (it == reply.end() || !it->is_string()) return nullptr;
  return &it->get_ref<const std::string&>();
}

}  // namespace quillo
