// What the user sees of the database outside the pages: the small window of a long upgrade or a
// repair, the notice of a damaged file that was rebuilt (the pages load again from the new file),
// and the quit that sends the pages' last edits and leaves "db.sqlite" whole on its own.
#include <fcntl.h>
#include <glib-unix.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "db/pool.hpp"
#include "db/repair/stop.hpp"
#include "db/repair/words.hpp"
#include "log/guard.hpp"
#include "log/log.hpp"
#include "shell/database_windows.hpp"
#include "shell/shell.hpp"
#include "wiring/database_care.hpp"

extern char** environ;

namespace quillo::shell {

namespace {

gboolean raise_dialog(GtkWidget*, GdkEvent*, gpointer dialog) {
  gtk_window_present(GTK_WINDOW(dialog));
  return FALSE;
}

// Transient for the main window on every path, shown or not yet (a repair made while the file was
// opened is told before the main window maps): the window manager keeps it above that window, and
// it is brought up again whenever the main window is shown after it.
void show_notice(Shell& shell, const char* title, const std::string& text, GtkMessageType type) {
  PageWindow* main = shell.page("main");
  GtkWindow* parent = main ? main->window : nullptr;
  GtkWidget* dialog = gtk_message_dialog_new(parent, GTK_DIALOG_DESTROY_WITH_PARENT, type, GTK_BUTTONS_CLOSE, "%s", title);
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", text.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), title);
  g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
  if (parent) g_signal_connect_object(parent, "map-event", G_CALLBACK(raise_dialog), dialog, G_CONNECT_AFTER);
  gtk_widget_show(dialog);
  gtk_window_present(GTK_WINDOW(dialog));
}

class DialogRepairNotice final : public DatabaseRepairNotice {
public:
  explicit DialogRepairNotice(Shell& shell) : shell_(shell) {}

  // The pages show their "repairing" state meanwhile (they heard "database:repairing").
  void repairing() override { window_.starting(); }
  void progress(double fraction) override { window_.progress(fraction); }

  // Every page that was loaded reads the rebuilt file from scratch: simpler and surer than
  // telling each screen what may have changed under it.
  void repaired(const RecoveryReport& report) override { done(kRepairedTitle, recovery_message(report), GTK_MESSAGE_WARNING); }
  void not_repaired(const RepairFailed& failed) override {
    done(kNotRepairedTitle, failed_recovery_message(failed), GTK_MESSAGE_ERROR);
  }

private:
  void done(const char* title, std::string text, GtkMessageType type) {
    window_.finished();
    Shell* shell = &shell_;
    post_to_main([shell, title, text = std::move(text), type] {
      for (const auto& page : shell->pages)
        if (page->loaded) webkit_web_view_reload(page->view);
      show_notice(*shell, title, text, type);
    });
  }

  Shell& shell_;
  ProgressWindow window_{ProgressPurpose::Repair};
};

// On the signals' own thread. While the start is under way the main thread may be waiting for the
// database (a file another program holds, another process's upgrade, a repair): those waits end at
// once, and the start ends instead of going on (see the start's own check of `quit_signalled`). A
// repair under way, at the start or after it, stops at its next step.
gboolean on_quit_signal(gpointer data) {
  auto* shell = static_cast<Shell*>(data);
  log::info(kLogTarget, "quit on a signal");
  stop_repairs();
  if (!shell->quit_signalled.exchange(true) && !shell->running) stop_lock_waits();
  post_to_main([shell] { quit_app(*shell); });
  return G_SOURCE_CONTINUE;
}

}  // namespace

void register_repair_notice(Shell& shell) {
  shell.app.manage<DatabaseRepairNotice>(std::make_shared<DialogRepairNotice>(shell));
}

void quit_on_signals(Shell& shell) {
  // A context and thread of their own: the main loop is not turning while the start waits.
  GMainContext* context = g_main_context_new();
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    GSource* source = g_unix_signal_source_new(sig);
    g_source_set_callback(source, on_quit_signal, &shell, nullptr);
    g_source_attach(source, context);
    g_source_unref(source);
  }
  std::thread([context] {
    g_main_context_push_thread_default(context);
    GMainLoop* loop = g_main_loop_new(context, FALSE);
    g_main_loop_run(loop);
  }).detach();
}

