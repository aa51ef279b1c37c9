// The global shortcuts: keybinder grabs the combination on the X root window and calls us on the
// main thread when it is pressed (a release never calls; a held key's repeats are dropped before
// it sees them, in x11_keys.cpp).
#include <keybinder.h>

#include <functional>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "log/guard.hpp"
#include "log/log.hpp"
#include "platform/accelerator.hpp"
#include "shell/desktop.hpp"
#include "shell/shell.hpp"
#include "shell/tray.hpp"
#include "log/invariant.hpp"
#include "app/event_names.hpp"

namespace quillo::shell {

namespace {

constexpr const char* kShortcutsTarget = "quillo_lib::shortcuts";

struct GlobalShortcut {
  const char* keys;
  std::string_view event;  // sent to every window, with a null payload
  const char* what;   // for the log line
};

constexpr GlobalShortcut kShortcuts[] = {
    {"Super+Shift+B", event::kTrayStartBlitz, "jolt"},
    {"Super+Shift+N", event::kQuickCapture, "quick capture"},
};

// Each press acted on, with the X server's time of its key event: what a "did nothing" or "did it
// twice" is read from.
void log_press(const char* keys) {
  log::debug(kShortcutsTarget, "global shortcut pressed", {{"keys", keys ? keys : ""}, {"time", keybinder_get_current_event_time()}});
}

void on_shortcut(const char* keys, void* data) {
  log_press(keys);
  const auto& shortcut = *static_cast<const GlobalShortcut*>(data);
  Shell& shell = the_shell();
  if (PageWindow* main = shell.page("main")) {
    gtk_widget_show(GTK_WIDGET(main->window));
    // The key press's own time, so the window manager lets the window take the focus.
    gtk_window_present_with_time(main->window, keybinder_get_current_event_time());
  }
  deliver_event(shell, std::string(shortcut.event), "null");
}

// Once per process: a second init would call every handler twice per press.
void keybinder_ready() {
  static bool done = false;
  if (std::exchange(done, true)) return;
  keybinder_init();
  act_once_per_key_press();
  // Cooked accelerators turn <Super> into a modifier that never matches a real key press.
  keybinder_set_use_cooked_accelerators(FALSE);
}

void on_user_shortcut(const char* keys, void* data) {
  log_press(keys);
  log::guard_boundary("shortcut", *static_cast<std::function<void()>*>(data));
}

class KeybinderShortcuts final : public GlobalShortcuts {
public:
  explicit KeybinderShortcuts(std::shared_ptr<const MainThread> main) : main_(std::move(main)) {}

  Status bind(const std::string& grab, std::function<void()> on_press) override {
    auto r = main_->call<bool>([grab, on_press = std::move(on_press)]() -> Result<bool> {
      keybinder_ready();
      if (!keybinder_supported()) return AppError::unsupported("global shortcuts are not supported on this display");
      auto* handler = new std::function<void()>(on_press);
      if (!keybinder_bind_full(grab.c_str(), on_user_shortcut, handler,
                               [](gpointer data) { delete static_cast<std::function<void()>*>(data); }))
        return AppError::bad_input(fmt::format("the key combination {} is taken by another program", grab));
      return true;
    });
    if (!r.ok()) return std::move(r).error();
    return {};
  }

  void unbind(const std::string& grab) override {
    (void)main_->call<bool>([grab]() -> Result<bool> {
      keybinder_ready();
      keybinder_unbind_all(grab.c_str());
      return true;
    });
  }

private:
  std::shared_ptr<const MainThread> main_;
};

}  // namespace

std::shared_ptr<GlobalShortcuts> make_global_shortcuts(std::shared_ptr<const MainThread> main) {
  return std::make_shared<KeybinderShortcuts>(std::move(main));
}

Status register_shortcuts(Shell&) {
  QUILLO_MAIN_THREAD_ONLY();
  keybinder_ready();
  if (!keybinder_supported()) {
    log::warn(kShortcutsTarget, "global shortcuts are not supported on this display");
    return AppError::internal("global shortcuts are not supported on this display");
  }
  std::vector<std::string> registered;
  for (const auto& s : kShortcuts) {
    auto accel = platform::parse_accelerator(s.keys);
    if (!accel) continue;
    std::string label = platform::display_label(*accel);
    if (keybinder_bind(platform::grab_string(*accel).c_str(), on_shortcut, const_cast<GlobalShortcut*>(&s))) {
      registered.push_back(label + " (" + s.what + ")");
    } else {
      log::warn(kShortcutsTarget, "shortcut not registered: another program holds it", {{"keys", label}});
    }
  }
  if (registered.empty()) return AppError::internal("no global shortcut could be registered");
  std::string list;
  for (const auto& r : registered) list += (list.empty() ? "" : ", ") + r;
  log::info(kShortcutsTarget, "shortcuts registered: " + list);
  return {};
}

}  // namespace quillo::shell
