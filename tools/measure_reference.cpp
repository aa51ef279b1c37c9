// The floor for scripts/measure: a minimal WebKitGTK program that shows a 200-row page served
// from a custom scheme in one or more windows (later views related to the first, so they share
// one web process, as the app's do). It prints "painted <epoch ms>" once per view when the page
// has painted its rows, then stays until its standard input closes.
#include <gio/gio.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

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

void on_scheme(WebKitURISchemeRequest* request, gpointer) {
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
}

gboolean on_stdin(GIOChannel*, GIOCondition, gpointer) {
  gtk_main_quit();
  return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  int views = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1;
  WebKitWebContext* context = webkit_web_context_get_default();
  webkit_web_context_register_uri_scheme(context, "ref", on_scheme, nullptr, nullptr);
  webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context), "ref");

  WebKitWebView* first = nullptr;
  for (int i = 0; i < views; ++i) {
    WebKitUserContentManager* ucm = webkit_user_content_manager_new();
    g_signal_connect(ucm, "script-message-received::ref", G_CALLBACK(on_painted), nullptr);
    webkit_user_content_manager_register_script_message_handler(ucm, "ref");
    auto* view = WEBKIT_WEB_VIEW(first ? g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", first,
                                                      "user-content-manager", ucm, nullptr)
                                       : g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                                      "user-content-manager", ucm, nullptr));
    g_object_unref(ucm);
    if (!first) first = view;
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1000, 760);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    webkit_web_view_load_uri(view, "ref://localhost/");
    gtk_widget_show_all(window);
  }
  GIOChannel* in = g_io_channel_unix_new(0);
  g_io_add_watch(in, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), on_stdin, nullptr);
  gtk_main();
  return 0;
}
