// Quick capture and connectors over GTK: the clipboard, the popover's and the result window's
// placing, the monitors, and the connector web views. Callers on other threads hop to the main
// thread; nothing here is touched anywhere else.
#include <atomic>
#include <future>
#include <map>
#include <thread>

#include <fmt/format.h>

#include "app/capture_ports.hpp"
#include "app/main_thread.hpp"
#include "app/window_fit.hpp"
#include "commands/connectors/connectors.hpp"
#include "ipc/dispatch.hpp"
#include "ipc/permissions.hpp"
#include "log/guard.hpp"
#include "log/log.hpp"
#include "model/utf8.hpp"
#include "shell/desktop.hpp"
#include "shell/embedded_assets.hpp"
#include "shell/gpu_policy.hpp"
#include "shell/shell.hpp"
#include "log/invariant.hpp"

namespace quillo::shell {

namespace {

constexpr const char* kCaptureGtkTarget = "quillo_lib::shell::capture";
constexpr int kCaptureWidth = 420, kCaptureHeight = 104;
constexpr int kResultWidth = 520, kResultHeight = 420;
constexpr int kPointerGap = 12;
// A clipboard owner that never answers must not stall the watcher.
constexpr auto kClipboardPatience = std::chrono::seconds(2);
constexpr std::size_t kMaxRecipeMessage = 256 * 1024;

// ---- clipboard

struct ClipboardWait {
  std::promise<ClipboardText> done;
  bool copied_by_app = false;
};

void on_clipboard_text(GtkClipboard*, const gchar* text, gpointer data) {
  std::unique_ptr<ClipboardWait> wait(static_cast<ClipboardWait*>(data));
  ClipboardText out;
  if (text) out.text = std::string(text);
  // Another program may have taken the clipboard between the question and the answer: its text
  // is not ours however the question found it.
  out.copied_by_app = wait->copied_by_app && clipboard_owned_here();
  wait->done.set_value(std::move(out));
}

// Counted on the main thread as the clipboard changes hands (a new copy anywhere), read by the
// watcher's thread.
std::atomic<std::uint64_t> g_clipboard_changes{0};

void on_clipboard_owner_change(GtkClipboard*, GdkEvent*, gpointer) { g_clipboard_changes.fetch_add(1); }

// Main thread: asks for the text; the answer comes back through the main loop.
void request_clipboard(ClipboardWait* wait) {
  // A selection owned by a window of this process was copied by one of our pages.
  wait->copied_by_app = clipboard_owned_here();
  gtk_clipboard_request_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), on_clipboard_text, wait);
}

// Where a window shown at the pointer goes: next to the pointer, inside the work area of the
// pointer's monitor; without a pointer, at the top right of the primary monitor.
struct PointerSpot {
  int x = 0, y = 0;
  bool at_pointer = false;
  GdkRectangle area{};  // empty when no monitor is known
};

PointerSpot pointer_spot(GtkWindow* window) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  PointerSpot spot;
  GdkMonitor* monitor = nullptr;
  if (pointer) {
    gdk_device_get_position(pointer, nullptr, &spot.x, &spot.y);
    monitor = gdk_display_get_monitor_at_point(display, spot.x, spot.y);
    spot.at_pointer = true;
  }
  if (monitor) {
    gdk_monitor_get_workarea(monitor, &spot.area);
  } else if (GdkMonitor* current = display ? gdk_display_get_primary_monitor(display) : nullptr) {
    gdk_monitor_get_workarea(current, &spot.area);
    spot.at_pointer = false;
  }
  return spot;
}

void place_next_to_pointer(GtkWindow* window, const PointerSpot& spot, int width, int height) {
  const GdkRectangle& area = spot.area;
  int px = spot.x, py = spot.y;
  // No pointer: the top right of the monitor.
  if (!spot.at_pointer && area.width > 0) px = area.x + area.width - width - kPointerGap, py = area.y + kPointerGap;
  int x = px + kPointerGap, y = py + kPointerGap;
  if (area.width > 0 && area.height > 0) {
    x = inside_area(x, width, area.x, area.width);
    y = inside_area(y, height, area.y, area.height);
  }
  gtk_window_move(window, x, y);
}

