// Process start: logging, the application context on its own thread, single-instance hand-over,
// the windows, the set-up step, then the GTK main loop for the rest of the process.
#include <pthread.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <future>
#include <optional>
#include <random>
#include <vector>

#include <glib-unix.h>

#include <fmt/format.h>

#include "db/file_lock.hpp"
#include "db/open.hpp"
#include "log/guard.hpp"
#include "log/invariant.hpp"
#include "log/log.hpp"
#include "model/clock.hpp"
#include "runtime/memory.hpp"
#include "shell/database_windows.hpp"
#include "shell/desktop.hpp"
#include "shell/embedded_assets.hpp"
#include "shell/shell.hpp"
#include "shell/tray.hpp"
#include "timer/tick_loop.hpp"
#include "wiring/setup.hpp"

namespace quillo::shell {

namespace {

// The start-up refusal on screen, which a second launch brings forward.
GtkWindow* g_refusal = nullptr;

std::string product_name() {
  std::string product = the_shell().context.config.identity.product_name;
  return product.empty() ? "Quillo" : product;
}

// Shown when there is a display to show it on; the windows go first, so nothing else is usable.
void show_fatal_dialog(const std::string& title, const std::string& message, GtkMessageType type = GTK_MESSAGE_ERROR) {
  if (!gdk_display_get_default()) return;
  for (const auto& page : the_shell().pages) gtk_widget_hide(GTK_WIDGET(page->window));
  GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, type, GTK_BUTTONS_CLOSE, "%s", title.c_str());
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", message.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
  g_refusal = GTK_WINDOW(dialog);
  // A quit signal closes the dialog too: the app's own quit cannot end the dialog's loop, and a
  // session ending would otherwise leave the process waiting for a click.
  std::vector<guint> sources;
  for (int sig : {SIGTERM, SIGINT, SIGHUP})
    sources.push_back(g_unix_signal_add(
        sig,
        [](gpointer d) -> gboolean {
          gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_CLOSE);
          return G_SOURCE_CONTINUE;
        },
        dialog));
  gtk_dialog_run(GTK_DIALOG(dialog));
  for (guint id : sources) g_source_remove(id);
  g_refusal = nullptr;
  gtk_widget_destroy(dialog);
}

// A quit signal that came while the start waited: the start ends as a quit does, with no dialog
// (what it was waiting for is no matter now).
[[noreturn]] void end_start_on_quit(const std::string& message) {
  log::info(kLogTarget, "the start ended on a quit signal", {{"error", message}});
  std::fflush(stdout);
  std::_Exit(0);
}

constexpr const char* kInternalFailureWords = "An internal error stopped the start (the log says more).";

// A start-up error the program cannot go on from: said on stderr and in the log, shown in a
// dialog where there is a display (in the user's words, `shown`), then the process ends with 101.
[[noreturn]] void fatal(const std::string& message, const std::string& shown = kInternalFailureWords) {
  if (the_shell().quit_signalled) end_start_on_quit(message);
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  log::guard_boundary("fatal error", [&] {
    log::error(kLogTarget, "fatal start-up error", {{"error", message}, {"shown", shown}});
    show_fatal_dialog(product_name() + " could not start", shown);
  });
  std::fflush(stdout);
  std::_Exit(101);
}

// Another instance of this user holds the data folder: one started on another session bus (another
// log-in or display), which a launch on this bus cannot hand over to. Said, and nothing is opened.
[[noreturn]] void already_running(const std::filesystem::path& data_dir) {
  const std::string title = product_name() + " is already running";
  const std::string text = fmt::format(
      "{} is already open for this user in another session (another log-in or display), with its data in {}. Only one "
      "can use that data at a time: quit {} there, then start it here.",
      product_name(), data_dir.string(), product_name());
  std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
  std::fflush(stderr);
  log::guard_boundary("second instance", [&] {
    log::info(kLogTarget, "single-instance: another instance holds the data folder; not starting",
              {{"folder", data_dir.string()}});
    if (!the_shell().quit_signalled) show_fatal_dialog(title, text, GTK_MESSAGE_INFO);
  });
  std::fflush(stdout);
  std::_Exit(0);
}

