/*
 * Keeps window state in memory so that window commands can run without a desktop. The setters take
 * logical units, convert them to physical pixels with the scale, store them in public fields and
 * append a line to a call log; the getters answer from the same fields and log nothing. A test
 * sets fields or failure flags first, runs a command, then compares the log and the fields. A
 * lookup by label hands out one of two such windows, each with its own state and log.
 */
#pragma once
// A window manager in miniature for the window commands' tests: physical pixels, a frame around
// the content, monitors, and a log of every operation in call order. FakeOps hands it out as the
// main window.
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "app/window_ops.hpp"
#include "commands/window.hpp"

namespace quillo::testing {

class FakeWindow final : public WindowHandle {
public:
  // The content's top-left corner and size, physical.
  std::int32_t x = 100, y = 80;
  std::uint32_t w = 1300, h = 820;
  std::int32_t frame_side = 4, frame_top = 30;  // decorations, physical
  double scale = 1.0;
  bool above = false;
  bool resizable = true;
  bool maximized = false, fullscreen = false;
  std::vector<MonitorInfo> monitors{{0, 0, 1920, 1080, 1.0}};
  std::optional<std::size_t> monitor_index = 0;  // the window's monitor; none = off every one

  // Each flag makes the getter it is named for answer an internal error; the setters carry on as
  // usual. The monitor flag also reaches the work area, which falls back on the monitor's answer.
  bool fail_position = false, fail_size = false, fail_scale = false, fail_monitor = false, fail_on_top = false;
  std::vector<std::string> calls;
  // Filled together with the calls, so threads[i] is the thread that made calls[i].
  std::vector<std::thread::id> threads;

  Result<bool> is_always_on_top() override {
    if (fail_on_top) return AppError::internal("no answer");
    return above;
  }
  Result<PhysicalPosition> outer_position() override {
    if (fail_position) return AppError::internal("no position");
    // The frame lies outside the content: with the defaults, 100 - 4 and 80 - 30 give an outer
    // corner of (96, 50).
    return PhysicalPosition{x - frame_side, y - frame_top};
  }
  Result<PhysicalSize> inner_size() override {
    if (fail_size) return AppError::internal("no size");
    return PhysicalSize{w, h};
  }
  Result<double> scale_factor() override {
    if (fail_scale) return AppError::internal("no scale");
    return scale;
  }
  Result<std::optional<MonitorInfo>> current_monitor() override {
    if (fail_monitor) return AppError::internal("no monitor");
    if (!monitor_index) return std::optional<MonitorInfo>();
    return std::optional<MonitorInfo>(monitors.at(*monitor_index));
  }
  // The window's monitor less the desktop's panels; none: the whole monitor.
  std::optional<MonitorInfo> work_area;
  Result<std::optional<MonitorInfo>> current_work_area() override {
    // A set work area wins even when the window is off every monitor. With the failure flag up it
    // is passed over, so that the error comes through.
    if (work_area && !fail_monitor) return std::optional<MonitorInfo>(work_area);
    return current_monitor();
  }
  Result<std::vector<MonitorInfo>> available_monitors() override { return monitors; }
  Result<bool> is_maximized() override { return maximized; }
  Result<bool> is_fullscreen() override { return fullscreen; }
  Status set_maximized(bool v) override {
    log(fmt("set_maximized({})", v));
    maximized = v;
    return {};
  }
  Status set_fullscreen(bool v) override {
    log(fmt("set_fullscreen({})", v));
    fullscreen = v;
    return {};
  }

  Status set_resizable(bool v) override {
    log(fmt("set_resizable({})", v));
    resizable = v;
    return {};
  }
  Status set_always_on_top(bool v) override {
    log(fmt("set_always_on_top({})", v));
    above = v;
    return {};
  }
  Status set_size(double lw, double lh) override {
    log(fmt("set_size({} x {})", geometry_text(lw), geometry_text(lh)));
    // Halves round away from zero: a width of 801 at scale 1.5 is 1201.5 and is stored as 1202.
    w = std::uint32_t(std::lround(lw * scale));
    h = std::uint32_t(std::lround(lh * scale));
    return {};
  }
  Status set_position(double lx, double ly) override {
    log(fmt("set_position({}, {})", geometry_text(lx), geometry_text(ly)));
    // The caller names the outer corner but the fields hold the content's, so the frame is added
    // back: at scale 1, (10, 20) is stored as (14, 50), and outer_position answers (10, 20) again.
    x = std::int32_t(std::lround(lx * scale)) + frame_side;
    y = std::int32_t(std::lround(ly * scale)) + frame_top;
    return {};
  }
  Status center() override {
    log("center");
    // A window off every monitor is centred on the first one. The content is centred without its
    // frame: the defaults give (1920 - 1300) / 2 = 310 and (1080 - 820) / 2 = 130.
    const MonitorInfo& m = monitors.at(monitor_index.value_or(0));
    x = m.x + std::int32_t(m.width - w) / 2;
    y = m.y + std::int32_t(m.height - h) / 2;
    return {};
  }
  Status show() override {
    log("show");
    return {};
  }
  Status unminimize() override {
    log("unminimize");
    return {};
  }
  Status set_focus() override {
    log("set_focus");
    return {};
  }
  bool movable = true;  // false: the shell's answer for a window it cannot move
  Status begin_move_drag() override {
    if (!movable) return WindowHandle::begin_move_drag();
    log("begin_move_drag");
    return {};
  }
  double zoom = 1.0;
  bool fail_zoom = false;
  Status set_zoom(double level) override {
    // The failing answer is the base class's own; nothing is logged and the zoom stays as it was.
    if (fail_zoom) return WindowHandle::set_zoom(level);
    log(fmt("set_zoom({})", geometry_text(level)));
    zoom = level;
    return {};
  }

private:
  template <class... A>
  static std::string fmt(const char* f, A... a) {
    // The format arrives as a plain pointer, which fmt cannot check at compile time, hence
    // runtime(). The leading :: is needed because this function hides the namespace of the same
    // name.
    return ::fmt::format(::fmt::runtime(f), a...);
  }
  void log(std::string call) {
    calls.push_back(std::move(call));
    threads.push_back(std::this_thread::get_id());
  }
};

class FakeOps final : public WindowOps {
public:
  std::shared_ptr<FakeWindow> main = std::make_shared<FakeWindow>();
  std::shared_ptr<FakeWindow> capture = std::make_shared<FakeWindow>();
  // Any label but these two gets a null pointer.
  std::shared_ptr<WindowHandle> window(std::string_view label) override {
    if (label == "capture") return capture;
    return label == "main" ? main : nullptr;
  }
};

}  // namespace quillo::testing