// The page's zoom (1 for 100 %).
double zoom_of(const PageWindow& page) { return webkit_web_view_get_zoom_level(page.view); }

class GtkCaptureShell final : public CaptureShell {
public:
  // Made on the main thread.
  GtkCaptureShell(Shell& shell, std::shared_ptr<const MainThread> main) : shell_(shell), main_(std::move(main)) {
    // Without the display's selection events no change is ever seen: the clipboard is then read
    // on every look.
    GdkDisplay* display = gdk_display_get_default();
    watched_ = display && gdk_display_request_selection_notification(display, GDK_SELECTION_CLIPBOARD);
    if (watched_)
      g_signal_connect(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), "owner-change", G_CALLBACK(on_clipboard_owner_change),
                       nullptr);
  }

  std::optional<std::uint64_t> clipboard_changes() override {
    if (!watched_) return std::nullopt;
    return g_clipboard_changes.load();
  }

  ClipboardText read_clipboard() override {
    if (main_->here()) {
      // Only the watcher and the commands ask, and never from here; answer without waiting.
      g_autofree gchar* text = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
      ClipboardText out;
      if (text) out.text = std::string(text);
      return out;
    }
    auto* wait = new ClipboardWait();
    auto answer = wait->done.get_future();
    post_to_main([wait] { request_clipboard(wait); });
    if (answer.wait_for(kClipboardPatience) != std::future_status::ready) return {};
    return answer.get();
  }

  void show_capture_window() override {
    post_to_main([shell = &shell_] {
      PageWindow* page = shell->page("capture");
      if (!page) return;
      // The pill's layout, as large as the page zoom makes its text, on the pointer's monitor.
      PointerSpot spot = pointer_spot(page->window);
      WindowSize size = zoomed_window(kCaptureWidth, kCaptureHeight, zoom_of(*page), spot.area.width, spot.area.height,
                                      page->config.decorations);
      // The pill may have grown for its project panel; a fixed-size window takes its size
      // from its request, a resize alone is ignored.
      if (!gtk_window_get_resizable(page->window))
        gtk_widget_set_size_request(GTK_WIDGET(page->window), size.width, size.height);
      gtk_window_resize(page->window, size.width, size.height);
      place_next_to_pointer(page->window, spot, size.width, size.height);
      present_window(*page);
    });
  }

  void hide_window(std::string_view label) override {
    post_to_main([shell = &shell_, label = std::string(label)] {
      if (PageWindow* page = shell->page(label)) gtk_widget_hide(GTK_WIDGET(page->window));
    });
  }

  void show_result_window() override {
    post_to_main([shell = &shell_] {
      PageWindow* page = shell->page("result");
      if (!page) return;
      GdkRectangle area = work_area_of(page->window);
      WindowSize size = zoomed_window(kResultWidth, kResultHeight, zoom_of(*page), area.width, area.height,
                                      page->config.decorations);
      gtk_window_resize(page->window, size.width, size.height);
      keep_inside_work_area(*page, size.width, size.height);
      present_window(*page);
    });
  }

  std::vector<DisplayGeometry> displays() override {
    auto list = main_->call<std::vector<DisplayGeometry>>([]() -> Result<std::vector<DisplayGeometry>> {
      std::vector<DisplayGeometry> out;
      GdkDisplay* display = gdk_display_get_default();
      if (!display) return out;
      for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i) {
        GdkMonitor* m = gdk_display_get_monitor(display, i);
        if (!m) continue;
        GdkRectangle g;
        gdk_monitor_get_geometry(m, &g);
        int s = std::max(1, gdk_monitor_get_scale_factor(m));
        DisplayGeometry d;
        const char* model = gdk_monitor_get_model(m);
        d.name = model ? model : fmt::format("Display {}", i + 1);
        d.x = g.x * s, d.y = g.y * s;
        d.width = std::uint32_t(std::max(0, g.width * s)), d.height = std::uint32_t(std::max(0, g.height * s));
        d.scale_factor = s;
        d.primary = gdk_monitor_is_primary(m);
        out.push_back(std::move(d));
      }
      return out;
    });
    return list.ok() ? list.value() : std::vector<DisplayGeometry>{};
  }

