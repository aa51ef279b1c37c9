// Loaded by the web process of the app's own windows (never a connector's). The engine collects
// garbage only as new objects are made, so what a screen left behind stays mapped while the page
// sits idle: the page asks for a collection, and after a longer quiet for the engine's own
// memory relief, through the two functions this gives its top frame.
#include <JavaScriptCore/JavaScript.h>
#include <dlfcn.h>
#include <sys/prctl.h>
#include <unistd.h>
#include <webkit2/webkit-web-extension.h>

#include <csignal>
#include <cstring>
#include <utility>

namespace {

constexpr const char* kCollectFunction = "__quilloCollectGarbage";
constexpr const char* kReleaseFunction = "__quilloReleaseMemory";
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

// The relief the engine runs itself when the system is short of memory: it drops its caches and the
// compiled code, collects, and hands free pages back. Exported by the engine though not in its
// installed headers, so looked up by its full name, which holds its signature; absent, the relief
// is a collection only.
struct Relief {
  using Singleton = void* (*)();
  using Release = void (*)(void* handler, bool critical, bool synchronous);
  Singleton singleton = nullptr;
  Release release = nullptr;
};

const Relief& relief() {
  static const Relief r = [] {
    Relief found;
    found.singleton = reinterpret_cast<Relief::Singleton>(dlsym(RTLD_DEFAULT, "_ZN3WTF21MemoryPressureHandler9singletonEv"));
    found.release = reinterpret_cast<Relief::Release>(
        dlsym(RTLD_DEFAULT, "_ZN3WTF21MemoryPressureHandler13releaseMemoryENS_8CriticalENS_11SynchronousE"));
    return found;
  }();
  return r;
}

void collect(gpointer page) {
  WebKitFrame* frame = webkit_web_page_get_main_frame(WEBKIT_WEB_PAGE(page));
  if (!frame) return;
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  JSGlobalContextRef context = webkit_frame_get_javascript_global_context(frame);
  G_GNUC_END_IGNORE_DEPRECATIONS
  if (context) collect_now()(context);
}

// Tells the page the relief has run, by an event on its window: the page, and its tests, can
// then tell what it costs and draw on knowing it is over.
void tell_relieved(WebKitWebPage* page) {
  WebKitFrame* frame = webkit_web_page_get_main_frame(page);
  if (!frame) return;
  g_autoptr(JSCContext) js = webkit_frame_get_js_context(frame);
  g_autoptr(JSCValue) done = jsc_context_evaluate(js, "window.dispatchEvent(new Event('quillo:memory-relieved'))", -1);
}

// Pages freed by one pass are handed back only by the next, so a second follows shortly. The
// window may close meanwhile: the page is held weakly.
constexpr guint kSecondPassMs = 1000;

struct Pass {
  GWeakRef page;
  bool second = false;
};

gboolean relieve(gpointer data) {
  auto* pass = static_cast<Pass*>(data);
  const Relief& r = relief();
  r.release(r.singleton(), true, true);
  if (!pass->second) {
    pass->second = true;
    g_timeout_add(kSecondPassMs, relieve, pass);
    return G_SOURCE_REMOVE;
  }
  if (gpointer page = g_weak_ref_get(&pass->page)) {
    tell_relieved(WEBKIT_WEB_PAGE(page));
    g_object_unref(page);
  }
  g_weak_ref_clear(&pass->page);
  delete pass;
  return G_SOURCE_REMOVE;
}

// Runs from the main loop, not inside the page's call: the engine drops compiled code only once no
// script is running.
void release(gpointer page) {
  const Relief& r = relief();
  if (!r.singleton || !r.release) {
    collect(page);
    tell_relieved(WEBKIT_WEB_PAGE(page));
    return;
  }
  auto* pass = new Pass;
  g_weak_ref_init(&pass->page, page);
  g_idle_add(relieve, pass);
}

void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
  if (world != webkit_script_world_get_default() || !webkit_frame_is_main_frame(frame)) return;
  const char* uri = webkit_frame_get_uri(frame);
  if (!uri || std::strncmp(uri, kPageScheme, std::strlen(kPageScheme)) != 0) return;
  // The page outlives its window objects, so the function may hold it without a reference.
  g_autoptr(JSCContext) js = webkit_frame_get_js_context_for_script_world(frame, world);
  g_autoptr(JSCValue) global = jsc_context_get_global_object(js);
  for (auto [name, callback] : {std::pair{kCollectFunction, &collect}, std::pair{kReleaseFunction, &release}}) {
    g_autoptr(JSCValue) fn = jsc_value_new_function(js, name, G_CALLBACK(callback), page, nullptr, G_TYPE_NONE, 0);
    jsc_value_object_define_property_data(global, name, JSC_VALUE_PROPERTY_CONFIGURABLE, fn);
  }
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension*) {
  // The process ends with the app, at once. Left to notice the app's end itself, it shuts its pages
  // down first, and one whose main thread was held there (by the inspector connection the driver's
  // server gives every web process) was aborted by the engine's own exit watchdog, with a core.
  // Nothing of the user's is left in a web process once the app is gone.
  const pid_t parent = ::getppid();
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) == 0 && ::getppid() != parent) ::_exit(0);
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(on_window_object_cleared),
                   nullptr);
}
