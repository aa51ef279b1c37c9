#pragma once
// How pages are drawn on this machine: shared by the app's windows and the measuring floor, so
// the floor draws as the app does.
#include <glib.h>

namespace quillo::shell {

// A machine without a GPU render node draws GL through a software rasteriser: compositing the
// page's layers through it costs far more than painting the page straight on the CPU.
inline bool gpu_render_node_present() {
  GDir* dir = g_dir_open("/dev/dri", 0, nullptr);
  if (!dir) return false;
  bool found = false;
  while (const char* name = g_dir_read_name(dir))
    if (g_str_has_prefix(name, "renderD")) found = true;
  g_dir_close(dir);
  return found;
}

}  // namespace quillo::shell
