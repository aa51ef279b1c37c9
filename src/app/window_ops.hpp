#pragma once
// What the window commands need of the shell's windows. The shell implements it over GTK and
// registers it at start-up (`app.manage<WindowOps>`); tests use a fake. Queries answer in
// physical pixels; sizes and moves are given in logical pixels.
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "model/error.hpp"

namespace quillo {

struct PhysicalPosition {
  std::int32_t x = 0;
  std::int32_t y = 0;
};

struct PhysicalSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// A whole monitor area (or, where said, its work area), in physical pixels, with its own scale factor.
struct MonitorInfo {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  double scale_factor = 1.0;
};

class WindowHandle {
public:
  virtual ~WindowHandle() = default;

  virtual Result<bool> is_always_on_top() = 0;
  // The outer (frame) top-left corner.
  virtual Result<PhysicalPosition> outer_position() = 0;
  // The content size, frame excluded: what set_size sets.
  virtual Result<PhysicalSize> inner_size() = 0;
  virtual Result<double> scale_factor() = 0;
  // None when the window is on no monitor the system knows.
  virtual Result<std::optional<MonitorInfo>> current_monitor() = 0;
  virtual Result<std::vector<MonitorInfo>> available_monitors() = 0;
  // The work area (the monitor less the desktop's panels) of the monitor the window is on, with
  // that monitor's scale; a shell that cannot tell answers the whole monitor.
  virtual Result<std::optional<MonitorInfo>> current_work_area() { return current_monitor(); }
  // What the window manager made of the window: maximized, full screen. A shell that cannot tell
  // answers false.
  virtual Result<bool> is_maximized() { return false; }
  virtual Result<bool> is_fullscreen() { return false; }

  virtual Status set_resizable(bool resizable) = 0;
  virtual Status set_always_on_top(bool on_top) = 0;
  // The inner size.
  virtual Status set_size(double width, double height) = 0;
  // Moves the outer top-left corner.
  virtual Status set_position(double x, double y) = 0;
  // Centres the window on its monitor.
  virtual Status center() = 0;
  virtual Status show() = 0;
  virtual Status unminimize() = 0;
  virtual Status set_focus() = 0;
  // Asks the window manager to maximize (or unmaximize) the window, or to show it full screen
  // (or leave that). A maximize asked right after a resize comes after it.
  virtual Status set_maximized(bool) { return AppError::unsupported("this window cannot be maximized"); }
  virtual Status set_fullscreen(bool) { return AppError::unsupported("this window cannot go full screen"); }
  // Hands the window to the window manager to be moved with the pointer, as a press on a title
  // bar does; the button held now ends the move. Windows that cannot be moved say so.
  virtual Status begin_move_drag() { return AppError::unsupported("this window cannot be moved"); }
  // The page's zoom: 1 for its own size, 2 for twice as large.
  virtual Status set_zoom(double) { return AppError::unsupported("this window cannot zoom"); }
};

class WindowOps {
public:
  virtual ~WindowOps() = default;
  // The window with this label ("main", "capture", ...), or null.
  virtual std::shared_ptr<WindowHandle> window(std::string_view label) = 0;
};

}  // namespace quillo
