#include "commands/shell_calls.hpp"

#include "app/shell_calls.hpp"
#include "ipc/table.hpp"

namespace quillo {

const std::vector<std::string_view>& shell_command_names() {
  static const std::vector<std::string_view> names = [] {
    std::vector<std::string_view> out;
    for (const auto& c : kShellCallNames) out.push_back(c.name);
    return out;
  }();
  return names;
}

void register_shell_commands(CommandTable& table) {
  for (const auto& c : kShellCallNames) {
    table.add(std::string(c.name), RunMode::MainThread,
              [which = c.call](CallContext& ctx, const Json& args) -> Result<CommandReply> {
                auto shell = ctx.app.state<ShellCalls>();
                if (!shell) return AppError::unsupported("there is no window here");
                return shell->call(which, ctx.window, args);
              },
              ErrorForm::Text);
  }
}

}  // namespace quillo
