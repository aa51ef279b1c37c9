#pragma once
// The main window's modes: the compact column that stays above other windows, the mini strip,
// and back to normal; bringing the main window forward. Their callers (the window commands, the
// co-pilot's actions) run them as tasks, one at a time, over the shell's WindowOps (whose
// operations hop to the main thread), so their database work never holds the main thread;
// without a registered WindowOps there is no main window to act on.
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "app/app.hpp"

namespace quillo {

namespace window_key {
inline constexpr std::string_view normal_x = "window.normal_x";
inline constexpr std::string_view normal_y = "window.normal_y";
inline constexpr std::string_view normal_w = "window.normal_w";
inline constexpr std::string_view normal_h = "window.normal_h";
}  // namespace window_key

// Logical pixels, at 100 %.
inline constexpr double kCompactWidth = 320, kCompactHeight = 720;
inline constexpr double kCompactOffsetX = 24, kCompactOffsetY = 60;
inline constexpr double kMiniWidth = 360, kMiniHeight = 120;
inline constexpr double kMiniOffsetRight = 24, kMiniOffsetY = 60;
inline constexpr double kNormalMinWidth = 1100, kNormalMinHeight = 720;

// Shortest text that reads back to the same number, never with an exponent ("1100", "800.8", "-8").
std::string geometry_text(double value);
// A finite decimal number ("1100", "-8", "800.8", "1.1e3"); none for anything else, blanks included.
std::optional<double> parse_geometry_text(std::string_view text);

// Mode changes take this lock, one at a time, so a quick enter-then-leave cannot interleave.
std::mutex& window_mode_lock();
// Whether the shell has a main window to act on.
bool main_window_exists(App& app);

// Saves the normal geometry (unless already compact), takes the window out of maximized or full
// screen, then turns the main window compact: a column laid out for its page, as much larger as
// the page zoom makes its text, within the work area.
void enter_compact_mode(App& app);
// Back to an ordinary window at the saved size and place, kept on a monitor, maximized or full
// screen again if it was before compact mode.
void exit_compact_mode(App& app);
// The compact view's one-line strip (at the monitor's top right), or back to the column where the
// window stands. Both are sized for the page zoom, as the column is: larger text, a larger window,
// kept inside the work area.
void set_mini_height(App& app, bool mini);
// In compact mode, the column or the strip takes its size for the page zoom `zoom` (2 for 200 %)
// where it stands, moved only as far as the work area needs; nothing in normal mode. Called with
// window_mode_lock held.
void follow_page_zoom_in_compact_mode(App& app, double zoom);
void surface_main_window(App& app);
// The mode the app last set: "compact" after enter_compact_mode until exit_compact_mode, else
// "normal". The window manager's keep-above state is the user's to change (window menus, wmctrl)
// and never changes the mode.
std::string window_mode(App& app);

}  // namespace quillo
