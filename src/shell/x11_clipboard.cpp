// Apart from the rest of the shell: Xlib's headers define names (Status, None) that clash with ours.
#include "log/invariant.hpp"  // before Xlib, whose max() macro breaks <thread>

#include <X11/Xlibint.h>
#include <gdk/gdkx.h>

namespace quillo::shell {

bool clipboard_owned_here() {
  QUILLO_MAIN_THREAD_ONLY();
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !GDK_IS_X11_DISPLAY(display)) return false;
  Display* x = GDK_DISPLAY_XDISPLAY(display);
  ::Window owner = XGetSelectionOwner(x, gdk_x11_get_xatom_by_name_for_display(display, "CLIPBOARD"));
  if (owner == None) return false;
  // Windows made on our own connection carry its resource id base. (GDK's window look-up would
  // not do: asking for the clipboard registers the other program's owner window with GDK too.)
  auto* d = reinterpret_cast<_XDisplay*>(x);
  return (owner & ~d->resource_mask) == d->resource_base;
}

}  // namespace quillo::shell
