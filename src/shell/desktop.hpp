#pragma once
// The shell's services for the back end's desktop code: the window operations of the window
// commands and the desktop notifier of the timer and the notify command.
#include <memory>
#include <string>

#include "app/window_ops.hpp"
#include "timer/notifier.hpp"

namespace quillo::shell {

struct Shell;

// Over the shell's page windows. Safe from any thread: calls off the main thread hop there and
// wait. Call once the windows exist.
std::shared_ptr<WindowOps> make_window_ops(Shell& shell);

// libnotify; null when it cannot be initialised. Toasts are shown from a worker so no caller
// waits on the session bus; a missing notification server is logged, not fatal.
// `desktop_entry` names the launcher entry (the app's identifier) the server shows it under.
std::shared_ptr<Notifier> make_desktop_notifier(const std::string& app_name, const std::string& desktop_entry = {});

// Both of the above, registered in the app's state.
void register_desktop_services(Shell& shell);

}  // namespace quillo::shell
