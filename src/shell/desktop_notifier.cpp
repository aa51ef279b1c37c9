// Desktop toasts through libnotify, and the registration of the shell's desktop services.
#include <libnotify/notify.h>

#include <atomic>
#include <mutex>

#include "log/log.hpp"
#include "runtime/runtime.hpp"
#include "shell/desktop.hpp"
#include "shell/database_windows.hpp"
#include "shell/shell.hpp"

namespace quillo::shell {

namespace {

constexpr const char* kDesktopNotifierTarget = "quillo_lib::notify";

class LibnotifyNotifier final : public Notifier, public std::enable_shared_from_this<LibnotifyNotifier> {
public:
  explicit LibnotifyNotifier(std::string desktop_entry) : desktop_entry_(std::move(desktop_entry)) {}

  // Showing is a round trip on the session bus (long when no server answers): the tick loop and
  // the commands hand it to the blocking pool and go on, leaving the command pool to commands.
  void show(const std::string& title, const std::string& body) override {
    runtime::post_blocking([self = shared_from_this(), title, body] { self->show_now(title, body); });
  }

private:
  void show_now(const std::string& title, const std::string& body) {
    std::lock_guard lock(mu_);
    GObjectOwned<NotifyNotification> n(
        notify_notification_new(title.c_str(), body.empty() ? nullptr : body.c_str(), nullptr));
    // The server takes the app's name and icon from its launcher entry.
    if (!desktop_entry_.empty()) notify_notification_set_hint_string(n.get(), "desktop-entry", desktop_entry_.c_str());
    g_autoptr(GError) err = nullptr;
    if (notify_notification_show(n.get(), &err)) {
      failing_ = false;
    } else {
      std::string reason = err ? err->message : "unknown";
      // Said once while the server stays away, not on every phase change.
      if (!failing_) log::warn(kDesktopNotifierTarget, "desktop notification not shown", {{"error", reason}});
      else log::debug(kDesktopNotifierTarget, "desktop notification not shown", {{"error", reason}});
      failing_ = true;
    }
  }

  std::string desktop_entry_;
  std::mutex mu_;
  bool failing_ = false;
};

}  // namespace

std::shared_ptr<Notifier> make_desktop_notifier(const std::string& app_name, const std::string& desktop_entry) {
  if (!notify_is_initted() && !notify_init(app_name.c_str())) return nullptr;
  return std::make_shared<LibnotifyNotifier>(desktop_entry);
}

void register_desktop_services(Shell& shell) {
  shell.app.manage<WindowOps>(make_window_ops(shell));
  register_shell_calls(shell);
  register_process_control(shell);
  register_repair_notice(shell);
  shell.app.manage<PagePrinter>(make_page_printer(shell));
  register_capture_services(shell);
  const auto& identity = shell.context.config.identity;
  if (auto notifier = make_desktop_notifier(identity.product_name, identity.identifier))
    shell.app.manage<Notifier>(notifier);
  else
    log::warn(kDesktopNotifierTarget, "desktop notifications unavailable: libnotify could not be initialised");
}

}  // namespace quillo::shell
