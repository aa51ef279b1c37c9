// The three page windows, their web views, and where their pages may go. The main window and its
// page come first; the hidden windows, their views and their pages wait until the main window has
// painted and settled (or until they are first needed), so the first screens do not share the
// start with windows nobody sees yet.
#include <string>
#include <utility>

#include <fmt/format.h>

#include "app/page_background.hpp"
#include "log/guard.hpp"
#include "log/invariant.hpp"
#include "log/log.hpp"
#include "platform/fonts.hpp"
#include "shell/database_windows.hpp"
#include "shell/gpu_policy.hpp"
#include "shell/shell.hpp"
#include "shell/tray.hpp"

namespace quillo::shell {

namespace {

bool is_app_uri(std::string_view uri) {
  std::string_view origin = kAppOrigin;
  return uri.starts_with(origin) && (uri.size() == origin.size() || uri[origin.size()] == '/');
}

bool is_external_scheme(std::string_view uri) {
  return uri.starts_with("http://") || uri.starts_with("https://") || uri.starts_with("mailto:");
}

void decide_policy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
  auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
  const char* raw = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  std::string uri = raw ? raw : "";
  bool clicked = webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;

  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      (is_app_uri(uri) || uri == "about:blank" || uri == "about:srcdoc")) {
    webkit_policy_decision_use(decision);
    return;
  }
  // Everything else stays out of the window; a clicked web or mail link goes to the browser.
  if (clicked && is_external_scheme(uri)) open_external_uri(uri);
  else log::debug(kLogTarget, "navigation refused", {{"uri", uri}});
  webkit_policy_decision_ignore(decision);
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  // A decision that failed half-way refuses the navigation.
  if (!log::guard_boundary("navigation policy", [&] { decide_policy(decision, type); }))
    webkit_policy_decision_ignore(decision);
  return TRUE;
}

gboolean on_main_delete(GtkWidget* widget, GdkEvent*, gpointer data) {
  // With a tray icon the window only hides (the tray's "Open" brings it back); without one,
  // closing it ends the program: nothing else would bring it back.
  if (tray_present()) gtk_widget_hide(widget);
  else quit_app(*static_cast<Shell*>(data));
  return TRUE;
}

gboolean on_hide_instead(GtkWidget* widget, GdkEvent*, gpointer) {
  // The popover and the result window live for the whole process; the back end shows them again.
  gtk_widget_hide(widget);
  return TRUE;
}

void on_view_close(WebKitWebView*, gpointer data) {
  auto& page = *static_cast<PageWindow*>(data);
  if (page.config.label == "main" && !tray_present())
    quit_app(the_shell());
  else
    gtk_widget_hide(GTK_WIDGET(page.window));
}

void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data) {
  auto& page = *static_cast<PageWindow*>(data);
  const char* why = reason == WEBKIT_WEB_PROCESS_CRASHED                   ? "crashed"
                    : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "exceeded its memory limit"
                                                                         : "ended by the engine";
  // The page loads again; what the user typed and it had not sent comes back with it (the page
  // keeps it outside its process as it is typed).
  log::error(kLogTarget, "web process ended; reloading", {{"window", page.config.label}, {"reason", why}});
  webkit_web_view_reload(view);
}

WebKitSettings* page_settings() {
  static const bool gpu = gpu_render_node_present();
  WebKitSettings* s = webkit_settings_new();
  if (!gpu) webkit_settings_set_hardware_acceleration_policy(s, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  webkit_settings_set_enable_javascript(s, TRUE);
  webkit_settings_set_javascript_can_open_windows_automatically(s, FALSE);
  webkit_settings_set_enable_developer_extras(s, g_getenv("QUILLO_DEVTOOLS") != nullptr);
  webkit_settings_set_enable_back_forward_navigation_gestures(s, FALSE);
  webkit_settings_set_allow_file_access_from_file_urls(s, FALSE);
  webkit_settings_set_allow_universal_access_from_file_urls(s, FALSE);
  return s;
}

// The pages' text faces, on every page's root (see platform/fonts.hpp).
void add_page_faces(Shell& shell, WebKitUserContentManager* ucm) {
  static const std::string css = [&] {
    return shell.page_faces.valid() ? shell.page_faces.get() : page_faces_in_background().get();
  }();
  const char* allow[] = {"quillo://localhost/*", nullptr};
  g_autoptr(WebKitUserStyleSheet) sheet = webkit_user_style_sheet_new(
      css.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_STYLE_LEVEL_USER, allow, nullptr);
  webkit_user_content_manager_add_style_sheet(ucm, sheet);
}

// Journeys only: the pages' clock stands where the app's does (see Shell::clock_shift). Dates
// made from numbers or text are left as they are; only "now" moves.
void shift_page_clock(const Shell& shell, WebKitUserContentManager* ucm) {
  if (shell.clock_shift.count() == 0) return;
  std::string source = fmt::format(R"((() => {{
  const shift = {};
  const System = Date;
  const now = () => System.now() + shift;
  class Shifted extends System {{
    constructor(...args) {{
      if (args.length === 0) super(now());
      else super(...args);
    }}
    static now() {{
      return now();
    }}
  }}
  window.Date = new Proxy(Shifted, {{ apply: () => new Shifted().toString() }});
}})();)",
                                   shell.clock_shift.count());
  const char* allow[] = {"quillo://localhost/*", nullptr};
  g_autoptr(WebKitUserScript) script = webkit_user_script_new(
      source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(ucm, script);
}

}  // namespace

