/*
 * Adds a row to the command table for each call in kShellCallNames, so that page windows reach the
 * window shell by the same route as other commands. Registration pairs a handler with the argument
 * and answer types chosen by type_shell_row. When a call arrives, the handler looks up the
 * ShellCalls state and hands it the call, the calling window and the raw Json. The argument
 * structs here describe the rows and take no part in reading that Json.
 */
#include "commands/shell_calls.hpp"

#include <optional>
#include <string>
#include <vector>

#include "app/shell_calls.hpp"
#include "app/window_ops.hpp"
#include "ipc/table.hpp"

namespace quillo {

const std::vector<std::string_view>& shell_command_names() {
  // Filled on first use and kept until the process ends, so the returned reference stays valid.
  // The elements are views onto the names in kShellCallNames, not copies.
  static const std::vector<std::string_view> names = [] {
    std::vector<std::string_view> out;
    for (const auto& c : kShellCallNames) out.push_back(c.name);
    return out;
  }();
  return names;
}

// What the shell reads and answers for each call (shell/bridge.cpp reads its arguments leniently
// and writes its answers itself, on the main thread): described here for the rows.
struct EmitArgs {
  std::string event;
  Json payload;
};
QUILLO_DESCRIBE_CALL(EmitArgs, QUILLO_ARG(EmitArgs, event, "event"), QUILLO_ARG(EmitArgs, payload, "payload"));
struct OpenUrlArgs {
  std::string url;
};
QUILLO_DESCRIBE_CALL(OpenUrlArgs, QUILLO_ARG(OpenUrlArgs, url, "url"));
struct WindowSizeArgs {
  double width = 0;
  double height = 0;
};
QUILLO_DESCRIBE_CALL(WindowSizeArgs, QUILLO_ARG(WindowSizeArgs, width, "width"), QUILLO_ARG(WindowSizeArgs, height, "height"));
struct WindowPositionArgs {
  double x = 0;
  double y = 0;
};
QUILLO_DESCRIBE_CALL(WindowPositionArgs, QUILLO_ARG(WindowPositionArgs, x, "x"), QUILLO_ARG(WindowPositionArgs, y, "y"));
// Another window's label for the queries; the calling window's own for its placement.
struct WindowLabelArgs {
  std::optional<std::string> label;
};
QUILLO_DESCRIBE_CALL(WindowLabelArgs, QUILLO_ARG(WindowLabelArgs, label, "label"));
QUILLO_DESCRIBE(PhysicalPosition, QUILLO_MEMBER(PhysicalPosition, x), QUILLO_MEMBER(PhysicalPosition, y));
QUILLO_DESCRIBE(PhysicalSize, QUILLO_MEMBER(PhysicalSize, width), QUILLO_MEMBER(PhysicalSize, height));
// GTK 3's scale factors are whole numbers.
struct Monitor {
  PhysicalPosition position;
  PhysicalSize size;
  std::int32_t scale_factor = 1;
};
QUILLO_DESCRIBE(Monitor, QUILLO_MEMBER(Monitor, position), QUILLO_MEMBER(Monitor, size), QUILLO_MEMBER(Monitor, scale_factor));

namespace {

// A is void for a call without arguments. The branch is settled at compile time, so takes<void>()
// is never instantiated.
template <class A, class T>
void typed(CommandEntry& row) {
  if constexpr (std::is_void_v<A>) row.takes();
  else row.takes<A>();
  row.answers<T>();
}

// The switch has no default case: a ShellCall missing from it would leave its row without types.
void type_shell_row(ShellCall call, CommandEntry& row) {
  using Null = std::nullptr_t;
  switch (call) {
    case ShellCall::EventEmit: return typed<EmitArgs, Null>(row);
    case ShellCall::OpenUrl: return typed<OpenUrlArgs, Null>(row);
    case ShellCall::SetSize: return typed<WindowSizeArgs, Null>(row);
    case ShellCall::SetPosition: return typed<WindowPositionArgs, Null>(row);
    case ShellCall::OuterPosition: return typed<void, PhysicalPosition>(row);
    // Optional, so the described answer has room for there being no monitor.
    case ShellCall::CurrentMonitor: return typed<void, std::optional<Monitor>>(row);
    case ShellCall::GetAllWindows: return typed<void, std::vector<std::string>>(row);
    case ShellCall::IsVisible:
    case ShellCall::IsFocused:
    case ShellCall::IsDecorated:
    case ShellCall::IsResizable:
    case ShellCall::IsAlwaysOnTop: return typed<WindowLabelArgs, bool>(row);
    case ShellCall::Title: return typed<WindowLabelArgs, std::string>(row);
    case ShellCall::InnerSize: return typed<WindowLabelArgs, PhysicalSize>(row);
    case ShellCall::ScaleFactor: return typed<WindowLabelArgs, std::int64_t>(row);
  }
}

}  // namespace

void register_shell_commands(CommandTable& table) {
  for (const auto& c : kShellCallNames) {
    // add() hands back the new row for type_shell_row to complete. The lambda copies the call's
    // value, so each row keeps its own.
    type_shell_row(c.call, table.add(std::string(c.name), RunMode::MainThread,
                                     [which = c.call](CallContext& ctx, const Json& args) -> Result<CommandReply> {
                                       // Looked up at call time, so the rows can be registered
                                       // before a shell exists, or without one; the call then
                                       // answers an unsupported error.
                                       auto shell = ctx.app.state<ShellCalls>();
                                       if (!shell) return AppError::unsupported("there is no window here");
                                       return shell->call(which, ctx.window, args);
                                     },
                                     ErrorForm::Text));
  }
}

}  // namespace quillo
