/*
 * Wraps a window so that its operations may be called from any thread. Each override hands the
 * matching WindowHandle member to hop, which runs it through MainThread::call and passes its
 * result or error back. Off the main thread the caller blocks meanwhile.
 */
#include "app/main_thread.hpp"

namespace quillo {

namespace {

class MainThreadWindow final : public WindowHandle {
public:
  MainThreadWindow(std::shared_ptr<WindowHandle> window, std::shared_ptr<const MainThread> main)
      : window_(std::move(window)), main_(std::move(main)) {}

  // Each query is a hop of its own, so off the main thread two answers in a row, such as position
  // and size, may come from before and after a change.
  Result<bool> is_always_on_top() override { return hop(&WindowHandle::is_always_on_top); }
  Result<PhysicalPosition> outer_position() override { return hop(&WindowHandle::outer_position); }
  Result<PhysicalSize> inner_size() override { return hop(&WindowHandle::inner_size); }
  Result<double> scale_factor() override { return hop(&WindowHandle::scale_factor); }
  Result<std::optional<MonitorInfo>> current_monitor() override { return hop(&WindowHandle::current_monitor); }
  Result<std::vector<MonitorInfo>> available_monitors() override { return hop(&WindowHandle::available_monitors); }
  Result<std::optional<MonitorInfo>> current_work_area() override { return hop(&WindowHandle::current_work_area); }
  Result<bool> is_maximized() override { return hop(&WindowHandle::is_maximized); }
  Result<bool> is_fullscreen() override { return hop(&WindowHandle::is_fullscreen); }
  // An error here does not prove that nothing happened: after a time-out the queued change may
  // still be applied.
  Status set_maximized(bool on) override { return hop(&WindowHandle::set_maximized, on); }
  Status set_fullscreen(bool on) override { return hop(&WindowHandle::set_fullscreen, on); }
  Status set_resizable(bool resizable) override { return hop(&WindowHandle::set_resizable, resizable); }
  Status set_always_on_top(bool on_top) override { return hop(&WindowHandle::set_always_on_top, on_top); }
  Status set_size(double width, double height) override { return hop(&WindowHandle::set_size, width, height); }
  Status set_position(double x, double y) override { return hop(&WindowHandle::set_position, x, y); }
  Status center() override { return hop(&WindowHandle::center); }
  Status show() override { return hop(&WindowHandle::show); }
  Status unminimize() override { return hop(&WindowHandle::unminimize); }
  Status set_focus() override { return hop(&WindowHandle::set_focus); }
  Status begin_move_drag() override { return hop(&WindowHandle::begin_move_drag); }
  Status set_zoom(double level) override { return hop(&WindowHandle::set_zoom, level); }

private:
  // The queued closure holds the window itself, which outlives this wrapper and the call.
  template <class T, class... P, class... A>
  Result<T> hop(Result<T> (WindowHandle::*op)(P...), A... args) {
    // Arguments are copied into the closure because the caller may have given up before it runs. T
    // is spelled out since it cannot be deduced from a lambda, and the member pointer still calls
    // the real window's override.
    return main_->call<T>([window = window_, op, args...]() { return ((*window).*op)(args...); });
  }

  std::shared_ptr<WindowHandle> window_;
  // Needed only while a call is being made; the queued closure does not hold it.
  std::shared_ptr<const MainThread> main_;
};

}  // namespace

// Both pointers must be set: hop uses them without a check.
std::shared_ptr<WindowHandle> window_on_main_thread(std::shared_ptr<WindowHandle> window,
                                                    std::shared_ptr<const MainThread> main) {
  return std::make_shared<MainThreadWindow>(std::move(window), std::move(main));
}

}  // namespace quillo
