#pragma once
// The app's presence outside its windows: the tray icon with its menu of live figures and
// actions, and the two global shortcuts. Main thread only.
#include "wiring/setup.hpp"

namespace quillo::shell {

struct Shell;

// The set-up step's tray and shortcut hooks, over the shell.
SetupHooks desktop_setup_hooks(Shell& shell);

// tray.cpp: makes the icon and its menu; fails (and leaves no icon) when it cannot be made.
Status make_tray(Shell& shell);
// Whether a panel shows the tray icon: closing the main window then hides it instead of quitting.
bool tray_present();

// shortcuts.cpp: Super+Shift+B starts a Jolt, Super+Shift+N opens quick capture. Each is
// grabbed on its own; one that cannot be grabbed is logged and the other still registers.
// Fails only when none could be registered.
Status register_shortcuts(Shell& shell);

}  // namespace quillo::shell
