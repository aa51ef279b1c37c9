// Apart from the rest of the shell: Xlib's headers define names (Status, None) that clash with ours.
// A window manager moving, resizing or showing its menu for one of our windows (Alt+drag, the
// window menu's Move, a keyboard move) grabs the keyboard: X then tells the window it lost the
// focus ("mode Grab") and gives it back at the end ("mode Ungrab"). The window still has the
// focus all along, and a page that took the grab for a leaving (the capture pill hides when it
// loses the focus) went away under the user's hand. Those two are kept from GDK; if the focus
// really goes to another window meanwhile ("mode WhileGrabbed"), that is passed on as the plain
// loss it is.
#include "log/invariant.hpp"  // before Xlib, whose max() macro breaks <thread>

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <gdk/gdkx.h>

#include <set>

namespace quillo::shell {

namespace {

int xi_opcode = -1;
// The windows whose focus a grab has taken, and GDK not been told of; main thread only.
std::set<::Window> held;

// Answers whether GDK is to see the event; a loss during the grab is rewritten to a plain one.
bool pass_focus_event(bool focus_in, ::Window window, int& mode) {
  if (!focus_in && mode == NotifyGrab) {
    held.insert(window);
    return false;
  }
  if (focus_in && mode == NotifyUngrab && held.erase(window)) return false;
  if (!focus_in && mode == NotifyWhileGrabbed && held.erase(window)) mode = NotifyNormal;
  return true;
}

GdkFilterReturn filter_focus(GdkXEvent* raw, GdkEvent*, gpointer) {
  auto* xevent = static_cast<XEvent*>(raw);
  if (xevent->type == FocusIn || xevent->type == FocusOut) {
    XFocusChangeEvent& e = xevent->xfocus;
    return pass_focus_event(xevent->type == FocusIn, e.window, e.mode) ? GDK_FILTER_CONTINUE : GDK_FILTER_REMOVE;
  }
  if (xevent->type == GenericEvent && xevent->xcookie.extension == xi_opcode && xevent->xcookie.data &&
      (xevent->xcookie.evtype == XI_FocusIn || xevent->xcookie.evtype == XI_FocusOut)) {
    auto* e = static_cast<XIFocusInEvent*>(xevent->xcookie.data);
    return pass_focus_event(xevent->xcookie.evtype == XI_FocusIn, e->event, e->mode) ? GDK_FILTER_CONTINUE
                                                                                       : GDK_FILTER_REMOVE;
  }
  return GDK_FILTER_CONTINUE;
}

}  // namespace

void keep_focus_through_wm_grabs() {
  QUILLO_MAIN_THREAD_ONLY();
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !GDK_IS_X11_DISPLAY(display)) return;
  int event = 0, error = 0;
  if (!XQueryExtension(GDK_DISPLAY_XDISPLAY(display), "XInputExtension", &xi_opcode, &event, &error)) xi_opcode = -1;
  gdk_window_add_filter(nullptr, filter_focus, nullptr);
}

}  // namespace quillo::shell
