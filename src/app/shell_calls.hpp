#pragma once
// What the shell answers itself: window queries and placement, the link opener, and events a page
// sends to every window. Each call is named here once: its row in the command table
// (commands/shell_calls.cpp) and the shell's work for it (shell/bridge.cpp) are both made from
// this list. The shell fills ShellCalls in at start-up (`app.manage<ShellCalls>`) and answers on
// the main thread, where the bridge's calls of these inline rows run.
#include <cstddef>
#include <string_view>

#include "model/error.hpp"
#include "model/json.hpp"

namespace quillo {

enum class ShellCall : unsigned char {
  EventEmit,
  OpenUrl,
  // The calling window's own placement.
  SetSize,
  SetPosition,
  OuterPosition,
  CurrentMonitor,
  // Read-only queries of any page window, by label.
  GetAllWindows,
  IsVisible,
  IsFocused,
  IsDecorated,
  IsResizable,
  Title,
  IsAlwaysOnTop,
  InnerSize,
  ScaleFactor,
};

struct ShellCallName {
  ShellCall call;
  std::string_view name;
};

// In the order of the enumeration (checked where the shell lists its work).
inline constexpr ShellCallName kShellCallNames[] = {
    {ShellCall::EventEmit, "plugin:event|emit"},
    {ShellCall::OpenUrl, "plugin:opener|open_url"},
    {ShellCall::SetSize, "plugin:window|set_size"},
    {ShellCall::SetPosition, "plugin:window|set_position"},
    {ShellCall::OuterPosition, "plugin:window|outer_position"},
    {ShellCall::CurrentMonitor, "plugin:window|current_monitor"},
    {ShellCall::GetAllWindows, "plugin:window|get_all_windows"},
    {ShellCall::IsVisible, "plugin:window|is_visible"},
    {ShellCall::IsFocused, "plugin:window|is_focused"},
    {ShellCall::IsDecorated, "plugin:window|is_decorated"},
    {ShellCall::IsResizable, "plugin:window|is_resizable"},
    {ShellCall::Title, "plugin:window|title"},
    {ShellCall::IsAlwaysOnTop, "plugin:window|is_always_on_top"},
    {ShellCall::InnerSize, "plugin:window|inner_size"},
    {ShellCall::ScaleFactor, "plugin:window|scale_factor"},
};

inline constexpr std::size_t kShellCallCount = std::size(kShellCallNames);

constexpr bool shell_call_names_in_order() {
  for (std::size_t i = 0; i < kShellCallCount; ++i)
    if (static_cast<std::size_t>(kShellCallNames[i].call) != i) return false;
  return static_cast<std::size_t>(ShellCall::ScaleFactor) + 1 == kShellCallCount;
}
static_assert(shell_call_names_in_order(), "kShellCallNames lists every ShellCall once, in order");

class ShellCalls {
public:
  virtual ~ShellCalls() = default;
  // A call from the page window `window`. A refusal is a bad_input whose reason the page reads
  // as the whole error text.
  virtual Result<Json> call(ShellCall which, std::string_view window, const Json& args) = 0;
};

}  // namespace quillo
