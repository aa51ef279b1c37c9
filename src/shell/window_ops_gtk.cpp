// The window commands' operations over the GTK page windows. GTK reports sizes and places in its
// own logical pixels; the interface speaks physical ones for queries, so queries multiply by the
// window's (integer) scale factor and the commands divide again. Each window's operations run on
// the main thread; callers elsewhere reach them through the main-thread hop of app/main_thread.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "app/event_names.hpp"
#include "app/events.hpp"
#include "app/main_thread.hpp"
#include "shell/desktop.hpp"
#include "shell/shell.hpp"
#include "log/invariant.hpp"

namespace quillo::shell {

namespace {

// What GTK cannot tell us back: whether the window was asked to stay above the others (there is
// no getter; window-state events report what the window manager did with it), and the size last
// asked for (a resize is carried out later, so centring right after one must not use the old size).
struct Tracked {
  std::atomic<bool> above{false};
  std::optional<std::pair<int, int>> requested_size;  // main thread only
  // A move handed to the window manager is under way: the primary button is still held.
  guint move_watch = 0;
  std::function<void()> on_move_ended;
  // Main thread only. What the window manager made of the window, from its state events.
  bool fullscreen = false;
  // A resize asked for and not yet carried out, and the maximize or full screen asked for after
  // it: the window manager would take the resize for the maximized window's own and give it back
  // when unmaximized, so those wait for its answer: the size asked for, or any other than the one
  // before (a size it bounded). Only a window manager that never answers is waited for no longer
  // than kStateAfterResizeMs: on a busy machine its answer can take more than a second.
  std::optional<std::pair<int, int>> awaiting_size;
  std::vector<std::pair<int, int>> sizes_before;  // the size before, and any asked for since
  bool maximize_after_resize = false, fullscreen_after_resize = false;
  // A minimum above the window's size waits for the resize too: read first, the window manager
  // would grow the window to it and then leave it there (leaving compact mode at 880 wide).
  std::optional<std::pair<int, int>> min_after_resize;
  guint after_resize_timeout = 0;
};

void set_min_size(GtkWindow* window, std::pair<int, int> min) {
  GdkGeometry g{};
  g.min_width = min.first;
  g.min_height = min.second;
  gtk_window_set_geometry_hints(window, nullptr, &g, GDK_HINT_MIN_SIZE);
}

constexpr guint kStateAfterResizeMs = 5000;

void apply_state_after_resize(GtkWindow* window, Tracked& t) {
  t.awaiting_size.reset();
  t.sizes_before.clear();
  if (t.after_resize_timeout) g_source_remove(t.after_resize_timeout), t.after_resize_timeout = 0;
  if (auto min = std::exchange(t.min_after_resize, std::nullopt)) set_min_size(window, *min);
  if (std::exchange(t.maximize_after_resize, false)) gtk_window_maximize(window);
  if (std::exchange(t.fullscreen_after_resize, false)) gtk_window_fullscreen(window);
}

gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  auto* t = static_cast<Tracked*>(data);
  // A hidden window has no state of the window manager's: what was asked for holds until it is back.
  bool withdrawn = (event->new_window_state & GDK_WINDOW_STATE_WITHDRAWN) != 0;
  if ((event->changed_mask & GDK_WINDOW_STATE_ABOVE) && !withdrawn)
    t->above = (event->new_window_state & GDK_WINDOW_STATE_ABOVE) != 0;
  if ((event->changed_mask & GDK_WINDOW_STATE_FULLSCREEN) && !withdrawn)
    t->fullscreen = (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  return FALSE;
}

gboolean on_configure(GtkWidget* widget, GdkEventConfigure* event, gpointer data) {
  auto* t = static_cast<Tracked*>(data);
  const std::pair<int, int> size{event->width, event->height};
  if (t->awaiting_size && (size == *t->awaiting_size || std::find(t->sizes_before.begin(), t->sizes_before.end(), size) == t->sizes_before.end()))
    apply_state_after_resize(GTK_WINDOW(widget), *t);
  return FALSE;
}

struct AfterResize {
  GtkWindow* window;
  Tracked* tracked;
};

gboolean state_after_resize_timeout(gpointer data) {
  auto* a = static_cast<AfterResize*>(data);
  a->tracked->after_resize_timeout = 0;
  apply_state_after_resize(a->window, *a->tracked);
  return G_SOURCE_REMOVE;
}

// A window shown again after a hide: the window manager dropped its state with it, and keeps it
// above the others again only when asked anew.
void on_map(GtkWidget* widget, gpointer data) {
  auto* t = static_cast<Tracked*>(data);
  if (t->above) gtk_window_set_keep_above(GTK_WINDOW(widget), TRUE);
}

// GTK shows a hidden window full screen again if it was ever asked to be, even when the user has
// left full screen since through the window manager: it comes back as the user left it.
void on_unmap(GtkWidget* widget, gpointer data) {
  if (!static_cast<Tracked*>(data)->fullscreen) gtk_window_unfullscreen(GTK_WINDOW(widget));
}

// Whether the window manager keeps the window above the others. GDK does not report this state
// in its window-state events (checked with openbox): the window's _NET_WM_STATE is read instead.
bool wm_keeps_above(GdkWindow* window) {
  GdkAtom type{};
  gint format = 0, length = 0;
  guchar* data = nullptr;
  if (!window || !gdk_property_get(window, gdk_atom_intern_static_string("_NET_WM_STATE"),
                                   gdk_atom_intern_static_string("ATOM"), 0, 1024, FALSE, &type, &format, &length, &data))
    return false;
  // GDK hands atoms over as GdkAtom values.
  const GdkAtom above = gdk_atom_intern_static_string("_NET_WM_STATE_ABOVE");
  bool found = false;
  const auto* atoms = reinterpret_cast<const GdkAtom*>(data);
  for (gint i = 0; i < length / gint(sizeof(GdkAtom)); ++i) found = found || atoms[i] == above;
  g_free(data);
  return found;
}

gboolean on_property_notify(GtkWidget* widget, GdkEventProperty* event, gpointer data) {
  if (event->atom != gdk_atom_intern_static_string("_NET_WM_STATE")) return FALSE;
  // A hidden window has no state of the window manager's (it drops the property): what was asked
  // for holds until the window is back.
  if (!gtk_widget_get_mapped(widget)) return FALSE;
  static_cast<Tracked*>(data)->above = wm_keeps_above(gtk_widget_get_window(widget));
  return FALSE;
}

// Whether the pointer's primary button is down anywhere on the screen (also while the window
// manager holds the pointer for a move, when no button event reaches the window).
bool primary_button_held(GtkWidget* widget) {
  GdkDisplay* display = gtk_widget_get_display(widget);
  GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  GdkWindow* root = gdk_screen_get_root_window(gtk_widget_get_screen(widget));
  if (!pointer || !root) return false;
  GdkModifierType mask{};
  gdk_window_get_device_position(root, pointer, nullptr, nullptr, &mask);
  return (mask & GDK_BUTTON1_MASK) != 0;
}

constexpr guint kMoveWatchMs = 40;
constexpr int kMoveWatchMaxTicks = 60000 / kMoveWatchMs;  // a minute at most

struct MoveWatch {
  GtkWidget* widget;
  Tracked* tracked;
  int ticks = 0;
};

gboolean watch_move(gpointer data) {
  auto* w = static_cast<MoveWatch*>(data);
  if (primary_button_held(w->widget) && ++w->ticks < kMoveWatchMaxTicks) return G_SOURCE_CONTINUE;
  w->tracked->move_watch = 0;
  if (w->tracked->on_move_ended) w->tracked->on_move_ended();
  return G_SOURCE_REMOVE;
}

// The monitor's whole area, or its work area, in physical pixels.
MonitorInfo physical(GdkMonitor* monitor, bool work_area = false) {
  GdkRectangle g;
  if (work_area) gdk_monitor_get_workarea(monitor, &g);
  else gdk_monitor_get_geometry(monitor, &g);
  int s = std::max(1, gdk_monitor_get_scale_factor(monitor));
  return MonitorInfo{g.x * s, g.y * s, std::uint32_t(std::max(0, g.width * s)), std::uint32_t(std::max(0, g.height * s)),
                     double(s)};
}

// One page window's operations, made once for the life of the process. Main thread only. A
// hidden window may be made after them: it is tracked from when it is made, and made by the
// first operation that needs it.
class GtkWindowHandle final : public WindowHandle {
public:
  GtkWindowHandle(Shell& shell, const WindowConfig& config, std::function<void()> on_move_ended)
      : shell_(shell), label_(config.label) {
    t_.above = config.always_on_top;
    t_.on_move_ended = std::move(on_move_ended);
  }

