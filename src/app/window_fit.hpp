#pragma once
// A window's size and smallest size, made to fit the work area of its monitor (logical pixels):
// at a large scale a 1400 × 900 screen holds only 700 × 450 of them, less than the main window's
// usual minimum. A window laid out for its page grows with the page zoom, and stays on the screen.
#include <algorithm>
#include <cmath>

namespace quillo {

struct WindowSize {
  int width = 0, height = 0;
  int min_width = 0, min_height = 0;
};

// Room kept for the frame the window manager draws around a decorated window (title bar, borders).
inline constexpr int kFrameAllowanceX = 8, kFrameAllowanceY = 40;
// Below this the window is of no use; a smaller work area still gets it.
inline constexpr int kSmallestUsable = 200;

// `area_width` × `area_height` is the monitor's work area; none known (0) leaves the sizes as asked.
inline WindowSize fit_window(WindowSize wanted, int area_width, int area_height, bool decorated) {
  if (area_width <= 0 || area_height <= 0) return wanted;
  const int room_w = std::max(kSmallestUsable, area_width - (decorated ? kFrameAllowanceX : 0));
  const int room_h = std::max(kSmallestUsable, area_height - (decorated ? kFrameAllowanceY : 0));
  WindowSize out;
  out.width = std::min(wanted.width, room_w);
  out.height = std::min(wanted.height, room_h);
  out.min_width = std::min(wanted.min_width, out.width);
  out.min_height = std::min(wanted.min_height, out.height);
  return out;
}

// A window whose page is laid out for `width` × `height` at 100 % (the capture pill, the compact
// column), at the page zoom `zoom` (2 for 200 %): as much larger as its text, so nothing of the
// layout is cut, and no larger than the work area.
inline WindowSize zoomed_window(int width, int height, double zoom, int area_width, int area_height, bool decorated) {
  const double z = std::isfinite(zoom) && zoom > 0 ? zoom : 1.0;
  const int w = std::max(1, int(std::lround(width * z))), h = std::max(1, int(std::lround(height * z)));
  return fit_window({w, h, w, h}, area_width, area_height, decorated);
}

// The start of a window `length` long (along one axis) placed at `at`, moved as little as needed to
// lie inside the area from `area_start`, `area_length` long: at the area's start when it is longer.
// No known area (0) leaves it where it is.
template <class T>
T inside_area(T at, T length, T area_start, T area_length) {
  if (area_length <= 0) return at;
  return std::max(area_start, std::min(at, area_start + area_length - length));
}

}  // namespace quillo