namespace {

// One quit per process: the pages asked, and what happens once they have all answered.
struct QuitFlush {
  Shell* shell = nullptr;
  int waiting = 0;
  bool done = false;
  guint timeout = 0;
};
QuitFlush g_quit;

void finish_quit(bool in_time) {
  if (g_quit.done) return;
  g_quit.done = true;
  if (!in_time) log::warn(kLogTarget, "the pages did not finish saving before the quit went on", {{"waiting", g_quit.waiting}});
  else if (g_quit.timeout) g_source_remove(g_quit.timeout);
  g_quit.timeout = 0;
  close_database_at_quit(g_quit.shell->app);
  g_application_quit(G_APPLICATION(g_quit.shell->gtk_app));
}

void on_page_flushed(GObject* view, GAsyncResult* result, gpointer data) {
  g_autoptr(GError) error = nullptr;
  if (JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error)) {
    if (static_cast<PageWindow*>(data)->config.label == "main" && jsc_value_is_string(value)) {
      g_autofree char* text = jsc_value_to_string(value);
      log::guard_boundary("page background", [&] { keep_page_background(*g_quit.shell, text ? text : ""); });
    }
    g_object_unref(value);
  }
  if (error) log::warn(kLogTarget, "a page could not send its edits at quit", {{"error", error->message}});
  if (--g_quit.waiting == 0) finish_quit(true);
}

}  // namespace

void quit_app(Shell& shell) {
  // A second signal or click while the pages send their edits changes nothing.
  if (shell.quitting) return;
  shell.quitting = true;
  g_quit.shell = &shell;
  // What the user typed last (a note waiting for its autosave, an open task drawer) is sent and
  // saved before the database closes.
  // The main page answers its background too: a theme chosen in this run colours the next start.
  static const std::string kFlush = std::string("if (window.__QUILLO_FLUSH__) await window.__QUILLO_FLUSH__(); return ") +
                                    kReadPageBackground + ";";
  for (const auto& page : shell.pages) {
    if (!page->committed) continue;
    ++g_quit.waiting;
    webkit_web_view_call_async_javascript_function(page->view, kFlush.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                                   on_page_flushed, page.get());
  }
  if (g_quit.waiting == 0) return finish_quit(true);
  g_quit.timeout = g_timeout_add(static_cast<guint>(kQuitFlushWait.count()), [](gpointer) -> gboolean {
    g_quit.timeout = 0;
    finish_quit(false);
    return G_SOURCE_REMOVE;
  }, nullptr);
}

// ---------------------------------------------------------------- progress window

namespace {

struct Face {
  const char* flag;
  const char* title;
  const char* text;
  const char* log_line;
};

const Face& face_of(ProgressPurpose purpose) {
  static const Face upgrade{"--upgrade-notice", kUpgradeWindowTitle, kUpgradeWindowText,
                            "the data is being upgraded; showing the upgrade window"};
  static const Face repair{"--repair-notice", kRepairWindowTitle, kRepairWindowText,
                           "the data file is being repaired; showing the repair window"};
  return purpose == ProgressPurpose::Upgrade ? upgrade : repair;
}

}  // namespace

struct ProgressWindow::State {
  std::mutex mu;
  bool finished = false;
  pid_t child = -1;
  int pipe_w = -1;
  double fraction = -1;  // the last one heard, sent to a window that comes later
};

ProgressWindow::ProgressWindow(ProgressPurpose purpose) : purpose_(purpose), state_(std::make_shared<State>()) {}

ProgressWindow::~ProgressWindow() { finished(); }

void ProgressWindow::starting() {
  auto state = state_;
  const Face& face = face_of(purpose_);
  std::thread([state, &face] {
    std::this_thread::sleep_for(kUpgradeNoticeDelay);
    std::lock_guard lock(state->mu);
    if (state->finished || state->child > 0) return;
    // A process of its own: this one's main thread may be waiting and draws nothing meanwhile.
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
    std::string exe = "/proc/self/exe";
    char arg0[] = "quillo";
    std::string arg1 = face.flag;
    // The repair's window quits this process when it is closed: it is told which one.
    std::string arg2 = std::to_string(::getpid());
    char* argv[] = {arg0, arg1.data(), arg2.data(), nullptr};
    pid_t pid = -1;
    int rc = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[0]);
    if (rc != 0) {
      ::close(fds[1]);
      log::warn(kLogTarget, "the progress window could not be shown", {{"error", std::strerror(rc)}});
      return;
    }
    state->child = pid;
    state->pipe_w = fds[1];
    log::info(kLogTarget, face.log_line);
    if (state->fraction >= 0) {
      std::string line = fmt::format("{:.3f}\n", state->fraction);
      (void)!::write(state->pipe_w, line.data(), line.size());
    }
  }).detach();
}