  void track(PageWindow& page) {
    if (page_) return;
    page_ = &page;
    g_signal_connect(page.window, "window-state-event", G_CALLBACK(on_window_state), &t_);
    g_signal_connect(page.window, "configure-event", G_CALLBACK(on_configure), &t_);
    g_signal_connect(page.window, "map", G_CALLBACK(on_map), &t_);
    g_signal_connect(page.window, "unmap", G_CALLBACK(on_unmap), &t_);
    gtk_widget_add_events(GTK_WIDGET(page.window), GDK_PROPERTY_CHANGE_MASK);
    g_signal_connect(page.window, "property-notify-event", G_CALLBACK(on_property_notify), &t_);
  }
  ~GtkWindowHandle() override {
    if (t_.move_watch) g_source_remove(t_.move_watch);
    if (t_.after_resize_timeout) g_source_remove(t_.after_resize_timeout);
  }

  Result<bool> is_always_on_top() override {
    QUILLO_MAIN_THREAD_ONLY();
    return t_.above.load();
  }

  Result<PhysicalPosition> outer_position() override {
    QUILLO_MAIN_THREAD_ONLY();
    int x = 0, y = 0;
    gtk_window_get_position(win(), &x, &y);
    int s = scale();
    return PhysicalPosition{x * s, y * s};
  }

