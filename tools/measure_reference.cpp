// The floor for scripts/measure: a minimal WebKitGTK program that shows a 200-row page served
// from a custom scheme in its first window, with the app's drawing policy (no GPU compositing on a
// machine without a GPU render node). Further views are related to the first, so they share one
// web process as the app's do, and stay in windows never shown, as the app's capture and result
// windows are; their pages load once the first has painted, as the app's hidden pages do. It
// prints "painted <epoch ms>" when the first page has painted its rows, "loaded <n>" when view n's
// page has loaded, then stays until its standard input closes.
//
// Given a folder as its second argument, it serves that folder's files instead (index.html at the
// root), for a page that draws the same rows by script; that page posts the same message.
#include <gio/gio.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "../src/shell/gpu_policy.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

std::vector<WebKitWebView*> views;

WebKitSettings* reference_settings() {
  // As the app decides it.
  static const bool gpu = quillo::shell::gpu_render_node_present();
  WebKitSettings* s = webkit_settings_new();
  if (!gpu) webkit_settings_set_hardware_acceleration_policy(s, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  return s;
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  auto at = std::find(views.begin(), views.end(), view);
  std::printf("loaded %d\n", static_cast<int>(at - views.begin()) + 1);
  std::fflush(stdout);
}

std::string page() {
  std::string html =
      "<!doctype html><html><head><meta charset=utf-8><style>"
      "body{margin:0;font:14px sans-serif;background:#111;color:#eee}"
      ".row{display:flex;gap:8px;align-items:center;min-height:52px;margin:6px 24px;padding:0 12px;"
      "border-radius:12px;background:#1c1c22}.dot{width:10px;height:10px;border-radius:5px;background:#7c5cff}"
      "</style></head><body><h1 style='margin:24px'>Reference</h1>";
  for (int i = 0; i < 200; ++i)
    html += "<div class=row><span class=dot></span><span>Row " + std::to_string(i) +
            " of the reference list</span><span style='margin-left:auto'>25m</span></div>";
  html +=
      "<script>requestAnimationFrame(() => requestAnimationFrame(() => "
      "window.webkit.messageHandlers.ref.postMessage(String(performance.timeOrigin + performance.now()))));"
      "</script></body></html>";
  return html;
}

const char* served_folder = nullptr;

const char* content_type(const std::string& path) {
  if (path.ends_with(".js")) return "text/javascript";
  if (path.ends_with(".css")) return "text/css";
  return "text/html";
}

// A file of the served folder; nothing outside it.
void serve_file(WebKitURISchemeRequest* request) {
  std::string path = webkit_uri_scheme_request_get_path(request);
  if (path.empty() || path == "/") path = "/index.html";
  gchar* body = nullptr;
  gsize size = 0;
  if (path.find("..") != std::string::npos ||
      !g_file_get_contents((std::string(served_folder) + path).c_str(), &body, &size, nullptr)) {
    GError* err = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
    webkit_uri_scheme_request_finish_error(request, err);
    g_error_free(err);
    return;
  }
  GInputStream* stream = g_memory_input_stream_new_from_data(body, static_cast<gssize>(size), g_free);
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(size), content_type(path));
  g_object_unref(stream);
}

void on_scheme(WebKitURISchemeRequest* request, gpointer) {
  if (served_folder) return serve_file(request);
  static const std::string html = page();
  GInputStream* stream = g_memory_input_stream_new_from_data(html.data(), static_cast<gssize>(html.size()), nullptr);
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(html.size()), "text/html");
  g_object_unref(stream);
}

void on_painted(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  char* text = jsc_value_to_string(value);
  std::printf("painted %s\n", text);
  std::fflush(stdout);
  g_free(text);
  static bool once = false;
  if (std::exchange(once, true)) return;
  for (std::size_t i = 1; i < views.size(); ++i) webkit_web_view_load_uri(views[i], "ref://localhost/");
}

gboolean on_stdin(GIOChannel*, GIOCondition, gpointer) {
  gtk_main_quit();
  return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1;
  if (argc > 2) served_folder = argv[2];
  WebKitWebContext* context = webkit_web_context_get_default();
  webkit_web_context_register_uri_scheme(context, "ref", on_scheme, nullptr, nullptr);
  webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context), "ref");

  WebKitWebView* first = nullptr;
  for (int i = 0; i < count; ++i) {
    WebKitUserContentManager* ucm = webkit_user_content_manager_new();
    if (!first) {
      g_signal_connect(ucm, "script-message-received::ref", G_CALLBACK(on_painted), nullptr);
      webkit_user_content_manager_register_script_message_handler(ucm, "ref");
    }
    WebKitSettings* settings = reference_settings();
    auto* view = WEBKIT_WEB_VIEW(first ? g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", first,
                                                      "user-content-manager", ucm, "settings", settings, nullptr)
                                       : g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                                      "user-content-manager", ucm, "settings", settings, nullptr));
    g_object_unref(settings);
    g_object_unref(ucm);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
    views.push_back(view);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1000, 760);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    gtk_widget_show(GTK_WIDGET(view));
    if (!first) {
      first = view;
      webkit_web_view_load_uri(view, "ref://localhost/");
      gtk_widget_show_all(window);
    }
  }
  GIOChannel* in = g_io_channel_unix_new(0);
  g_io_add_watch(in, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), on_stdin, nullptr);
  gtk_main();
  return 0;
}
