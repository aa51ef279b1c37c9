#pragma once
// What the shell answers itself: window queries and placement, the link opener, and events a page
// sends to every window. Their rows stand in the command table beside every other command
// (commands/shell_calls.cpp); the shell fills this in at start-up (`app.manage<ShellCalls>`) and
// answers on the main thread, where the bridge's calls of these inline rows run.
#include <string_view>
#include <vector>

#include "model/error.hpp"
#include "model/json.hpp"

namespace quillo {

class ShellCalls {
public:
  virtual ~ShellCalls() = default;
  // The names it answers; the same as the rows' (checked at start-up).
  virtual std::vector<std::string_view> names() const = 0;
  // A call from the page window `window`. A refusal is a bad_input whose reason the page reads
  // as the whole error text.
  virtual Result<Json> call(std::string_view name, std::string_view window, const Json& args) = 0;
};

}  // namespace quillo