  Result<PhysicalSize> inner_size() override {
    QUILLO_MAIN_THREAD_ONLY();
    int w = 0, h = 0;
    gtk_window_get_size(win(), &w, &h);
    int s = scale();
    return PhysicalSize{std::uint32_t(std::max(0, w * s)), std::uint32_t(std::max(0, h * s))};
  }

  Result<double> scale_factor() override {
    QUILLO_MAIN_THREAD_ONLY();
    return double(scale());
  }

  Result<std::optional<MonitorInfo>> current_monitor() override {
    QUILLO_MAIN_THREAD_ONLY();
    GdkMonitor* m = monitor();
    if (!m) return std::optional<MonitorInfo>();
    return std::optional<MonitorInfo>(physical(m));
  }

  Result<std::optional<MonitorInfo>> current_work_area() override {
    QUILLO_MAIN_THREAD_ONLY();
    GdkMonitor* m = monitor();
    if (!m) return std::optional<MonitorInfo>();
    return std::optional<MonitorInfo>(physical(m, true));
  }

  Result<std::vector<MonitorInfo>> available_monitors() override {
    QUILLO_MAIN_THREAD_ONLY();
    GdkDisplay* display = gtk_widget_get_display(widget());
    std::vector<MonitorInfo> out;
    for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i)
      if (GdkMonitor* m = gdk_display_get_monitor(display, i)) out.push_back(physical(m));
    return out;
  }

  Result<bool> is_maximized() override {
    QUILLO_MAIN_THREAD_ONLY();
    return bool(gtk_window_is_maximized(win()));
  }

  Result<bool> is_fullscreen() override {
    QUILLO_MAIN_THREAD_ONLY();
    return t_.fullscreen;
  }

  Status set_maximized(bool on) override {
    QUILLO_MAIN_THREAD_ONLY();
    ask_state(on, t_.maximize_after_resize, gtk_window_maximize, gtk_window_unmaximize);
    return {};
  }

  Status set_fullscreen(bool on) override {
    QUILLO_MAIN_THREAD_ONLY();
    ask_state(on, t_.fullscreen_after_resize, gtk_window_fullscreen, gtk_window_unfullscreen);
    return {};
  }

  Status set_resizable(bool resizable) override {
    QUILLO_MAIN_THREAD_ONLY();
    gtk_window_set_resizable(win(), resizable);
    return {};
  }

  Status set_always_on_top(bool on_top) override {
    QUILLO_MAIN_THREAD_ONLY();
    // Remembered at once: without a window manager no state event ever confirms it.
    t_.above = on_top;
    gtk_window_set_keep_above(win(), on_top);
    return {};
  }

