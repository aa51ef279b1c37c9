#include "commands/shell_calls.hpp"

#include "app/shell_calls.hpp"
#include "ipc/table.hpp"

namespace quillo {

const std::vector<std::string_view>& shell_command_names() {
  static const std::vector<std::string_view> names = {
      "plugin:event|emit",
      "plugin:opener|open_url",
      // The calling window's own placement.
      "plugin:window|set_size",
      "plugin:window|set_position",
      "plugin:window|outer_position",
      "plugin:window|current_monitor",
      // Read-only queries of any page window, by label.
      "plugin:window|get_all_windows",
      "plugin:window|is_visible",
      "plugin:window|is_focused",
      "plugin:window|is_decorated",
      "plugin:window|is_resizable",
      "plugin:window|title",
      "plugin:window|is_always_on_top",
      "plugin:window|inner_size",
      "plugin:window|scale_factor",
  };
  return names;
}

void register_shell_commands(CommandTable& table) {
  for (auto name : shell_command_names()) {
    table.add(std::string(name), RunMode::MainThread,
              [name](CallContext& ctx, const Json& args) -> Result<CommandReply> {
                auto shell = ctx.app.state<ShellCalls>();
                if (!shell) return AppError::unsupported("there is no window here");
                return shell->call(name, ctx.window, args);
              },
              ErrorForm::Text);
  }
}

}  // namespace quillo