// The context is built on a thread with an 8 MiB stack while GTK starts on this one; join()
// waits for it.
class ContextThread {
public:
  ContextThread() {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 8u * 1024 * 1024);
    rc_ = pthread_create(
        &thread_, &attr,
        [](void* data) -> void* {
          auto* result = static_cast<std::optional<Result<AppContext>>*>(data);
          if (!log::guard_boundary("configuration thread", [&] { result->emplace(generated_context(embedded_assets())); }))
            result->emplace(AppError::internal("building it failed unexpectedly"));
          return nullptr;
        },
        &result_);
    pthread_attr_destroy(&attr);
  }
  ContextThread(const ContextThread&) = delete;
  ContextThread& operator=(const ContextThread&) = delete;

  Result<AppContext> join() {
    if (rc_ != 0) fatal(fmt::format("failed to start the configuration thread: {}", std::strerror(rc_)));
    pthread_join(thread_, nullptr);
    return std::move(*result_);
  }

private:
  pthread_t thread_{};
  int rc_ = 0;
  std::optional<Result<AppContext>> result_;
};

WebKitWebView* on_create_automation_view(WebKitAutomationSession*, gpointer data) {
  // The driver gets the main window's view, which was made under its control.
  auto& shell = *static_cast<Shell*>(data);
  PageWindow* main = shell.page("main");
  if (!main) return nullptr;
  present_window(*main);
  return main->view;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  auto& shell = *static_cast<Shell*>(data);
  g_autoptr(WebKitApplicationInfo) info = webkit_application_info_new();
  webkit_application_info_set_name(info, shell.context.config.identity.short_name.c_str());
  webkit_application_info_set_version(info, shell.context.version.major, shell.context.version.minor,
                                      shell.context.version.patch);
  webkit_automation_session_set_application_info(session, info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_automation_view), &shell);
  log::info(kLogTarget, "automation session started");
}

// Journeys only (under --automation): each SIGUSR2 lets a minute of the running Jolt pass at once,
// so a journey that needs a minute of focus or of a held pause does not wait a real one.
gboolean on_skip_timer_signal(gpointer data) {
  auto& shell = *static_cast<Shell*>(data);
  log::info(kLogTarget, "the timer skips a minute ahead");
  if (auto loop = shell.app.state<TimerTickLoop>()) loop->skip_ahead(std::chrono::minutes(1));
  return G_SOURCE_CONTINUE;
}

// Journeys only: QUILLO_AUTOMATION_NOW (Unix milliseconds) is the instant the app starts at; its
// clock runs on from there at the system's pace.
void use_automation_clock(Shell& shell) {
  const char* text = std::getenv("QUILLO_AUTOMATION_NOW");
  if (!text || !*text) return;
  long long ms = 0;
  auto [end, ec] = std::from_chars(text, text + std::strlen(text), ms);
  if (ec != std::errc() || *end != '\0' || ms <= 0) {
    log::warn(kLogTarget, "QUILLO_AUTOMATION_NOW is not Unix milliseconds: the clock is the system's", {{"value", text}});
    return;
  }
  auto start = std::chrono::system_clock::time_point(std::chrono::milliseconds(ms));
  shell.clock_shift = std::chrono::duration_cast<std::chrono::milliseconds>(start - std::chrono::system_clock::now());
  shell.app.clock = std::make_shared<ShiftedClock>(shell.clock_shift);
  log::info(kLogTarget, "the clock starts at the journey's instant", {{"shift_ms", shell.clock_shift.count()}});
}

void on_second_instance(Shell& shell) {
  // A start refused shows why, and no window shows a page without its database.
  if (g_refusal) {
    log::info("quillo_lib", "single-instance: second launch, focusing the start-up refusal");
    gtk_window_present(g_refusal);
    return;
  }
  if (!shell.running) return;
  log::info("quillo_lib", "single-instance: second launch, focusing main");
  if (PageWindow* main = shell.page("main")) present_window(*main);
}