  Status set_size(double width, double height) override {
    QUILLO_MAIN_THREAD_ONLY();
    int w = std::max(1, int(std::lround(width))), h = std::max(1, int(std::lround(height)));
    // Never larger than the monitor's work area: at a large scale the normal size is.
    const WindowSize room = fitted_size(page(), w, h);
    page().asked_min_width = std::min(page().config.min_width, w);
    page().asked_min_height = std::min(page().config.min_height, h);
    w = std::min(w, room.width);
    h = std::min(h, room.height);
    // The compact and mini shapes are smaller than the window's configured minimum; the
    // minimum gives way to them and comes back with the normal size.
    int now_w = 0, now_h = 0;
    gtk_window_get_size(win(), &now_w, &now_h);
    const bool mapped = gtk_widget_get_mapped(widget());
    t_.min_after_resize.reset();
    if (gtk_window_get_resizable(win())) {
      const std::pair<int, int> min{std::min(room.min_width, w), std::min(room.min_height, h)};
      if (mapped && (min.first > now_w || min.second > now_h)) {
        // Up to the window's present size now, the rest once the resize is answered.
        set_min_size(win(), {std::min(min.first, now_w), std::min(min.second, now_h)});
        t_.min_after_resize = min;
      } else {
        set_min_size(win(), min);
      }
      // A size request left from a fixed-size spell would hold the window above its minimum.
      gtk_widget_set_size_request(widget(), -1, -1);
    } else {
      // A window the user may not resize takes its size from its request; a resize alone is
      // ignored.
      gtk_widget_set_size_request(widget(), w, h);
    }
    gtk_window_resize(win(), w, h);
    t_.requested_size = std::pair{w, h};
    if (mapped && (now_w != w || now_h != h)) {
      // A second resize before the first's answer: the first's size is not the answer either.
      t_.sizes_before.push_back(std::pair{now_w, now_h});
      if (t_.awaiting_size) t_.sizes_before.push_back(*t_.awaiting_size);
      t_.awaiting_size = std::pair{w, h};
      if (t_.min_after_resize) later_than_resize();
    } else {
      t_.awaiting_size.reset();
      t_.sizes_before.clear();
      if (auto min = std::exchange(t_.min_after_resize, std::nullopt)) set_min_size(win(), *min);
    }
    return {};
  }

  Status set_position(double x, double y) override {
    QUILLO_MAIN_THREAD_ONLY();
    gtk_window_move(win(), int(std::lround(x)), int(std::lround(y)));
    return {};
  }

  Status center() override {
    QUILLO_MAIN_THREAD_ONLY();
    GdkMonitor* m = monitor();
    if (!m) return AppError::unsupported("the window is on no monitor");
    GdkRectangle g;
    gdk_monitor_get_geometry(m, &g);
    int w = 0, h = 0;
    if (t_.requested_size) std::tie(w, h) = *t_.requested_size;
    else gtk_window_get_size(win(), &w, &h);
    gtk_window_move(win(), g.x + (g.width - w) / 2, g.y + (g.height - h) / 2);
    return {};
  }

  Status show() override {
    QUILLO_MAIN_THREAD_ONLY();
    ensure_page_loaded(page());
    gtk_widget_show(widget());
    return {};
  }
  Status unminimize() override {
    QUILLO_MAIN_THREAD_ONLY();
    gtk_window_deiconify(win());
    return {};
  }
  Status set_focus() override {
    QUILLO_MAIN_THREAD_ONLY();
    gtk_window_present(win());
    return {};
  }
  Status set_zoom(double level) override {
    QUILLO_MAIN_THREAD_ONLY();
    const double before = webkit_web_view_get_zoom_level(page().view);
    webkit_web_view_set_zoom_level(page().view, level);
    // A window laid out for its page keeps that layout whole: it grows (or shrinks) with its
    // text, within the work area, and stays on it.
    if (page().config.follows_zoom && before > 0 && level > 0 && level != before) {
      int w = 0, h = 0;
      if (t_.awaiting_size) std::tie(w, h) = *t_.awaiting_size;
      else gtk_window_get_size(win(), &w, &h);
      QTRY(set_size(w * level / before, h * level / before));
      if (t_.requested_size) keep_inside_work_area(page(), t_.requested_size->first, t_.requested_size->second);
    }
    return {};
  }
  Status begin_move_drag() override {
    // The press reached the page, not GTK, so the move starts from where the pointer is now,
    // with the primary button that is still held.
    GdkDisplay* display = gtk_widget_get_display(widget());
    GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!pointer || !gtk_widget_get_window(widget())) return AppError::unsupported("this display has no pointer to move the window with");
    int x = 0, y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    gtk_window_begin_move_drag(win(), 1, x, y, gtk_get_current_event_time());
    // The move ends with the button's release, which only the window manager sees: watched here.
    if (!t_.move_watch)
      t_.move_watch = g_timeout_add_full(G_PRIORITY_DEFAULT, kMoveWatchMs, watch_move, new MoveWatch{widget(), &t_},
                                         [](gpointer d) { delete static_cast<MoveWatch*>(d); });
    return {};
  }

private:
  // The window, made now if it was not yet (its label is a configured window's, and the main
  // window, made first, is there by the time the operations are).
  PageWindow& page() {
    if (!page_) (void)shell_.page(label_);
    QUILLO_INVARIANT(page_ != nullptr, "a configured window is made when first needed");
    return *page_;
  }
  GtkWindow* win() { return page().window; }