GdkRectangle work_area_of(GtkWindow* window) {
  GdkRectangle area{};
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  GdkMonitor* monitor = nullptr;
  if (GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(window))) monitor = gdk_display_get_monitor_at_window(display, gw);
  if (!monitor) monitor = gdk_display_get_primary_monitor(display);
  if (!monitor && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
  if (monitor) gdk_monitor_get_workarea(monitor, &area);
  return area;
}

namespace {

void set_min_size(GtkWindow* window, int width, int height) {
  GdkGeometry g{};
  g.min_width = width;
  g.min_height = height;
  gtk_window_set_geometry_hints(window, nullptr, &g, GDK_HINT_MIN_SIZE);
}

// The window came to another scale or the monitors changed: its smallest size (and its size)
// fit the work area again.
void refit_window(PageWindow& page) {
  if (!gtk_window_get_resizable(page.window)) return;
  int w = 0, h = 0;
  gtk_window_get_size(page.window, &w, &h);
  GdkRectangle area = work_area_of(page.window);
  WindowSize room = fit_window({w, h, page.asked_min_width, page.asked_min_height}, area.width, area.height, page.config.decorations);
  set_min_size(page.window, room.min_width, room.min_height);
  if (room.width < w || room.height < h) gtk_window_resize(page.window, room.width, room.height);
}

void on_scale_changed(GObject*, GParamSpec*, gpointer data) { refit_window(*static_cast<PageWindow*>(data)); }
void on_monitors_changed(GdkScreen*, gpointer data) { refit_window(*static_cast<PageWindow*>(data)); }

GtkWindow* make_window(Shell& shell, const WindowConfig& c) {
  auto* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_application_add_window(shell.gtk_app, window);
  gtk_window_set_title(window, c.title.c_str());
  gtk_window_set_role(window, c.label.c_str());
  // At a large scale the usual size may not fit the screen: it, and the smallest size, shrink to it.
  GdkRectangle area = work_area_of(window);
  WindowSize fitted = fit_window({c.width, c.height, c.min_width, c.min_height}, area.width, area.height, c.decorations);
  gtk_window_set_default_size(window, fitted.width, fitted.height);
  if (c.resizable) {
    set_min_size(window, fitted.min_width, fitted.min_height);
  } else {
    // A fixed window takes its size from its request.
    gtk_widget_set_size_request(GTK_WIDGET(window), c.width, c.height);
  }
  gtk_window_set_resizable(window, c.resizable);
  gtk_window_set_decorated(window, c.decorations);
  gtk_window_set_keep_above(window, c.always_on_top);
  gtk_window_set_skip_taskbar_hint(window, c.skip_taskbar);
  gtk_window_set_skip_pager_hint(window, c.skip_taskbar);
  gtk_window_set_accept_focus(window, c.focus);
  gtk_window_set_focus_on_map(window, c.focus);
  // Without a compositor an alpha channel is shown as black: such a window keeps the screen's
  // own visual, and its page paints every pixel (see apply_transparency).
  GdkScreen* screen = gtk_widget_get_screen(GTK_WIDGET(window));
  if (c.transparent && gdk_screen_is_composited(screen)) {
    if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(GTK_WIDGET(window), visual);
  }
  return window;
}

// Whether the window can show its page's transparent parts: a compositor runs and the window has
// an alpha channel (a visual is fixed once the window exists, so one made without stays so).
bool shows_transparency(GtkWidget* window) {
  GdkScreen* screen = gtk_widget_get_screen(window);
  GdkVisual* rgba = gdk_screen_get_rgba_visual(screen);
  return gdk_screen_is_composited(screen) && rgba && gtk_widget_get_visual(window) == rgba;
}

// A transparent window's page is told whether it may leave pixels clear; when it may not, it
// fills its window with its themed surface instead of showing black.
void apply_transparency(PageWindow& page) {
  GtkWidget* w = GTK_WIDGET(page.window);
  bool clear = shows_transparency(w);
  gtk_widget_set_app_paintable(w, clear);
  GdkRGBA background = clear ? GdkRGBA{0, 0, 0, 0} : GdkRGBA{1, 1, 1, 1};
  webkit_web_view_set_background_color(page.view, &background);
  std::string script = std::string("document.documentElement.dataset.windowOpaque = '") + (clear ? "false" : "true") + "';";
  webkit_web_view_evaluate_javascript(page.view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

void on_transparent_page_loaded(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  if (event == WEBKIT_LOAD_FINISHED) apply_transparency(*static_cast<PageWindow*>(data));
}

void on_composited_changed(GdkScreen*, gpointer data) {
  auto& page = *static_cast<PageWindow*>(data);
  log::info(kLogTarget, "the screen's compositing changed",
            {{"window", page.config.label}, {"composited", bool(gdk_screen_is_composited(gtk_widget_get_screen(GTK_WIDGET(page.window))))}});
  apply_transparency(page);
}

// Until its page draws, a window shows the page's background (as it was at the last start):
// the toolkit's own grey and WebKit's white would each be a frame of an empty window first.
void show_page_background(PageWindow& page, PageBackground colour) {
  GdkRGBA rgba{colour.red / 255.0, colour.green / 255.0, colour.blue / 255.0, 1};
  webkit_web_view_set_background_color(page.view, &rgba);
  g_autoptr(GtkCssProvider) css = gtk_css_provider_new();
  std::string rule = "window { background-color: " + page_background_text(colour) + "; }";
  gtk_css_provider_load_from_data(css, rule.c_str(), -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(page.window)), GTK_STYLE_PROVIDER(css),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

void on_page_background_read(GObject* source, GAsyncResult* result, gpointer) {
  log::guard_boundary("page background", [&] {
    g_autoptr(GError) err = nullptr;
    g_autoptr(JSCValue) value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &err);
    if (value && jsc_value_is_string(value)) {
      g_autofree char* text = jsc_value_to_string(value);
      keep_page_background(the_shell(), text ? text : "");
    }
  });
}

// The main page's background as its theme has it at the start (the theme chosen last time).
void ask_page_background(WebKitWebView* view) {
  webkit_web_view_evaluate_javascript(view, kReadPageBackground, -1, nullptr, nullptr, nullptr, on_page_background_read, nullptr);
}

// The hidden pages share the main page's web process, so loading them held back whatever the
// main page drew meanwhile: its start screen, and the first screen opened from there. They are
// made and load once that has settled (or when first needed).
constexpr guint kHiddenPagesAfterMs = 1500;

void make_and_load_hidden_pages(Shell& shell) {
  make_hidden_windows(shell);
  log::debug(kStartTarget, "start: hidden windows made, their pages asked for");
  for (const auto& page : shell.pages) ensure_page_loaded(*page);
}

gboolean load_hidden_pages(gpointer data) {
  make_and_load_hidden_pages(*static_cast<Shell*>(data));
  return G_SOURCE_REMOVE;
}

// The work that waited for the first paint runs once, in the order it was asked for.
void first_paint_done(Shell& shell) {
  if (std::exchange(shell.painted, true)) return;
  log::debug(kStartTarget, "start: the main window painted its page");
  for (auto& work : std::exchange(shell.after_paint, {})) log::guard_boundary("after the first paint", work);
}

// A page that never finishes loading (its process ending over and over) holds that work back
// this long at most.
constexpr guint kFirstPaintAtMostS = 10;

// Frames of the main window seen since its page finished loading; the wait for the hidden pages
// starts after the second, when the first frame with the page in it has been painted.
gboolean after_main_painted(GtkWidget*, GdkFrameClock*, gpointer data) {
  static int frames = 0;
  if (++frames < 2) return G_SOURCE_CONTINUE;
  first_paint_done(*static_cast<Shell*>(data));
  g_timeout_add(kHiddenPagesAfterMs, load_hidden_pages, data);
  return G_SOURCE_REMOVE;
}

void on_main_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  auto& shell = *static_cast<Shell*>(data);
  static bool once = false;
  if (std::exchange(once, true)) return;
  log::debug(kStartTarget, "start: the main page loaded");
  PageWindow* main = shell.page("main");
  if (main) ask_page_background(main->view);
  if (main && gtk_widget_get_mapped(GTK_WIDGET(main->window))) {
    gtk_widget_add_tick_callback(GTK_WIDGET(main->window), after_main_painted, &shell, nullptr);
  } else {
    // No frames to wait for: a hidden main window (a start in the background).
    first_paint_done(shell);
    make_and_load_hidden_pages(shell);
  }
}

void on_window_show(GtkWidget*, gpointer data) { ensure_page_loaded(*static_cast<PageWindow*>(data)); }

void on_page_committed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  auto& page = *static_cast<PageWindow*>(data);
  page.committed = true;
  for (const auto& script : std::exchange(page.waiting_scripts, {}))
    webkit_web_view_evaluate_javascript(page.view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

// Every window's icon: the page icon carried with the assets.
void set_default_icon(const Shell& shell) {
  auto png = get_embedded_asset(shell.context.assets, "/icon.png");
  if (!png) return;
  g_autoptr(GdkPixbufLoader) loader = gdk_pixbuf_loader_new();
  bool written = gdk_pixbuf_loader_write(loader, png->data(), png->size(), nullptr);
  if (gdk_pixbuf_loader_close(loader, nullptr) && written)
    if (GdkPixbuf* icon = gdk_pixbuf_loader_get_pixbuf(loader)) gtk_window_set_default_icon(icon);
}

}  // namespace

void keep_page_background(Shell& shell, std::string_view css_colour) {
  auto colour = parse_page_background(css_colour);
  if (!colour || *colour == shell.page_background) return;
  shell.page_background = *colour;
  if (!write_page_background(shell.app.data_dir, *colour))
    log::warn(kLogTarget, "the page's background is not kept for the next start");
}

bool open_external_uri(const std::string& uri) {
  if (!is_external_scheme(uri)) {
    log::warn(kLogTarget, "refused to open a link", {{"uri", uri}});
    return false;
  }
  g_autoptr(GError) err = nullptr;
  if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &err)) {
    log::warn(kLogTarget, "could not open a link", {{"uri", uri}, {"error", err ? err->message : ""}});
    return false;
  }
  return true;
}

