#pragma once
// The shell's services for the back end's desktop code: the window operations of the window
// commands and the desktop notifier of the timer and the notify command.
#include <memory>
#include <string>

#include "app/capture_ports.hpp"
#include "app/main_thread.hpp"
#include "app/page_printer.hpp"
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

// The updater's process control (process.cpp).
void register_process_control(Shell& shell);
// Prints a page window's view to a PDF file through WebKit, on the main thread; callers elsewhere
// wait for it.
std::shared_ptr<PagePrinter> make_page_printer(Shell& shell);

// capture_gtk.cpp: the clipboard, the popover and result windows, the monitors and the connector
// windows, for quick capture and the connectors.
void register_capture_services(Shell& shell);
// shortcuts.cpp: keybinder grabs for shortcuts the user chooses.
std::shared_ptr<GlobalShortcuts> make_global_shortcuts(std::shared_ptr<const MainThread> main);

// All of the above, registered in the app's state.
void register_desktop_services(Shell& shell);

}  // namespace quillo::shell
