// The window commands' operations over the GTK page windows. GTK reports sizes and places in its
// own logical pixels; the interface speaks physical ones for queries, so queries multiply by the
// window's (integer) scale factor and the commands divide again.
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <future>
#include <map>
#include <thread>

#include "log/log.hpp"
#include "shell/desktop.hpp"
#include "shell/shell.hpp"

namespace quillo::shell {

namespace {

// What GTK cannot tell us back: whether the window was asked to stay above the others (there is
// no getter; window-state events report what the window manager did with it), and the size last
// asked for (a resize is carried out later, so centring right after one must not use the old size).
struct Tracked {
  PageWindow* page = nullptr;
  std::atomic<bool> above{false};
  std::optional<std::pair<int, int>> requested_size;  // main thread only
};

gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  if (event->changed_mask & GDK_WINDOW_STATE_ABOVE)
    static_cast<Tracked*>(data)->above = (event->new_window_state & GDK_WINDOW_STATE_ABOVE) != 0;
  return FALSE;
}

// Runs `work` on the main thread and waits for it. Off the main thread it is queued there; a main
// loop that does not get to it in time answers an error rather than holding the caller forever.
template <class R>
R on_main(std::thread::id main_thread, std::function<R()> work) {
  if (std::this_thread::get_id() == main_thread) return work();
  struct Job {
    std::function<R()> work;
    std::promise<R> done;
  };
  auto job = std::make_shared<Job>(Job{std::move(work), {}});
  auto future = job->done.get_future();
  g_idle_add_full(
      G_PRIORITY_HIGH,
      [](gpointer data) -> gboolean {
        auto& j = **static_cast<std::shared_ptr<Job>*>(data);
        j.done.set_value(j.work());
        return G_SOURCE_REMOVE;
      },
      new std::shared_ptr<Job>(job), [](gpointer data) { delete static_cast<std::shared_ptr<Job>*>(data); });
  if (future.wait_for(std::chrono::seconds(5)) != std::future_status::ready)
    return AppError::internal("the main thread did not answer");
  return future.get();
}

MonitorInfo physical(GdkMonitor* monitor) {
  GdkRectangle g;
  gdk_monitor_get_geometry(monitor, &g);
  int s = std::max(1, gdk_monitor_get_scale_factor(monitor));
  return MonitorInfo{g.x * s, g.y * s, std::uint32_t(std::max(0, g.width * s)), std::uint32_t(std::max(0, g.height * s)),
                     double(s)};
}

class GtkWindowHandle final : public WindowHandle {
public:
  GtkWindowHandle(Tracked& t, std::thread::id main_thread) : t_(t), main_(main_thread) {}

  Result<bool> is_always_on_top() override { return t_.above.load(); }

  Result<PhysicalPosition> outer_position() override {
    return main<PhysicalPosition>([this]() -> Result<PhysicalPosition> {
      int x = 0, y = 0;
      gtk_window_get_position(win(), &x, &y);
      int s = scale();
      return PhysicalPosition{x * s, y * s};
    });
  }

  Result<PhysicalSize> inner_size() override {
    return main<PhysicalSize>([this]() -> Result<PhysicalSize> {
      int w = 0, h = 0;
      gtk_window_get_size(win(), &w, &h);
      int s = scale();
      return PhysicalSize{std::uint32_t(std::max(0, w * s)), std::uint32_t(std::max(0, h * s))};
    });
  }

  Result<double> scale_factor() override {
    return main<double>([this]() -> Result<double> { return double(scale()); });
  }

  Result<std::optional<MonitorInfo>> current_monitor() override {
    return main<std::optional<MonitorInfo>>([this]() -> Result<std::optional<MonitorInfo>> {
      GdkMonitor* m = monitor();
      if (!m) return std::optional<MonitorInfo>();
      return std::optional<MonitorInfo>(physical(m));
    });
  }

  Result<std::vector<MonitorInfo>> available_monitors() override {
    return main<std::vector<MonitorInfo>>([this]() -> Result<std::vector<MonitorInfo>> {
      GdkDisplay* display = gtk_widget_get_display(widget());
      std::vector<MonitorInfo> out;
      for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i)
        if (GdkMonitor* m = gdk_display_get_monitor(display, i)) out.push_back(physical(m));
      return out;
    });
  }

