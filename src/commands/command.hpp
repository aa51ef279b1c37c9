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

enum class RunMode { Inline, Task };

}  // namespace quillo