  // A state the window manager carries out (maximized, full screen): leaving it at once, entering
  // it after a resize still under way.
  void ask_state(bool on, bool& after_resize, void (*enter)(GtkWindow*), void (*leave)(GtkWindow*)) {
    if (!on) {
      after_resize = false;
      leave(win());
    } else if (later_than_resize()) {
      after_resize = true;
    } else {
      enter(win());
    }
  }

  // Whether a resize is still to be carried out: a maximize or full screen asked now waits for it.
  bool later_than_resize() {
    if (!t_.awaiting_size) return false;
    if (!t_.after_resize_timeout)
      t_.after_resize_timeout = g_timeout_add_full(G_PRIORITY_DEFAULT, kStateAfterResizeMs, state_after_resize_timeout,
                                                   new AfterResize{win(), &t_},
                                                   [](gpointer d) { delete static_cast<AfterResize*>(d); });
    return true;
  }
  GtkWidget* widget() { return GTK_WIDGET(page().window); }
  int scale() { return std::max(1, gtk_widget_get_scale_factor(widget())); }

  // The monitor the window is on: the one under most of it once it is on screen, else the one
  // under its requested position.
  GdkMonitor* monitor() {
    GdkDisplay* display = gtk_widget_get_display(widget());
    if (GdkWindow* gw = gtk_widget_get_window(widget())) return gdk_display_get_monitor_at_window(display, gw);
    int x = 0, y = 0;
    gtk_window_get_position(win(), &x, &y);
    return gdk_display_get_monitor_at_point(display, x, y);
  }

  Shell& shell_;
  std::string label_;
  PageWindow* page_ = nullptr;
  Tracked t_;
};

class GtkWindowOps final : public WindowOps {
public:
  explicit GtkWindowOps(Shell& shell) {
    auto main = std::make_shared<const MainThread>(post_to_main, std::this_thread::get_id());
    App* app = &shell.app;
    auto handles = std::make_shared<std::map<std::string, std::shared_ptr<GtkWindowHandle>, std::less<>>>();
    for (const auto& config : shell.context.config.windows) {
      std::string label = config.label;
      auto on_move_ended = [app, label] { (void)emit_string_event(*app, event::kWindowMoveEnded, label); };
      auto handle = std::make_shared<GtkWindowHandle>(shell, config, std::move(on_move_ended));
      handles->emplace(label, handle);
      windows_.emplace(label, window_on_main_thread(handle, main));
    }
    auto track = [handles](PageWindow& page) {
      if (auto it = handles->find(page.config.label); it != handles->end()) it->second->track(page);
    };
    for (const auto& page : shell.pages) track(*page);
    shell.on_page_made.push_back(track);
  }

  // The page windows live as long as the process, and so does this table.
  std::shared_ptr<WindowHandle> window(std::string_view label) override {
    auto it = windows_.find(std::string(label));
    return it == windows_.end() ? nullptr : it->second;
  }

private:
  std::map<std::string, std::shared_ptr<WindowHandle>> windows_;
};

}  // namespace

std::shared_ptr<WindowOps> make_window_ops(Shell& shell) { return std::make_shared<GtkWindowOps>(shell); }

}  // namespace quillo::shell
