#include "wiring/capture_watcher.hpp"

#include <thread>

#include "app/capture_ports.hpp"
#include "commands/capture.hpp"
#include "db/fts.hpp"
#include "db/settings.hpp"
#include "log/guard.hpp"
#include "log/log.hpp"
#include "vault/vault.hpp"

namespace quillo {

namespace {

constexpr const char* kCaptureWatcherTarget = "quillo_lib";

}  // namespace

void CaptureWatcher::start() {
  auto shell = app_.state<CaptureShell>();
  if (shell) read_at_ = shell->clipboard_changes();
  ClipboardText clip = shell ? shell->read_clipboard() : ClipboardText{};
  if (auto state = app_.state<CaptureState>()) state->set_last(std::move(clip.text));
  log::info(kCaptureWatcherTarget, "capture watcher: started");
}

bool CaptureWatcher::switched_on() {
  return !app_.db || read_switch_on_by_default(app_.db, setting_key::capture_auto_on_copy);
}

void CaptureWatcher::pass() {
  bool on = switched_on();
  if (previous_switch_ != on) {
    log::info(kCaptureWatcherTarget, "capture watcher: setting state", {{"enabled", on}});
    previous_switch_ = on;
  }
  if (!on) return;
  auto shell = app_.state<CaptureShell>();
  if (!shell) return;
  // Unchanged since the last read: nothing new, and no wake-up of the main loop. Taken before
  // the read, so a change during it is read on the next pass.
  std::optional<std::uint64_t> changes = shell->clipboard_changes();
  if (changes && read_at_ == changes) return;
  read_at_ = changes;
  ClipboardText clip = shell->read_clipboard();
  if (!clip.text) return;
  auto state = app_.state<CaptureState>();
  if (!state) return;
  const std::string& raw = *clip.text;
  std::string trimmed(trim_unicode_white_space(raw));
  {
    std::lock_guard lock(state->mu);
    if (state->last == raw) return;
    // Remembered before anything is shown, so no later pass offers it again.
    state->last = raw;
  }
  if (trimmed.empty() || clip.copied_by_app || raw.find(kCaptureSentinel) != std::string::npos ||
      vault::is_recently_revealed_secret(app_, trimmed))
    return;
  // The length only: copied text can be anything, passwords included.
  log::info(kCaptureWatcherTarget, "capture watcher: clipboard changed \u2192 showing popover",
            {{"len", std::uint64_t(trimmed.size())}});
  open_capture_popover(app_, trimmed, raw);
}

void run_capture_watcher(App& app) {
  CaptureWatcher watcher(app);
  log::guard_boundary("capture watcher start", [&] { watcher.start(); });
  for (;;) {
    std::this_thread::sleep_for(CaptureWatcher::kEvery);
    log::guard_boundary("capture watcher", [&] { watcher.pass(); });
  }
}

}  // namespace quillo