  Status set_resizable(bool resizable) override {
    return act([this, resizable] { gtk_window_set_resizable(win(), resizable); });
  }

  Status set_always_on_top(bool on_top) override {
    return act([this, on_top] {
      // Remembered at once: without a window manager no state event ever confirms it.
      t_.above = on_top;
      gtk_window_set_keep_above(win(), on_top);
    });
  }

  Status set_size(double width, double height) override {
    return act([this, width, height] {
      int w = std::max(1, int(std::lround(width))), h = std::max(1, int(std::lround(height)));
      // The compact and mini shapes are smaller than the window's configured minimum; the
      // minimum gives way to them and comes back with the normal size.
      const WindowConfig& c = t_.page->config;
      if (c.resizable) {
        GdkGeometry g{};
        g.min_width = std::min(c.min_width, w);
        g.min_height = std::min(c.min_height, h);
        gtk_window_set_geometry_hints(win(), nullptr, &g, GDK_HINT_MIN_SIZE);
      }
      gtk_window_resize(win(), w, h);
      t_.requested_size = std::pair{w, h};
    });
  }

  Status set_position(double x, double y) override {
    return act([this, x, y] { gtk_window_move(win(), int(std::lround(x)), int(std::lround(y))); });
  }

  Status center() override {
    return done(main<std::monostate>([this]() -> Result<std::monostate> {
      GdkMonitor* m = monitor();
      if (!m) return AppError::internal("the window is on no monitor");
      GdkRectangle g;
      gdk_monitor_get_geometry(m, &g);
      int w = 0, h = 0;
      if (t_.requested_size) std::tie(w, h) = *t_.requested_size;
      else gtk_window_get_size(win(), &w, &h);
      gtk_window_move(win(), g.x + (g.width - w) / 2, g.y + (g.height - h) / 2);
      return std::monostate{};
    }));
  }

  Status show() override {
    return act([this] { gtk_widget_show(widget()); });
  }
  Status unminimize() override {
    return act([this] { gtk_window_deiconify(win()); });
  }
  Status set_focus() override {
    return act([this] { gtk_window_present(win()); });
  }

private:
  GtkWindow* win() const { return t_.page->window; }
  GtkWidget* widget() const { return GTK_WIDGET(t_.page->window); }
  int scale() const { return std::max(1, gtk_widget_get_scale_factor(widget())); }

  // The monitor the window is on: the one under most of it once it is on screen, else the one
  // under its requested position.
  GdkMonitor* monitor() const {
    GdkDisplay* display = gtk_widget_get_display(widget());
    if (GdkWindow* gw = gtk_widget_get_window(widget())) return gdk_display_get_monitor_at_window(display, gw);
    int x = 0, y = 0;
    gtk_window_get_position(win(), &x, &y);
    return gdk_display_get_monitor_at_point(display, x, y);
  }

  template <class T>
  Result<T> main(std::function<Result<T>()> work) {
    return on_main<Result<T>>(main_, std::move(work));
  }

  static Status done(Result<std::monostate> r) {
    if (!r.ok()) return std::move(r).error();
    return {};
  }

  Status act(std::function<void()> work) {
    return done(main<std::monostate>([w = std::move(work)]() -> Result<std::monostate> {
      w();
      return std::monostate{};
    }));
  }

  Tracked& t_;
  std::thread::id main_;
};

class GtkWindowOps final : public WindowOps {
public:
  explicit GtkWindowOps(Shell& shell) : main_(std::this_thread::get_id()) {
    for (const auto& page : shell.pages) {
      auto t = std::make_unique<Tracked>();
      t->page = page.get();
      t->above = page->config.always_on_top;
      g_signal_connect(page->window, "window-state-event", G_CALLBACK(on_window_state), t.get());
      tracked_.emplace(page->config.label, std::move(t));
    }
  }

  // The page windows live as long as the process, and so does this table.
  std::shared_ptr<WindowHandle> window(std::string_view label) override {
    auto it = tracked_.find(std::string(label));
    if (it == tracked_.end()) return nullptr;
    return std::make_shared<GtkWindowHandle>(*it->second, main_);
  }

private:
  std::thread::id main_;
  std::map<std::string, std::unique_ptr<Tracked>> tracked_;
};

}  // namespace

std::shared_ptr<WindowOps> make_window_ops(Shell& shell) { return std::make_shared<GtkWindowOps>(shell); }

}  // namespace quillo::shell
