// Apart from the rest of the shell: Xlib's headers define names (Status, None) that clash with ours.
// A global shortcut acts once per press, however long its keys are held. keybinder grabs the
// shortcuts on the root window, and the X server repeats a held key as more presses of it, each of
// which keybinder would act on. The grab brings us the key's release as well (or our own window
// does, if one of ours took the keyboard meanwhile), so the presses in between are dropped here,
// before keybinder sees them.
#include "log/invariant.hpp"  // before Xlib, whose max() macro breaks <thread>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <gdk/gdkx.h>

#include <algorithm>
#include <optional>

#include "platform/key_presses.hpp"

namespace quillo::shell {

namespace {

int xi_opcode = -1;
std::optional<platform::KeyPresses> presses;  // main thread only

// The longest a held key waits for its next repeat (the first comes after the delay), with room
// for a loaded server whose repeat timer fires late.
std::uint32_t longest_repeat_gap(Display* display) {
  unsigned delay = 660, interval = 40;
  XkbGetAutoRepeatRate(display, XkbUseCoreKbd, &delay, &interval);
  return 2 * std::max(delay, interval) + 500;
}

GdkFilterReturn filter_keys(GdkXEvent* raw, GdkEvent*, gpointer) {
  auto* xevent = static_cast<XEvent*>(raw);
  switch (xevent->type) {
    case KeyPress: {
      // Key presses come on the root window only through a grab.
      XKeyEvent& e = xevent->xkey;
      if (e.window != e.root) return GDK_FILTER_CONTINUE;
      return presses->press(e.keycode, std::uint32_t(e.time), longest_repeat_gap(e.display)) ? GDK_FILTER_CONTINUE
                                                                                              : GDK_FILTER_REMOVE;
    }
    case KeyRelease:
      presses->release(xevent->xkey.keycode, std::uint32_t(xevent->xkey.time));
      return GDK_FILTER_CONTINUE;
    case GenericEvent:
      if (xevent->xcookie.extension == xi_opcode && xevent->xcookie.evtype == XI_KeyRelease && xevent->xcookie.data) {
        auto* e = static_cast<XIDeviceEvent*>(xevent->xcookie.data);
        presses->release(unsigned(e->detail), std::uint32_t(e->time));
      }
      return GDK_FILTER_CONTINUE;
    default:
      return GDK_FILTER_CONTINUE;
  }
}

}  // namespace

void act_once_per_key_press() {
  QUILLO_MAIN_THREAD_ONLY();
  GdkDisplay* display = gdk_display_get_default();
  if (presses || !display || !GDK_IS_X11_DISPLAY(display)) return;
  Display* x = GDK_DISPLAY_XDISPLAY(display);
  Bool detectable = False;
  XkbSetDetectableAutoRepeat(x, True, &detectable);
  presses.emplace(!detectable);
  int event = 0, error = 0;
  if (!XQueryExtension(x, "XInputExtension", &xi_opcode, &event, &error)) xi_opcode = -1;
  // Before any window's own filter, keybinder's on the root window among them.
  gdk_window_add_filter(nullptr, filter_keys, nullptr);
}

}  // namespace quillo::shell
