#pragma once
// The desktop shell: GTK windows with WebKit views, the app and file schemes, the IPC bridge and
// event delivery. The only code that touches GTK or WebKit, always on the main thread.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.hpp"
#include "app/page_background.hpp"
#include "app/window_fit.hpp"
#include "config/app_config.hpp"
#include "db/file_lock.hpp"

namespace quillo::shell {

inline constexpr const char* kLogTarget = "quillo_lib::shell";
// The start's steps, each logged at debug level under this target with its time, so the start's
// critical path can be read from the log (QUILLO_LOG=info,quillo_lib::shell::start=debug).
inline constexpr const char* kStartTarget = "quillo_lib::shell::start";
// In the data folder, locked by the instance that runs on it.
inline constexpr const char* kInstanceLockFile = "instance-lock";

// An owned reference to a GObject where g_autoptr does not serve: a library that declares no
// cleanup for its type, or references kept in a container.
struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T>
using GObjectOwned = std::unique_ptr<T, GObjectUnref>;

struct PageWindow {
  WindowConfig config;
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  bool loaded = false;     // its page was asked for (hidden windows' pages load late)
  bool committed = false;  // its page's document is in place and runs what is sent to it
  // The smallest size last asked for, before it was fitted to the monitor (logical pixels).
  int asked_min_width = 0, asked_min_height = 0;
  // Events sent while its page was on its way, run in order once it is in place.
  std::vector<std::string> waiting_scripts;
};

struct Shell {
  App app;
  AppContext context;
  bool automation = false;
  // Journeys only (under --automation): how far the app's clock, and its pages', stand from the
  // system's, so that a journey and the app agree on "today" whenever the run happens.
  std::chrono::milliseconds clock_shift{0};
  std::string token;  // proves a message came from a top frame's injected script
  GtkApplication* gtk_app = nullptr;
  WebKitWebContext* web_context = nullptr;
  // Creation order: main first; the hidden windows once the main window has painted, or when first
  // needed (see page()).
  std::vector<std::unique_ptr<PageWindow>> pages;
  // Run on the main thread for each page window as it is made.
  std::vector<std::function<void(PageWindow&)>> on_page_made;
  // Main-thread work that waits for the main window's first paint (see after_first_paint).
  std::vector<std::function<void()>> after_paint;
  bool painted = false;
  std::filesystem::path attachments_dir;
  bool started = false;
  bool quitting = false;  // the pages are sending what the user typed; the quit goes on after
  // Set from the signals' thread: a quit signal came; and the start is over (its database in place).
  std::atomic<bool> quit_signalled{false};
  std::atomic<bool> running{false};
  // Held for the process's life: no other instance of this user runs on the same data folder.
  FileLock instance_lock;
  // The database, opened off the main thread while the windows are made.
  std::future<Result<Db>> database;
  // The pages' text faces (a style sheet), worked out off the main thread meanwhile too.
  std::future<std::string> page_faces;
  // What the windows show before their page draws (see app/page_background.hpp).
  PageBackground page_background = kFirstStartBackground;

  // The window of that label; on the main thread a configured window not made yet is made now.
  PageWindow* page(std::string_view label);
};

// The one shell of the process; lives until exit.
Shell& the_shell();

// 128 random bits as hex: the token a page proves itself with.
std::string random_token();

int run(int argc, char** argv);

// Runs `work` on the main thread, from any thread (runtime::post_to_main_loop): never on a
// worker, even once a quit has ended the main loop. An exception from it is logged there.
void post_to_main(std::function<void()> work);

// schemes.cpp
void register_schemes(Shell& shell);

// windows.cpp
// The main window (and any window shown from the start), its page asked for.
void create_windows(Shell& shell);
// Makes the configured window of that label; null for a label not configured, or before the main
// window is made. Main thread only.
PageWindow* make_configured_window(Shell& shell, std::string_view label);
// Makes every configured window not made yet (their pages still wait, see ensure_page_loaded).
void make_hidden_windows(Shell& shell);
// Runs `work` on the main thread once the main window has painted its page (at once when it has):
// what the start screen does not need keeps out of its way.
void after_first_paint(Shell& shell, std::function<void()> work);
// Starts working out the pages' text faces as this system has them; after GTK is initialised.
std::future<std::string> page_faces_in_background();
// Show, un-minimise and focus; each step on its own.
void present_window(PageWindow& page);
// The window's size and smallest size as asked (its configuration, or `asked_min_*`), fitted to the
// work area of the monitor it is on.
WindowSize fitted_size(const PageWindow& page, int width, int height);
// The work area (logical pixels) of the monitor the window is on; before it is shown, of the
// primary monitor (else the first). Empty when no monitor is known.
GdkRectangle work_area_of(GtkWindow* window);
// Moves the window as little as needed for it, `width` × `height` of content and its frame, to
// lie inside the work area of its monitor.
void keep_inside_work_area(PageWindow& page, int width, int height);
// Asks for the window's page if that has not happened yet. Hidden windows' pages wait until the
// main window has painted, or until they are first shown.
void ensure_page_loaded(PageWindow& page);
// The script that answers the page's background colour as computed.
inline constexpr const char* kReadPageBackground = "getComputedStyle(document.body).backgroundColor";
// Keeps the main page's background (a computed CSS colour) for the next start's empty windows.
void keep_page_background(Shell& shell, std::string_view css_colour);
// http, https and mailto only; anything else is refused.
bool open_external_uri(const std::string& uri);

// bridge.cpp
void install_bridge(Shell& shell, PageWindow& page, WebKitUserContentManager* ucm);
// What the shell answers for its rows of the command table (app/shell_calls.hpp).
void register_shell_calls(Shell& shell);
// Sends one event to every page view, in order. Main thread only.
void deliver_event(Shell& shell, const std::string& name, const std::string& payload_json);
// An EventSink for App::events: safe from any thread, hops to the main thread.
std::shared_ptr<EventSink> make_event_sink(Shell& shell);

// x11_clipboard.cpp: whether a window of this process owns the clipboard. Main thread only.
bool clipboard_owned_here();
// x11_focus.cpp: a window manager's keyboard grab (its move, resize or menu) is no loss of the
// focus for our windows' pages. Main thread, once, after the windows are made.
void keep_focus_through_wm_grabs();
// x11_keys.cpp: a key held down acts once through a system-wide grab, not again with each of the
// keyboard's repeats. Main thread, once, before the first grab.
void act_once_per_key_press();

// glib_log.cpp
void route_glib_logs();

}  // namespace quillo::shell
