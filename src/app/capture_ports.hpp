#pragma once
// What quick capture, the connectors and the capture shortcut need of the shell. The shell
// implements these over GTK/WebKit/keybinder and registers them at start-up; tests use fakes.
// Every operation may be called from any thread: the shell's side hops to the main thread.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/error.hpp"

namespace quillo {

struct ClipboardText {
  std::optional<std::string> text;  // none when the clipboard holds no text or cannot be read
  bool copied_by_app = false;       // this process owns the clipboard (a page of ours copied it)
};

// One monitor as GDK lists it, in the root window's physical pixels.
struct DisplayGeometry {
  std::string name;
  std::int32_t x = 0, y = 0;
  std::uint32_t width = 0, height = 0;
  double scale_factor = 1.0;
  bool primary = false;
};

class CaptureShell {
public:
  virtual ~CaptureShell() = default;
  virtual ClipboardText read_clipboard() = 0;
  // A count that moves whenever the clipboard changes hands, so a watcher reads it only then;
  // none where the shell cannot tell, and the clipboard is then read every time.
  virtual std::optional<std::uint64_t> clipboard_changes() { return std::nullopt; }
  // Sizes "capture" to 420 x 104 at 100 % (as much larger as the page zoom makes its text, within
  // the work area), places it next to the pointer inside the pointer's monitor, shows and focuses
  // it. Failures are ignored.
  virtual void show_capture_window() = 0;
  virtual void hide_window(std::string_view label) = 0;
  // Sizes "result" to 520 x 420 at 100 % (larger with the page zoom, as the popover), inside the
  // work area, shows and focuses it.
  virtual void show_result_window() = 0;
  virtual std::vector<DisplayGeometry> displays() = 0;
};

struct ConnectorWindowRequest {
  std::string label;        // conn_<provider>_<id8>
  std::string title;
  std::string url;          // the start page
  std::string storage_dir;  // the account's own web storage
  std::vector<std::string> recipe_origins;  // pages whose recipe messages are taken
};

// The connector web views: each in a web context of its own, without the app's schemes or bridge.
class ConnectorWindows {
public:
  virtual ~ConnectorWindows() = default;
  // Opens the window, or brings an open one forward.
  virtual Status open(const ConnectorWindowRequest& request) = 0;
  virtual void close(std::string_view label) = 0;
  virtual bool is_open(std::string_view label) = 0;
  virtual std::size_t open_count() = 0;
};

// System-wide key grabs. A combination is given as the grabber's own text ("<Control><Shift>c").
class GlobalShortcuts {
public:
  virtual ~GlobalShortcuts() = default;
  // Replaces any grab of the same combination; `on_press` runs on the main thread, once per press.
  virtual Status bind(const std::string& grab, std::function<void()> on_press) = 0;
  virtual void unbind(const std::string& grab) = 0;
};

}  // namespace quillo