std::future<std::string> page_faces_in_background() {
  // GTK's settings are read here, on the main thread; fontconfig, which loads its font cache
  // the first time it is asked (a few milliseconds), is asked on a thread of its own.
  g_autofree gchar* name = nullptr;
  if (GtkSettings* settings = gtk_settings_get_default()) g_object_get(settings, "gtk-font-name", &name, nullptr);
  g_autoptr(PangoFontDescription) desc = pango_font_description_from_string(name ? name : "");
  const char* family = pango_font_description_get_family(desc);
  std::string ui = family && *family ? family : "Sans";
  return std::async(std::launch::async, [ui = std::move(ui)] {
    std::string css;
    log::guard_boundary("page faces", [&] {
      // The family the desktop's interface font is drawn with ("Sans" names an alias).
      css = platform::page_faces_css(
          platform::resolve_page_faces(platform::font_family_installed, platform::font_family_match(ui)));
    });
    return css;
  });
}

void ensure_page_loaded(PageWindow& page) {
  if (std::exchange(page.loaded, true)) return;
  std::string uri = std::string(kAppOrigin) + "/" + page.config.url;
  webkit_web_view_load_uri(page.view, uri.c_str());
}

void present_window(PageWindow& page) {
  ensure_page_loaded(page);
  gtk_widget_show_all(GTK_WIDGET(page.window));
  gtk_window_deiconify(page.window);
  gtk_window_present(page.window);
}