private:
  Shell& shell_;
  std::shared_ptr<const MainThread> main_;
  bool watched_ = false;
};

// ---- connector windows

struct ConnectorWindow {
  std::string label;
  std::string provider;
  std::string token;
  std::vector<std::string> extra_origins;
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
};

std::map<std::string, std::unique_ptr<ConnectorWindow>>& connector_windows() {
  static auto* windows = new std::map<std::string, std::unique_ptr<ConnectorWindow>>();
  return *windows;
}

void on_recipe_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  log::guard_boundary("recipe message", [&] {
    auto& w = *static_cast<ConnectorWindow*>(data);
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    if (!jsc_value_is_string(value)) return;
    g_autofree char* raw = jsc_value_to_string(value);
    std::string text = raw ? raw : "";
    Shell& shell = the_shell();
    const char* uri = webkit_web_view_get_uri(w.view);
    std::string page = uri ? uri : "";
    if (text.size() > kMaxRecipeMessage) {
      log::warn(kCaptureGtkTarget, "recipe message refused: too large", {{"window", w.label}});
      return;
    }
    Json message = Json::parse(text, nullptr, false);
    if (!message.is_object() || !message.contains("token") || message["token"] != w.token) {
      log::warn(kCaptureGtkTarget, "recipe message refused: not from the page's own script", {{"window", w.label}});
      return;
    }
    Json args = Json::object();
    args["provider"] = w.provider;
    args["windowLabel"] = w.label;
    args["kind"] = message.contains("kind") ? message["kind"] : Json();
    args["payload"] = message.contains("payload") ? message["payload"] : Json();
    if (message.contains("ts") && message["ts"].is_number())
      args["ts"] = static_cast<std::int64_t>(message["ts"].get<double>());
    std::string label = w.label;
    // The dispatcher decides, from the page's own address: a remote page is never the app's own.
    invoke_dispatcher(
        shell.app, kConnectorRecipeCommand, std::move(args), label,
        [label](std::string envelope) {
          if (envelope.rfind("{\"err\"", 0) == 0)
            log::warn(kCaptureGtkTarget, "recipe event refused", {{"window", label}, {"reply", utf8::prefix(envelope, 300)}});
        },
        CallOrigin::remote(page, w.extra_origins));
  });
}

gboolean on_connector_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
  const char* raw = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  std::string uri = raw ? raw : "";
  // Web pages only: no files, no app schemes.
  if (uri.starts_with("https://") || uri.starts_with("http://") || uri == "about:blank") return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

void on_connector_destroy(GtkWidget*, gpointer data) {
  std::string label = *static_cast<std::string*>(data);
  auto& windows = connector_windows();
  if (auto it = windows.find(label); it != windows.end()) {
    // No recipe message may reach the record after it is gone.
    WebKitUserContentManager* ucm = webkit_web_view_get_user_content_manager(it->second->view);
    g_signal_handlers_disconnect_by_data(ucm, it->second.get());
    windows.erase(it);
  }
}

