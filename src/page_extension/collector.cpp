// Loaded by the web process of the app's own windows (never a connector's). The engine collects
// garbage only as new objects are made, so what a screen left behind stays mapped while the page
// sits idle: the page asks for a collection through the one function this gives its top frame.
#include <JavaScriptCore/JavaScript.h>
#include <dlfcn.h>
#include <webkit2/webkit-web-extension.h>

#include <cstring>

namespace {

constexpr const char* kCollectFunction = "__quilloCollectGarbage";
constexpr const char* kPageScheme = "quillo://";

using CollectNow = void (*)(JSContextRef);

// The engine's public call only hints at a collection, and the hint does not bring one about while
// the page is idle. Its synchronous collection is exported with C linkage though not declared in
// the installed headers: taken when present, else the hint.
CollectNow collect_now() {
  static const CollectNow fn = [] {
    void* found = dlsym(RTLD_DEFAULT, "JSSynchronousGarbageCollectForDebugging");
    return found ? reinterpret_cast<CollectNow>(found) : &JSGarbageCollect;
  }();
  return fn;
}

void collect(gpointer page) {
  WebKitFrame* frame = webkit_web_page_get_main_frame(WEBKIT_WEB_PAGE(page));
  if (!frame) return;
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  JSGlobalContextRef context = webkit_frame_get_javascript_global_context(frame);
  G_GNUC_END_IGNORE_DEPRECATIONS
  if (context) collect_now()(context);
}

void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
  if (world != webkit_script_world_get_default() || !webkit_frame_is_main_frame(frame)) return;
  const char* uri = webkit_frame_get_uri(frame);
  if (!uri || std::strncmp(uri, kPageScheme, std::strlen(kPageScheme)) != 0) return;
  // The page outlives its window objects, so the function may hold it without a reference.
  g_autoptr(JSCContext) js = webkit_frame_get_js_context_for_script_world(frame, world);
  g_autoptr(JSCValue) fn = jsc_value_new_function(js, kCollectFunction, G_CALLBACK(collect), page, nullptr,
                                                  G_TYPE_NONE, 0);
  g_autoptr(JSCValue) global = jsc_context_get_global_object(js);
  jsc_value_object_define_property_data(global, kCollectFunction, JSC_VALUE_PROPERTY_CONFIGURABLE, fn);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension*) {
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(on_window_object_cleared),
                   nullptr);
}
