#pragma once
// Quick capture: the popover ("capture") offered for copied text, the result window ("result"),
// the clipboard watcher's memory, the capture-selection shortcut and screen capture.
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "ipc/command.hpp"

namespace quillo {

class CommandTable;

// Clipboard text containing this anywhere was put there by the app and is never offered.
inline constexpr std::string_view kCaptureSentinel = "__quillo_capture_sentinel_";

// The clipboard watcher's memory. `last` is the clipboard text (untrimmed) last seen or handled:
// the watcher offers only text that differs from it. `shown_for` is the clipboard text the
// popover was last opened with; hiding the popover marks that text handled, never a newer copy.
struct CaptureState {
  std::mutex mu;
  std::optional<std::string> last;
  std::optional<std::string> shown_for;

  void set_last(std::optional<std::string> text) {
    std::lock_guard lock(mu);
    last = std::move(text);
  }
  std::optional<std::string> get_last() {
    std::lock_guard lock(mu);
    return last;
  }
};

// Shows the popover next to the pointer, then sends "capture:open" with `text` to every window.
// `clipboard` is the untrimmed clipboard text the popover is shown for (none when it held none).
void open_capture_popover(App& app, const std::string& text, std::optional<std::string> clipboard);
// The popover with the current clipboard text: trimmed, empty when it carries the sentinel.
void show_capture(App& app);
// Hides the popover and marks the text it was shown for handled.
void hide_capture(App& app);

// The capture-selection shortcut: registers `accelerator` so that its press shows the popover.
Status register_capture_selection_shortcut(App& app, std::string_view accelerator);
// Start-up: the stored shortcut, when the user has set one, is registered again. Nothing is
// grabbed by default (terminals use Ctrl+Shift+C).
void restore_capture_selection_shortcut(App& app);

void register_capture_commands(CommandTable& table);

}  // namespace quillo
