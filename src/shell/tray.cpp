// The tray icon (a StatusNotifierItem through libayatana-appindicator, which falls back to the
// older system tray by itself) and its menu: four live figure lines, open, start a Jolt,
// pause/resume, quit. The figures are read only while the menu is open.
#include <libayatana-appindicator/app-indicator.h>
#include <libdbusmenu-glib/menuitem.h>
#include <libdbusmenu-glib/server.h>

#include <atomic>
#include <fstream>

#include "desktop/coffee.hpp"
#include "desktop/system_stats.hpp"
#include "desktop/tray_actions.hpp"
#include "desktop/tray_figures.hpp"
#include "log/log.hpp"
#include "platform/accelerator.hpp"
#include "platform/sysstats.hpp"
#include "runtime/runtime.hpp"
#include "shell/database_windows.hpp"
#include "shell/shell.hpp"
#include "shell/tray.hpp"
#include "log/invariant.hpp"
#include "app/event_names.hpp"

namespace quillo::shell {

namespace {

constexpr const char* kTrayTarget = "quillo_lib::tray";
constexpr auto kRefreshEvery = std::chrono::seconds(2);
// A host that never says the menu closed must not keep the sampler running for ever.
constexpr auto kRefreshAtMost = std::chrono::seconds(60);

// A lightning bolt from upper right to lower left, black on nothing. Named "-symbolic" so that
// panels that recolour monochrome icons draw it in their own text colour.
constexpr const char* kIconName = "co.vem.corvel-tray-symbolic";
constexpr const char* kIconSvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64" viewBox="0 0 64 64">)"
    R"(<path fill="#000000" d="M39 2 L10 37 H29 L21 62 L54 25 H35 L44 2 Z"/></svg>)";

struct Tray {
  Shell* shell = nullptr;
  AppIndicator* indicator = nullptr;
  GtkWidget* figures[4] = {};
  TextWidth width;  // in the figure lines' font; main thread only
  runtime::Timer refresher;
  std::atomic<std::int64_t> refresh_until{0};  // steady-clock ms
};

Tray* g_tray = nullptr;  // made once, lives until exit

std::int64_t steady_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Widths as a menu item's label draws its text: the panel draws the menu in the desktop's font,
// which is ours too.
TextWidth label_width(GtkWidget* item) {
  GtkWidget* label = gtk_bin_get_child(GTK_BIN(item));
  return [label](std::string_view text) {
    PangoLayout* layout = gtk_widget_create_pango_layout(label, std::string(text).c_str());
    int width = 0;
    pango_layout_get_size(layout, &width, nullptr);
    g_object_unref(layout);
    return double(width);
  };
}

// Each line padded to the widest there can be: a panel that lays the menu out only as it opens
// (xfce4-panel) then has room for every figure that comes while it is open.
void set_figures(const TrayFigures& f) {
  TrayFigures shown = padded_to_widest(f, g_tray->width, gtk_widget_get_default_direction() == GTK_TEXT_DIR_RTL);
  const std::string* lines[] = {&shown.cpu, &shown.mem, &shown.disk, &shown.top};
  for (int i = 0; i < 4; ++i) gtk_menu_item_set_label(GTK_MENU_ITEM(g_tray->figures[i]), lines[i]->c_str());
}

// On a pool thread: one reading, handed to the main thread, which lays it out in the menu's font.
void refresh_figures(App* app) {
  if (steady_ms() > g_tray->refresh_until.load()) {
    g_idle_add([](gpointer) -> gboolean {
      g_tray->refresher.cancel();
      return G_SOURCE_REMOVE;
    }, nullptr);
    return;
  }
  auto stats = app->state<SystemStatsState>();
  if (!stats) return;
  auto* reading = new platform::SystemStats(stats->collect());
  g_idle_add([](gpointer data) -> gboolean {
    std::unique_ptr<platform::SystemStats> s(static_cast<platform::SystemStats*>(data));
    set_figures(tray_figures(*s, g_tray->width));
    return G_SOURCE_REMOVE;
  }, reading);
}

void menu_opened() {
  g_tray->refresh_until = steady_ms() + std::chrono::milliseconds(kRefreshAtMost).count();
  if (g_tray->refresher.active()) return;
  App* app = &g_tray->shell->app;
  g_tray->refresher = runtime::every(std::chrono::milliseconds(0), kRefreshEvery, [app] { refresh_figures(app); });
}

void menu_closed() { g_tray->refresher.cancel(); }

gboolean on_root_about_to_show(DbusmenuMenuitem*, gpointer) {
  menu_opened();
  return FALSE;
}

gboolean on_root_event(DbusmenuMenuitem*, gchar* name, GVariant*, guint, gpointer) {
  std::string_view n = name ? name : "";
  if (n == "opened") menu_opened();
  else if (n == "closed") menu_closed();
  return FALSE;  // others still hear it
}

void on_menu_item(GtkMenuItem*, gpointer data) {
  std::string_view id = static_cast<const char*>(data);
  Shell& shell = *g_tray->shell;
  if (id == "open") {
    if (PageWindow* main = shell.page("main")) present_window(*main);
  } else if (id == "blitz") {
    if (PageWindow* main = shell.page("main")) present_window(*main);
    deliver_event(shell, std::string(event::kTrayStartBlitz), "null");
  } else if (id == "pause_resume") {
    App* app = &shell.app;
    runtime::post([app] { tray_pause_resume(*app); });
  } else if (id == "quit") {
    log::info(kTrayTarget, "quit from the tray");
    quit_app(shell);
  }
}

GtkWidget* add_item(GtkWidget* menu, const char* id, const char* label, bool enabled, const char* accel_text) {
  GtkWidget* item = gtk_menu_item_new_with_label(label);
  gtk_widget_set_sensitive(item, enabled);
  // A hint only: the label shows the combination; nothing is grabbed here.
  if (accel_text)
    if (auto accel = platform::parse_accelerator(accel_text)) {
      guint key = gdk_keyval_from_name(accel->key.c_str());
      int mods = (accel->ctrl ? GDK_CONTROL_MASK : 0) | (accel->alt ? GDK_MOD1_MASK : 0) |
                 (accel->shift ? GDK_SHIFT_MASK : 0) | (accel->super ? GDK_SUPER_MASK : 0);
      if (key != GDK_KEY_VoidSymbol)
        gtk_accel_label_set_accel(GTK_ACCEL_LABEL(gtk_bin_get_child(GTK_BIN(item))), key, GdkModifierType(mods));
    }
  if (enabled) g_signal_connect(item, "activate", G_CALLBACK(on_menu_item), const_cast<char*>(id));
  gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
  return item;
}

void add_separator(GtkWidget* menu) { gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_separator_menu_item_new()); }

// The icon goes where the panel can read it; rewritten only when it differs.
std::optional<std::filesystem::path> write_icon(const Shell& shell) {
  auto dir = std::filesystem::path(g_get_user_cache_dir()) / shell.context.config.identity.identifier / "tray";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  auto file = dir / (std::string(kIconName) + ".svg");
  std::ifstream in(file);
  std::string current((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (current != kIconSvg) {
    std::ofstream out(file, std::ios::trunc);
    out << kIconSvg;
    if (!out.flush()) return std::nullopt;
  }
  return dir;
}

}  // namespace

bool tray_present() {
  // Only an icon a panel has taken counts: a window hidden with no icon to bring it back would
  // be lost to the user.
  if (!g_tray) return false;
  gboolean connected = FALSE;
  g_object_get(g_tray->indicator, "connected", &connected, nullptr);
  return connected;
}

Status make_tray(Shell& shell) {
  QUILLO_MAIN_THREAD_ONLY();
  if (g_tray) return {};
  auto icon_dir = write_icon(shell);
  if (!icon_dir) return AppError::io("the tray icon could not be written");

  GtkWidget* menu = gtk_menu_new();
  TrayFigures placeholders = tray_placeholders();
  GtkWidget* figures[4] = {
      add_item(menu, "stat_cpu", placeholders.cpu.c_str(), false, nullptr),
      add_item(menu, "stat_mem", placeholders.mem.c_str(), false, nullptr),
      add_item(menu, "stat_disk", placeholders.disk.c_str(), false, nullptr),
      add_item(menu, "stat_top", placeholders.top.c_str(), false, nullptr),
  };
  add_separator(menu);
  GtkWidget* open = add_item(menu, "open", "Open Quillo", true, nullptr);
  // Only a combination that does what the item does is shown: the global start shortcut.
  add_item(menu, "blitz", "Start Jolt", true, "Super+Shift+B");
  add_item(menu, "pause_resume", "Pause / Resume current task", true, nullptr);
  add_separator(menu);
  add_item(menu, "quit", "Quit Quillo", true, nullptr);
  gtk_widget_show_all(menu);

  // With no panel to host the icon, the indicator's fallback looks for the icon folder in the
  // default theme's search path and reads past the list's end unless the folder is in it (a
  // crash at random start-ups under the sanitizer); put there first, it is found and the walk stops.
  gtk_icon_theme_append_search_path(gtk_icon_theme_get_default(), icon_dir->c_str());
  const auto& id = shell.context.config.identity.identifier;
  AppIndicator* indicator = app_indicator_new_with_path(id.c_str(), kIconName, APP_INDICATOR_CATEGORY_APPLICATION_STATUS,
                                                        icon_dir->c_str());
  if (!indicator) {
    g_object_ref_sink(menu);
    g_object_unref(menu);
    return AppError::internal("the tray icon could not be made");
  }
  // The indicator's handler of icon-theme changes walks one element past the theme's search path
  // whenever an icon folder is set (a crash seen under the sanitizer as theme folders changed
  // between restarts); our icon lives in that folder by a fixed name, so nothing is lost without it.
  g_signal_handlers_disconnect_matched(gtk_icon_theme_get_default(), G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr,
                                       indicator);
  app_indicator_set_menu(indicator, GTK_MENU(menu));
  // There is no left-click event on this tray: a middle click opens the window.
  app_indicator_set_secondary_activate_target(indicator, open);
  app_indicator_set_status(indicator, APP_INDICATOR_STATUS_ACTIVE);

  g_tray = new Tray();
  g_tray->shell = &shell;
  g_tray->indicator = indicator;
  std::copy(std::begin(figures), std::end(figures), g_tray->figures);
  g_tray->width = label_width(figures[0]);
  set_figures(placeholders);

  // Opening, as the panel reports it over the menu's bus interface, or as the fallback tray's
  // own pop-up shows it.
  // Dbusmenu declares no g_autoptr cleanups of its own; the plain GObject ones serve.
  g_autoptr(GObject) server = nullptr;
  g_object_get(indicator, "dbus-menu-server", &server, nullptr);
  g_autoptr(GObject) root = nullptr;
  if (server) g_object_get(server, DBUSMENU_SERVER_PROP_ROOT_NODE, &root, nullptr);
  if (root) {
    g_signal_connect(root, DBUSMENU_MENUITEM_SIGNAL_ABOUT_TO_SHOW, G_CALLBACK(on_root_about_to_show), nullptr);
    g_signal_connect(root, DBUSMENU_MENUITEM_SIGNAL_EVENT, G_CALLBACK(on_root_event), nullptr);
  }
  g_signal_connect(menu, "map", G_CALLBACK(+[](GtkWidget*, gpointer) { menu_opened(); }), nullptr);
  g_signal_connect(menu, "unmap", G_CALLBACK(+[](GtkWidget*, gpointer) { menu_closed(); }), nullptr);
  log::info(kTrayTarget, "tray icon made");
  return {};
}

SetupHooks desktop_setup_hooks(Shell& shell) {
  // A keep-awake still on is given back when the program ends (the bus would drop it with our
  // connection anyway; logind's descriptor closes with the process).
  g_signal_connect(shell.gtk_app, "shutdown", G_CALLBACK(+[](GApplication*, gpointer data) {
    if (auto coffee = static_cast<Shell*>(data)->app.state<CoffeeState>()) coffee->shutdown();
  }), &shell);
  SetupHooks hooks;
  // Neither is needed for the start screen: both follow its first paint.
  hooks.make_tray = [&shell](App&) -> Status {
    after_first_paint(shell, [&shell] { (void)make_tray(shell); });
    return {};
  };
  hooks.register_shortcuts = [&shell](App&) -> Status {
    after_first_paint(shell, [&shell] { (void)register_shortcuts(shell); });
    return {};
  };
  return hooks;
}

}  // namespace quillo::shell