WindowSize fitted_size(const PageWindow& page, int width, int height) {
  GdkRectangle area = work_area_of(page.window);
  return fit_window({width, height, page.config.min_width, page.config.min_height}, area.width, area.height, page.config.decorations);
}

void keep_inside_work_area(PageWindow& page, int width, int height) {
  GdkRectangle area = work_area_of(page.window);
  if (area.width <= 0 || area.height <= 0) return;
  const bool framed = page.config.decorations;
  int x = 0, y = 0;
  gtk_window_get_position(page.window, &x, &y);
  const int to_x = inside_area(x, width + (framed ? kFrameAllowanceX : 0), area.x, area.width);
  const int to_y = inside_area(y, height + (framed ? kFrameAllowanceY : 0), area.y, area.height);
  if (to_x != x || to_y != y) gtk_window_move(page.window, to_x, to_y);
}

namespace {

PageWindow& make_page_window(Shell& shell, const WindowConfig& config) {
  auto page = std::make_unique<PageWindow>();
  page->config = config;
  page->window = make_window(shell, config);
  page->asked_min_width = config.min_width;
  page->asked_min_height = config.min_height;
  if (config.resizable) {
    g_signal_connect(page->window, "notify::scale-factor", G_CALLBACK(on_scale_changed), page.get());
    g_signal_connect(gtk_widget_get_screen(GTK_WIDGET(page->window)), "monitors-changed", G_CALLBACK(on_monitors_changed), page.get());
  }

  g_autoptr(WebKitUserContentManager) ucm = webkit_user_content_manager_new();
  g_autoptr(WebKitSettings) settings = page_settings();
  bool automated = shell.automation && config.label == "main";
  // One web process for the three pages: later views are related to the first.
  WebKitWebView* first = shell.pages.empty() ? nullptr : shell.pages.front()->view;
  auto* view = first ? g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", first, "user-content-manager", ucm,
                                       "settings", settings, "is-controlled-by-automation", automated, nullptr)
                        : g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", shell.web_context,
                                       "user-content-manager", ucm, "settings", settings,
                                       "is-controlled-by-automation", automated, nullptr);
  page->view = WEBKIT_WEB_VIEW(view);  // floating: the window takes it
  shift_page_clock(shell, ucm);
  install_bridge(shell, *page, ucm);
  add_page_faces(shell, ucm);

  if (config.transparent) {
    apply_transparency(*page);
    g_signal_connect(page->view, "load-changed", G_CALLBACK(on_transparent_page_loaded), page.get());
    g_signal_connect(gtk_widget_get_screen(GTK_WIDGET(page->window)), "composited-changed",
                     G_CALLBACK(on_composited_changed), page.get());
  } else {
    show_page_background(*page, shell.page_background);
  }
  g_signal_connect(page->view, "decide-policy", G_CALLBACK(on_decide_policy), page.get());
  g_signal_connect(page->view, "close", G_CALLBACK(on_view_close), page.get());
  g_signal_connect(page->view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), page.get());
  g_signal_connect(page->view, "load-changed", G_CALLBACK(on_page_committed), page.get());
  g_signal_connect(page->window, "delete-event",
                   G_CALLBACK(config.label == "main" ? on_main_delete : on_hide_instead), &shell);
  gtk_container_add(GTK_CONTAINER(page->window), GTK_WIDGET(page->view));
  gtk_widget_show(GTK_WIDGET(page->view));

  // However a hidden window comes to be shown, its page is there first.
  g_signal_connect(page->window, "show", G_CALLBACK(on_window_show), page.get());
  if (config.label == "main") {
    g_signal_connect(page->view, "load-changed", G_CALLBACK(on_main_load_changed), &shell);
    ensure_page_loaded(*page);
  }
  if (config.visible) gtk_widget_show_all(GTK_WIDGET(page->window));
  shell.pages.push_back(std::move(page));
  PageWindow& made = *shell.pages.back();
  for (const auto& hook : shell.on_page_made) hook(made);
  return made;
}

