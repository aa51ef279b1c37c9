#pragma once
// The clipboard watcher: five times a second it looks whether the clipboard changed hands, reads
// it then (through the shell's main loop) and opens the capture popover for text the user newly copied, unless the setting
// "capture.auto_on_copy" is "false". Text the app itself copied (our pages, the vault), text with
// the capture sentinel and recently revealed secrets are remembered and never offered.
#include <chrono>
#include <cstdint>
#include <optional>

#include "app/app.hpp"

namespace quillo {

class CaptureWatcher {
public:
  static constexpr std::chrono::milliseconds kEvery{200};

  explicit CaptureWatcher(App& app) : app_(app) {}
  // Remembers the clipboard's text at start-up, so it is never offered.
  void start();
  // One look at the clipboard.
  void pass();

private:
  bool switched_on();

  App& app_;
  std::optional<bool> previous_switch_;
  // The shell's count of clipboard changes at the last read.
  std::optional<std::uint64_t> read_at_;
};

// The background task: start, then a pass every 200 ms until the process ends.
void run_capture_watcher(App& app);

}  // namespace quillo