// The app's windows load the page extension built beside the binary; without it they only keep
// garbage longer.
void use_page_extension(WebKitWebContext* context) {
  std::error_code ec;
  auto dir = std::filesystem::read_symlink("/proc/self/exe", ec).parent_path() / "page-extension";
  if (ec || !std::filesystem::is_directory(dir, ec)) {
    log::warn(kLogTarget, "the page extension is missing: idle pages keep their garbage longer");
    return;
  }
  webkit_web_context_set_web_extensions_directory(context, dir.c_str());
}

void start(Shell& shell) {
  log::debug(kStartTarget, "start: activated");
  // The pages' local storage and caches live with the app's data, whatever the binary is called.
  std::string data = (shell.app.data_dir / "webview").string();
  std::string cache = (std::filesystem::path(g_get_user_cache_dir()) / shell.context.config.identity.identifier /
                       "webview").string();
  g_autoptr(WebKitWebsiteDataManager) manager = webkit_website_data_manager_new(
      "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
  shell.web_context = webkit_web_context_new_with_website_data_manager(manager);
  use_page_extension(shell.web_context);
  register_schemes(shell);
  if (shell.automation) {
    webkit_web_context_set_automation_allowed(shell.web_context, TRUE);
    g_signal_connect(shell.web_context, "automation-started", G_CALLBACK(on_automation_started), &shell);
  }
  create_windows(shell);
  log::debug(kStartTarget, "start: main window made, its page asked for");
  keep_focus_through_wm_grabs();
  register_desktop_services(shell);
  log::debug(kStartTarget, "start: desktop services registered");

  SetupHooks hooks = desktop_setup_hooks(shell);
  hooks.database = [&shell](App& app) -> Result<Db> {
    if (!shell.database.valid()) return open_database(app.data_dir, *app.clock);
    return shell.database.get();
  };
  if (auto st = setup_app(shell.app, hooks); !st.ok()) fatal(db_init_failure_text(st.error()), db_init_failure_words(st.error()));
  shell.running = true;
  log::debug(kStartTarget, "start: set up, the main loop runs");
}

void on_activate(GApplication*, gpointer data) {
  auto& shell = *static_cast<Shell*>(data);
  bool ok = log::guard_boundary("activate", [&] {
    if (shell.started) return on_second_instance(shell);
    shell.started = true;
    start(shell);
  });
  if (!ok && !shell.app.db) fatal("start-up failed: an internal error (see the log)");
}

// The database opens on a thread of its own while GTK and the windows start on the main thread;
// the set-up step takes it from there.
std::future<Result<Db>> open_database_in_background(const App& app) {
  return std::async(std::launch::async, [dir = app.data_dir, clock = app.clock]() -> Result<Db> {
    Result<Db> out = AppError::internal("opening it failed unexpectedly");
    ProgressWindow upgrade(ProgressPurpose::Upgrade), repair(ProgressPurpose::Repair);
    bool repairing = false;
    log::guard_boundary("database open", [&] {
      out = open_database(dir, *clock, {}, [&upgrade](std::size_t) { upgrade.starting(); }, [&](double fraction) {
        if (!std::exchange(repairing, true)) repair.starting();
        repair.progress(fraction);
      });
    });
    upgrade.finished();
    repair.finished();
    return out;
  });
}

}  // namespace

PageWindow* Shell::page(std::string_view label) {
  for (const auto& p : pages)
    if (p->config.label == label) return p.get();
  if (!log::on_main_thread()) return nullptr;
  return make_configured_window(*this, label);
}

Shell& the_shell() {
  static Shell* shell = new Shell();  // never destroyed: GTK callbacks hold it to the end
  return *shell;
}