// The windows made at the start: the main window, and any other shown from the start.
bool made_at_start(const WindowConfig& config) { return config.label == "main" || config.visible; }

}  // namespace

void after_first_paint(Shell& shell, std::function<void()> work) {
  QUILLO_MAIN_THREAD_ONLY();
  if (shell.painted) return work();
  shell.after_paint.push_back(std::move(work));
}

void create_windows(Shell& shell) {
  g_timeout_add_seconds(kFirstPaintAtMostS, [](gpointer data) -> gboolean {
    first_paint_done(*static_cast<Shell*>(data));
    return G_SOURCE_REMOVE;
  }, &shell);
  set_default_icon(shell);
  shell.page_background = read_page_background(shell.app.data_dir);
  // The main window first: the others' views are related to its view.
  for (const auto& config : shell.context.config.windows)
    if (config.label == "main") make_page_window(shell, config);
  for (const auto& config : shell.context.config.windows)
    if (config.label != "main" && made_at_start(config)) make_page_window(shell, config);
}

PageWindow* make_configured_window(Shell& shell, std::string_view label) {
  QUILLO_MAIN_THREAD_ONLY();
  if (shell.pages.empty()) return nullptr;
  for (const auto& config : shell.context.config.windows)
    if (config.label == label) return &make_page_window(shell, config);
  return nullptr;
}

void make_hidden_windows(Shell& shell) {
  for (const auto& config : shell.context.config.windows) (void)shell.page(config.label);
}

}  // namespace quillo::shell