void ProgressWindow::progress(double fraction) {
  std::lock_guard lock(state_->mu);
  state_->fraction = fraction;
  if (state_->child <= 0) return;
  std::string line = fmt::format("{:.3f}\n", fraction);
  // A window that went away (closed by the user's desktop) leaves the pipe broken: no matter.
  (void)!::write(state_->pipe_w, line.data(), line.size());
}

void ProgressWindow::finished() {
  std::lock_guard lock(state_->mu);
  state_->finished = true;
  if (state_->child <= 0) return;
  ::close(state_->pipe_w);  // the window closes when its input ends
  int status = 0;
  if (::waitpid(state_->child, &status, 0) < 0 && errno != ECHILD) ::kill(state_->child, SIGKILL);
  state_->child = -1;
}

namespace {

// The repair's window closed: the program quits as on a quit signal (the repair stops, the damaged
// file stays as it was), and the window goes at once. Only the process that started this one, and
// only while it still does.
gboolean on_repair_window_closed(GtkWidget* window, GdkEvent*, gpointer parent) {
  const auto pid = static_cast<pid_t>(GPOINTER_TO_INT(parent));
  if (pid > 1 && ::getppid() == pid) ::kill(pid, SIGTERM);
  gtk_widget_hide(window);
  return TRUE;
}

}  // namespace

int run_progress_window(ProgressPurpose purpose, pid_t parent) {
  if (!gtk_init_check(nullptr, nullptr)) return 0;
  const Face& face = face_of(purpose);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), face.title);
  gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
  gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
  gtk_window_set_deletable(GTK_WINDOW(window), purpose == ProgressPurpose::Repair);
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
  gtk_container_set_border_width(GTK_CONTAINER(box), 18);
  GtkWidget* spinner = gtk_spinner_new();
  gtk_spinner_start(GTK_SPINNER(spinner));
  GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 10);
  GtkWidget* label = gtk_label_new(face.text);
  gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
  gtk_label_set_max_width_chars(GTK_LABEL(label), 44);
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  gtk_box_pack_start(GTK_BOX(column), label, TRUE, TRUE, 0);
  static GtkWidget* bar = nullptr;
  if (purpose == ProgressPurpose::Repair) {
    bar = gtk_progress_bar_new();
    gtk_progress_bar_set_show_text(GTK_PROGRESS_BAR(bar), TRUE);
    gtk_box_pack_start(GTK_BOX(column), bar, FALSE, FALSE, 0);
  }
  gtk_box_pack_start(GTK_BOX(box), spinner, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), column, TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(window), box);
  // Closing the upgrade's changes nothing: the work goes on. Closing the repair's quits.
  if (purpose == ProgressPurpose::Repair)
    g_signal_connect(window, "delete-event", G_CALLBACK(on_repair_window_closed), GINT_TO_POINTER(parent));
  else
    g_signal_connect(window, "delete-event", G_CALLBACK(gtk_true), nullptr);
  // Each line of input is how far the work has come (0 to 1); the end of input closes the window.
  GIOChannel* input = g_io_channel_unix_new(STDIN_FILENO);
  g_io_add_watch(input, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
                 [](GIOChannel* channel, GIOCondition condition, gpointer) -> gboolean {
                   gchar* line = nullptr;
                   gsize length = 0;
                   GIOStatus status = (condition & G_IO_IN) ? g_io_channel_read_line(channel, &line, &length, nullptr, nullptr)
                                                            : G_IO_STATUS_EOF;
                   if (status == G_IO_STATUS_NORMAL && line && bar) {
                     double fraction = std::clamp(g_ascii_strtod(line, nullptr), 0.0, 1.0);
                     gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(bar), fraction);
                     std::string percent = fmt::format("{}%", static_cast<int>(fraction * 100));
                     gtk_progress_bar_set_text(GTK_PROGRESS_BAR(bar), percent.c_str());
                   }
                   g_free(line);
                   if (status == G_IO_STATUS_EOF || status == G_IO_STATUS_ERROR) {
                     gtk_main_quit();
                     return G_SOURCE_REMOVE;
                   }
                   return G_SOURCE_CONTINUE;
                 },
                 nullptr);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}

}  // namespace quillo::shell
