#include "app/window_modes.hpp"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <mutex>

#include "app/event_names.hpp"
#include "app/events.hpp"
#include "app/page_zoom.hpp"
#include "app/window_fit.hpp"
#include "app/window_ops.hpp"
#include "db/settings.hpp"
#include "log/log.hpp"

namespace quillo {

namespace {

constexpr const char* kWindowTarget = "quillo_lib::commands::window";

// A restored window must show at least this much of itself (logical pixels, each way) on some
// monitor, or it is centred instead: a monitor unplugged since the save would leave it unreachable.
constexpr double kMinVisible = 64;

std::shared_ptr<WindowHandle> main_window(App& app) {
  auto ops = app.state<WindowOps>();
  return ops ? ops->window("main") : nullptr;
}

// A failed read or a non-positive scale counts as 1.
double usable_scale(double scale) { return std::isfinite(scale) && scale > 0 ? scale : 1.0; }
double scale_or_one(const Result<double>& scale) { return scale.ok() ? usable_scale(scale.value()) : 1.0; }

struct Rect {
  double x, y, w, h;
};

Rect logical_rect(const MonitorInfo& m) {
  double s = usable_scale(m.scale_factor);
  return {m.x / s, m.y / s, m.width / s, m.height / s};
}

bool shows_enough(const Rect& win, const Rect& mon) {
  double w = std::min(win.x + win.w, mon.x + mon.w) - std::max(win.x, mon.x);
  double h = std::min(win.y + win.h, mon.y + mon.h) - std::max(win.y, mon.y);
  return w >= std::min(kMinVisible, win.w) && h >= std::min(kMinVisible, win.h);
}

// Whether a window at `win` can be reached. With no monitor list to judge by, it is trusted.
bool on_some_monitor(WindowHandle& window, const Rect& win) {
  auto monitors = window.available_monitors();
  if (!monitors.ok() || monitors.value().empty()) return true;
  return std::any_of(monitors.value().begin(), monitors.value().end(),
                     [&](const MonitorInfo& m) { return shows_enough(win, logical_rect(m)); });
}

// The work area of the window's monitor, in logical pixels; none when it is on no known monitor.
std::optional<Rect> work_area(WindowHandle& window) {
  auto area = window.current_work_area();
  if (!area.ok() || !area.value()) return std::nullopt;
  return logical_rect(*area.value());
}

// The compact column or the mini strip as its page lays it out at the page zoom `zoom`: as much
// larger as its text, within the work area (as asked when none is known), its frame's room kept.
Rect shape_at(bool mini, double zoom, const std::optional<Rect>& area) {
  WindowSize s = zoomed_window(int(mini ? kMiniWidth : kCompactWidth), int(mini ? kMiniHeight : kCompactHeight), zoom,
                               area ? int(area->w) : 0, area ? int(area->h) : 0, true);
  return {0, 0, double(s.width), double(s.height)};
}

// `shape` placed at `x`, `y` (its frame's corner), moved as little as needed for the frame
// around it to lie inside the work area.
Rect inside(Rect shape, double x, double y, const std::optional<Rect>& area) {
  if (area) {
    x = inside_area(x, shape.w + kFrameAllowanceX, area->x, area->w);
    y = inside_area(y, shape.h + kFrameAllowanceY, area->y, area->h);
  }
  return {x, y, shape.w, shape.h};
}

// The compact column or the mini strip at the zoom in force, where the window stands, moved only
// when it would run off the work area.
void reshape_where_it_stands(WindowHandle& window, bool mini, double zoom) {
  auto area = work_area(window);
  Rect shape = shape_at(mini, zoom, area);
  (void)window.set_size(shape.w, shape.h);
  auto pos = window.outer_position();
  if (!pos.ok() || !area) return;
  double s = scale_or_one(window.scale_factor());
  const double x = pos.value().x / s, y = pos.value().y / s;
  Rect placed = inside(shape, x, y, area);
  if (placed.x != x || placed.y != y) (void)window.set_position(placed.x, placed.y);
}

// The saved normal geometry, read in one query; a failed read is nothing saved.
struct SavedGeometry {
  std::optional<double> x, y, w, h;
};

SavedGeometry read_saved(App& app) {
  SavedGeometry out;
  if (!app.db) return out;
  auto rows = settings_all(app.db);
  if (!rows.ok()) {
    log::warn(kWindowTarget, "window: reading the normal geometry failed", {{"error", rows.error().to_string()}});
    return out;
  }
  for (const auto& [key, value] : rows.value()) {
    if (key == window_key::normal_x) out.x = parse_geometry_text(value);
    else if (key == window_key::normal_y) out.y = parse_geometry_text(value);
    else if (key == window_key::normal_w) out.w = parse_geometry_text(value);
    else if (key == window_key::normal_h) out.h = parse_geometry_text(value);
  }
  return out;
}

Status write_saved(const Db& db, const std::vector<std::pair<std::string_view, double>>& values) {
  auto tx = QTRY(db_begin_transaction(db));
  for (const auto& [key, value] : values) QTRY(settings_set(tx, key, geometry_text(value)));
  return tx.commit();
}

// The normal window's place and content size, in logical pixels, all four or none. The content
// size (not the frame's) is kept because restoring sets the content size: the frame is not
// added again on every round trip.
void save_normal_geometry(App& app, WindowHandle& window) {
  auto pos = window.outer_position();
  auto size = window.inner_size();
  if (!pos.ok() || !size.ok() || !app.db) return;
  double s = scale_or_one(window.scale_factor());
  auto st = write_saved(app.db, {{window_key::normal_x, pos.value().x / s},
                                 {window_key::normal_y, pos.value().y / s},
                                 {window_key::normal_w, size.value().width / s},
                                 {window_key::normal_h, size.value().height / s}});
  if (!st.ok())
    log::warn(kWindowTarget, "window: saving the normal geometry failed", {{"error", st.error().to_string()}});
}

void emit_window_mode(App& app, const char* mode) { (void)emit_string_event(app, event::kWindowMode, mode); }

// The app's own mode, and the normal window's state the window manager had made of it before
// compact mode (both restored on the way out). The flags change under window_mode_lock.
struct WindowModeState {
  std::atomic<bool> compact{false};
  bool mini = false;  // the compact view is the one-line strip
  bool was_maximized = false;
  bool was_fullscreen = false;
};

std::shared_ptr<WindowModeState> mode_state(App& app) { return app.state_or_make<WindowModeState>(); }

bool answered_true(const Result<bool>& r) { return r.ok() && r.value(); }

}  // namespace

// The mode commands run as tasks (their database work stays off the main thread); one at a
// time, so a quick enter-then-leave cannot interleave its steps.
std::mutex& window_mode_lock() {
  static std::mutex mu;
  return mu;
}

bool main_window_exists(App& app) { return main_window(app) != nullptr; }

std::string geometry_text(double value) {
  char buf[400];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  if (ec != std::errc()) return "0";
  return std::string(buf, end);
}

std::optional<double> parse_geometry_text(std::string_view text) {
  if (text.starts_with('+')) {
    text.remove_prefix(1);
    if (text.starts_with('-')) return std::nullopt;
  }
  if (text.empty()) return std::nullopt;
  double value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

void enter_compact_mode(App& app) {
  auto state = mode_state(app);
  if (auto window = main_window(app)) {
    // Already compact: the saved geometry and state are the normal window's and must stay so.
    if (!state->compact) {
      state->was_fullscreen = answered_true(window->is_fullscreen());
      state->was_maximized = answered_true(window->is_maximized());
      // A maximized or full-screen window's place is the screen's: the geometry saved before
      // stays the one it returns to when unmaximized.
      if (!state->was_fullscreen && !state->was_maximized) save_normal_geometry(app, *window);
      // The window manager keeps a maximized window's size whatever is asked of it.
      if (state->was_fullscreen) (void)window->set_fullscreen(false);
      if (state->was_maximized) (void)window->set_maximized(false);
    }
    (void)window->set_resizable(true);
    (void)window->set_always_on_top(true);
    auto area = work_area(*window);
    Rect shape = shape_at(false, page_zoom_factor(app), area);
    (void)window->set_size(shape.w, shape.h);
    auto monitor = window->current_monitor();
    if (monitor.ok() && monitor.value()) {
      Rect m = logical_rect(*monitor.value());
      Rect placed = inside(shape, m.x + kCompactOffsetX, m.y + kCompactOffsetY, area);
      (void)window->set_position(placed.x, placed.y);
    }
    log::info(kWindowTarget, "window: compact mode");
  }
  state->compact = true;
  state->mini = false;
  emit_window_mode(app, "compact");
}

void exit_compact_mode(App& app) {
  auto state = mode_state(app);
  if (auto window = main_window(app)) {
    (void)window->set_always_on_top(false);
    (void)window->set_resizable(true);
    SavedGeometry saved = read_saved(app);
    double w = saved.w && *saved.w >= kNormalMinWidth ? *saved.w : kNormalMinWidth;
    double h = saved.h && *saved.h >= kNormalMinHeight ? *saved.h : kNormalMinHeight;
    (void)window->set_size(w, h);
    if (saved.x && saved.y && on_some_monitor(*window, Rect{*saved.x, *saved.y, w, h}))
      (void)window->set_position(*saved.x, *saved.y);
    else
      (void)window->center();
    if (state->compact && state->was_maximized) (void)window->set_maximized(true);
    if (state->compact && state->was_fullscreen) (void)window->set_fullscreen(true);
    log::info(kWindowTarget, "window: normal mode");
  }
  state->compact = false;
  state->mini = false;
  state->was_maximized = state->was_fullscreen = false;
  emit_window_mode(app, "normal");
}

void set_mini_height(App& app, bool mini) {
  mode_state(app)->mini = mini;
  auto window = main_window(app);
  if (!window) return;
  const double zoom = page_zoom_factor(app);
  if (!mini) {
    reshape_where_it_stands(*window, false, zoom);
    return;
  }
  auto area = work_area(*window);
  Rect shape = shape_at(true, zoom, area);
  (void)window->set_size(shape.w, shape.h);
  auto monitor = window->current_monitor();
  if (monitor.ok() && monitor.value()) {
    Rect m = logical_rect(*monitor.value());
    Rect placed = inside(shape, m.x + m.w - shape.w - kMiniOffsetRight, m.y + kMiniOffsetY, area);
    (void)window->set_position(placed.x, placed.y);
  }
}

void follow_page_zoom_in_compact_mode(App& app, double zoom) {
  auto state = mode_state(app);
  if (!state->compact) return;
  if (auto window = main_window(app)) reshape_where_it_stands(*window, state->mini, zoom);
}

void surface_main_window(App& app) {
  auto window = main_window(app);
  if (!window) return;
  (void)window->show();
  (void)window->unminimize();
  (void)window->set_focus();
}

std::string window_mode(App& app) { return mode_state(app)->compact ? "compact" : "normal"; }

}  // namespace quillo