Status open_connector_window(Shell& shell, const ConnectorWindowRequest& req) {
  QUILLO_MAIN_THREAD_ONLY();
  auto& windows = connector_windows();
  if (auto it = windows.find(req.label); it != windows.end()) {
    gtk_window_present(it->second->window);
    return {};
  }
  auto w = std::make_unique<ConnectorWindow>();
  w->label = req.label;
  w->provider = req.label.substr(5, req.label.rfind('_') - 5);
  w->token = random_token();
  w->extra_origins = req.recipe_origins;

  // The account's own storage: its sign-in never meets another account's or the app's.
  std::string data = req.storage_dir + "/data", cache = req.storage_dir + "/cache";
  g_autoptr(WebKitWebsiteDataManager) manager = webkit_website_data_manager_new(
      "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
  g_autoptr(WebKitWebContext) context = webkit_web_context_new_with_website_data_manager(manager);

  g_autoptr(WebKitUserContentManager) ucm = webkit_user_content_manager_new();
  // scripts/recipe.js, in the top frame of connector pages only; no app bridge exists there.
  std::string script = page_script("/recipe.js", {{"__TOKEN__", dump_json(Json(w->token))}});
  g_autoptr(WebKitUserScript) user_script = webkit_user_script_new(
      script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(ucm, user_script);
  g_signal_connect(ucm, "script-message-received::quilloRecipe", G_CALLBACK(on_recipe_message), w.get());
  webkit_user_content_manager_register_script_message_handler(ucm, "quilloRecipe");

  g_autoptr(WebKitSettings) settings = webkit_settings_new();
  // Drawn as the app's own pages are: without a GPU, compositing through the software rasteriser
  // let its shader compiler abort the connector's web process now and then (LLVM's fatal error
  // in the rasteriser's code generation, SIGABRT).
  static const bool gpu = gpu_render_node_present();
  if (!gpu) webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
  webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", ucm,
                                            "settings", settings, nullptr));
  w->view = view;  // holding the context, the content manager and the settings
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_connector_policy), nullptr);

  w->window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(w->window, req.title.c_str());
  gtk_window_set_role(w->window, req.label.c_str());
  gtk_window_set_default_size(w->window, 1100, 800);
  gtk_container_add(GTK_CONTAINER(w->window), GTK_WIDGET(view));
  g_signal_connect_data(w->window, "destroy", G_CALLBACK(on_connector_destroy), new std::string(req.label),
                        [](gpointer data, GClosure*) { delete static_cast<std::string*>(data); }, GConnectFlags(0));
  webkit_web_view_load_uri(view, req.url.c_str());
  gtk_widget_show_all(GTK_WIDGET(w->window));
  gtk_window_present(w->window);
  log::info(kCaptureGtkTarget, "connector window opened", {{"window", req.label}});
  windows.emplace(req.label, std::move(w));
  return {};
}

class GtkConnectorWindows final : public ConnectorWindows {
public:
  GtkConnectorWindows(Shell& shell, std::shared_ptr<const MainThread> main) : shell_(shell), main_(std::move(main)) {}

  Status open(const ConnectorWindowRequest& request) override {
    auto r = main_->call<bool>([shell = &shell_, request]() -> Result<bool> {
      QTRY(open_connector_window(*shell, request));
      return true;
    });
    if (!r.ok()) return std::move(r).error();
    return {};
  }

  void close(std::string_view label) override {
    (void)main_->call<bool>([label = std::string(label)]() -> Result<bool> {
      auto& windows = connector_windows();
      if (auto it = windows.find(label); it != windows.end()) gtk_widget_destroy(GTK_WIDGET(it->second->window));
      return true;
    });
  }

  bool is_open(std::string_view label) override {
    auto r = main_->call<bool>([label = std::string(label)]() -> Result<bool> {
      return connector_windows().count(label) > 0;
    });
    return r.ok() && r.value();
  }

  std::size_t open_count() override {
    auto r = main_->call<std::size_t>([]() -> Result<std::size_t> { return connector_windows().size(); });
    return r.ok() ? r.value() : 0;
  }

private:
  Shell& shell_;
  std::shared_ptr<const MainThread> main_;
};

}  // namespace

void register_capture_services(Shell& shell) {
  auto main = std::make_shared<const MainThread>(post_to_main, std::this_thread::get_id());
  shell.app.manage<CaptureShell>(std::make_shared<GtkCaptureShell>(shell, main));
  shell.app.manage<ConnectorWindows>(std::make_shared<GtkConnectorWindows>(shell, main));
  shell.app.manage<GlobalShortcuts>(make_global_shortcuts(main));
}

}  // namespace quillo::shell