int run(int argc, char** argv) {
  runtime::keep_allocator_compact();
  if ((argc == 2 || argc == 3) && std::strcmp(argv[1], "--upgrade-notice") == 0) return run_progress_window(ProgressPurpose::Upgrade);
  if ((argc == 2 || argc == 3) && std::strcmp(argv[1], "--repair-notice") == 0)
    return run_progress_window(ProgressPurpose::Repair, argc == 3 ? static_cast<pid_t>(std::atol(argv[2])) : 0);
  if (!log::init_from_env()) fatal("Unable to install global subscriber");
  route_glib_logs();

  Shell& shell = the_shell();
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--automation") == 0) shell.automation = true;
  if (shell.automation) use_automation_clock(shell);

  // The context is built while GTK starts.
  ContextThread context_thread;

  // GTK runs on this thread from here on; the main-thread-only places check it.
  log::note_main_thread(std::this_thread::get_id());
  log::debug(kStartTarget, "start: building the context; GTK starts");
  const bool displayed = gtk_init_check(nullptr, nullptr);
  log::debug(kStartTarget, "start: GTK started");
  // The session bus is connected on a thread of its own meanwhile (GTK's start changes the
  // environment, which that thread reads): the single-instance check below then only asks for
  // the app's name on it.
  std::future<GDBusConnection*> session_bus =
      std::async(std::launch::async, [] { return g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr); });

  auto context = context_thread.join();
  log::debug(kStartTarget, "start: context built");
  if (!context.ok()) fatal(fmt::format("failed to build the application context: {}", context.error().to_string()));
  shell.context = std::move(context).value();
  shell.token = random_token();

  shell.app.data_dir = default_data_dir();
  if (shell.app.data_dir.empty())
    fatal("no data folder: neither XDG_DATA_HOME nor HOME is set", "There is no data folder: neither XDG_DATA_HOME nor HOME is set.");
  shell.attachments_dir = shell.app.data_dir / shell.context.config.security.asset_folder;
  shell.app.events = make_event_sink(shell);

  // GTK's own start-up ends the process without a display, so a database that cannot be opened
  // is checked first there: it is the error to report (and its exit code), not the display.
  if (!displayed) {
    if (auto db = open_database(shell.app.data_dir, *shell.app.clock); !db.ok())
      fatal(db_init_failure_text(db.error()), db_init_failure_words(db.error()));
  }

  // Held until the application holds the connection itself.
  g_autoptr(GDBusConnection) bus = session_bus.get();
  const char* id = shell.context.config.identity.identifier.c_str();
  shell.gtk_app = gtk_application_new(id, G_APPLICATION_DEFAULT_FLAGS);
  bool first_instance = true;
  log::debug(kStartTarget, "start: session bus connected");
  if (g_autoptr(GError) err = nullptr; g_application_register(G_APPLICATION(shell.gtk_app), nullptr, &err)) {
    first_instance = !g_application_get_is_remote(G_APPLICATION(shell.gtk_app));
  } else {
    // No session bus: run on without the single-instance hand-over.
    log::warn(kLogTarget, "single-instance registration failed", {{"error", err ? err->message : ""}});
    g_object_unref(shell.gtk_app);
    shell.gtk_app = gtk_application_new(id, G_APPLICATION_NON_UNIQUE);
  }
  // Quit signals are heard from here on, before the open begins: it may wait on a file another
  // program holds, and a signal that came before the handler ended the process outright.
  quit_on_signals(shell);
  // A second launch only hands over to the first: it never touches the database. One on another
  // session bus finds the data folder held (the lock ends with the process, a crash included).
  if (first_instance) {
    std::error_code ec;
    std::filesystem::create_directories(shell.app.data_dir, ec);
    // A folder that cannot hold the lock is refused by the open, by name.
    auto held = FileLock::try_take(shell.app.data_dir / kInstanceLockFile);
    if (held && !held->held()) already_running(shell.app.data_dir);
    if (held) shell.instance_lock = std::move(held).value();
    shell.database = open_database_in_background(shell.app);
    shell.page_faces = page_faces_in_background();
  }
  log::debug(kStartTarget, "start: single instance checked, the database opening");
  g_signal_connect(shell.gtk_app, "activate", G_CALLBACK(on_activate), &shell);
  if (shell.automation) g_unix_signal_add(SIGUSR2, on_skip_timer_signal, &shell);

  // Our own options are read above; GTK sees only the program name.
  char* gtk_argv[] = {argv[0], nullptr};
  int status = g_application_run(G_APPLICATION(shell.gtk_app), 1, gtk_argv);
  // Window closed, tray Quit or a signal: whatever else still runs, the file is left whole.
  close_database_at_quit(shell.app);
  return status;
}

std::string random_token() {
  std::random_device rd;
  std::string out;
  for (int i = 0; i < 4; ++i) out += fmt::format("{:08x}", rd());
  return out;
}

}  // namespace quillo::shell
