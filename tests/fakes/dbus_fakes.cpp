/*
 * Gives tests a real dbus-daemon of their own and services that answer on it. PrivateBus starts
 * the daemon and reads its address; FakeService owns a thread with a GLib main loop, on which it
 * claims a name and passes each method call to a handler. FakeScreenSaver and FakeLogind are such
 * handlers plus records. Handlers run on the service thread and accessors on the caller's, so the
 * two share state under mu_. An empty address marks a bus that did not start.
 */
#include "fakes/dbus_fakes.hpp"

#include <gio/gunixfdlist.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <future>

// POSIX leaves this declaration to the program; it is passed on so the daemon inherits the test's
// environment.
extern char** environ;

namespace quillo::testing {

PrivateBus::PrivateBus(const std::string& config_file) {
  int fds[2];
  if (pipe(fds) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The daemon's standard output becomes the pipe, where --print-address=1 writes the address.
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  std::string config = config_file.empty() ? "--session" : "--config-file=" + config_file;
  const char* argv[] = {"dbus-daemon", config.c_str(), "--nofork", "--print-address=1", nullptr};
  int rc = posix_spawnp(&pid_, "dbus-daemon", &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop its write end, or a daemon that dies early would never show as end of
  // file below.
  close(fds[1]);
  if (rc != 0) {
    // Keeps the destructor from signalling or waiting for a process that was never started.
    pid_ = -1;
    close(fds[0]);
    return;
  }
  // The first line of output is the address.
  std::string line;
  char c;
  // Each byte is waited for at most 10 seconds, so a silent daemon cannot hang the test.
  pollfd p{fds[0], POLLIN, 0};
  while (poll(&p, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') line.push_back(c);
  close(fds[0]);
  address_ = line;
}

PrivateBus::~PrivateBus() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    // Reaps the child, so no zombie is left and the daemon is gone when the destructor returns.
    waitpid(pid_, nullptr, 0);
  }
}

// Returns only once the service thread has reported whether it owns the name, so a client may call
// the service straight away if ready() is true. With an empty address no thread is started.
FakeService::FakeService(const std::string& address, const char* name, const char* path, const char* xml,
                         Handler handle)
    : handle_(std::move(handle)) {
  if (address.empty()) return;
  std::promise<bool> started;
  auto ready = started.get_future();
  thread_ = std::thread([this, address, n = std::string(name), p = std::string(path), x = std::string(xml),
                         started = std::move(started)]() mutable { run(address, n, p, x, started); });
  ready_ = ready.get();
}

FakeService::~FakeService() {
  if (!thread_.joinable()) return;
  // A quit before the loop runs would be lost.
  while (!g_main_loop_is_running(loop_)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  g_main_loop_quit(loop_);
  thread_.join();
}

// Body of the service thread. Each setup step runs only if the one before succeeded, so err is set
// at most once. The loop runs even after a failed setup, because the destructor waits for a
// running loop to quit.
void FakeService::run(std::string address, std::string name, std::string path, std::string xml,
                      std::promise<bool>& started) {
  context_ = g_main_context_new();
  // GDBus delivers calls to the context that is the thread's default at registration, so this must
  // come before the object is registered; otherwise calls would not arrive on this loop.
  g_main_context_push_thread_default(context_);
  loop_ = g_main_loop_new(context_, FALSE);
  GError* err = nullptr;
  GDBusConnection* conn = g_dbus_connection_new_for_address_sync(
      address.c_str(),
      GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &err);
  GDBusNodeInfo* node = conn ? g_dbus_node_info_new_for_xml(xml.c_str(), &err) : nullptr;
  static const GDBusInterfaceVTable vtable = {
      [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* params,
         GDBusMethodInvocation* call, gpointer data) { static_cast<FakeService*>(data)->handle_(method, params, call); },
      nullptr, nullptr, {}};
  // Registered before the name is requested, so whoever sees the name finds the object already
  // there.
  guint id = node ? g_dbus_connection_register_object(conn, path.c_str(), node->interfaces[0], &vtable, this, nullptr, &err)
                  : 0;
  bool owner = false;
  if (id != 0) {
    GVariant* r = g_dbus_connection_call_sync(conn, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                              "org.freedesktop.DBus", "RequestName",
                                              g_variant_new("(su)", name.c_str(), 4u /* do not queue */),
                                              G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &err);
    if (r) {
      guint32 reply = 0;
      g_variant_get(r, "(u)", &reply);
      g_variant_unref(r);
      owner = reply == 1;  // primary owner
    }
  }
  if (err) g_error_free(err);
  started.set_value(owner);
  g_main_loop_run(loop_);
  if (id != 0) g_dbus_connection_unregister_object(conn, id);
  if (node) g_dbus_node_info_unref(node);
  if (conn) {
    g_dbus_connection_close_sync(conn, nullptr, nullptr);
    g_object_unref(conn);
  }
  g_main_context_pop_thread_default(context_);
  g_main_loop_unref(loop_);
  g_main_context_unref(context_);
}

namespace {

// GDBus checks incoming calls against this description, so the handler sees just these two methods
// with arguments of these types.
constexpr const char* kScreenSaverXml = R"(<node><interface name="org.freedesktop.ScreenSaver">
  <method name="Inhibit"><arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="u" direction="out"/></method>
  <method name="UnInhibit"><arg type="u" direction="in"/></method>
</interface></node>)";

constexpr const char* kLogindXml = R"(<node><interface name="org.freedesktop.login1.Manager">
  <method name="Inhibit"><arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="s" direction="in"/>
    <arg type="s" direction="in"/><arg type="h" direction="out"/></method>
</interface></node>)";

}  // namespace

FakeScreenSaver::FakeScreenSaver(const std::string& address)
    : service_(address, "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", kScreenSaverXml,
               [this](const std::string& method, GVariant* params, GDBusMethodInvocation* call) {
                 std::lock_guard lock(mu_);
                 if (method == "Inhibit") {
                   // Refused calls count too, so inhibit_calls can exceed the number of cookies
                   // given out.
                   ++inhibit_calls_;
                   if (fail_next_) {
                     fail_next_ = false;
                     g_dbus_method_invocation_return_dbus_error(call, "org.freedesktop.DBus.Error.Failed", "refused");
                     return;
                   }
                   unsigned cookie = next_++;
                   // Recorded before the reply is sent, so a caller that holds the cookie already
                   // finds it in active().
                   active_.insert(cookie);
                   g_dbus_method_invocation_return_value(call, g_variant_new("(u)", cookie));
                 } else {
                   guint32 cookie = 0;
                   g_variant_get(params, "(u)", &cookie);
                   active_.erase(cookie);
                   // Kept in order and with repeats, whether or not the cookie was active, so a
                   // double release is visible.
                   uninhibited_.push_back(cookie);
                   g_dbus_method_invocation_return_value(call, nullptr);
                 }
               }) {}

std::set<unsigned> FakeScreenSaver::active() const {
  std::lock_guard lock(mu_);
  return active_;
}
int FakeScreenSaver::inhibit_calls() const {
  std::lock_guard lock(mu_);
  return inhibit_calls_;
}
std::vector<unsigned> FakeScreenSaver::uninhibited() const {
  std::lock_guard lock(mu_);
  return uninhibited_;
}
void FakeScreenSaver::fail_next() {
  std::lock_guard lock(mu_);
  fail_next_ = true;
}

// Answers Inhibit with the write end of a pipe, as logind does with its lock: the inhibit lasts
// until the caller closes that descriptor. The read end stays here to tell when that happens.
FakeLogind::FakeLogind(const std::string& address)
    : service_(address, "org.freedesktop.login1", "/org/freedesktop/login1", kLogindXml,
               [this](const std::string&, GVariant* params, GDBusMethodInvocation* call) {
                 const gchar *what = nullptr, *who = nullptr, *why = nullptr, *mode = nullptr;
                 // With "&s" the strings are borrowed from params, so they need no freeing but
                 // must be copied to be kept.
                 g_variant_get(params, "(&s&s&s&s)", &what, &who, &why, &mode);
                 int fds[2];
                 if (pipe(fds) != 0) {
                   g_dbus_method_invocation_return_dbus_error(call, "org.freedesktop.DBus.Error.Failed", "pipe");
                   return;
                 }
                 GUnixFDList* list = g_unix_fd_list_new();
                 gint index = g_unix_fd_list_append(list, fds[1], nullptr);
                 // The list holds its own duplicate. This close and the unref after the reply
                 // leave the caller with the write end; a copy left open here would make the
                 // inhibit look held for good.
                 close(fds[1]);
                 {
                   std::lock_guard lock(mu_);
                   read_ends_.push_back(fds[0]);
                   whats_.push_back(what);
                 }
                 // An "h" value is an index into the descriptor list sent along, not a descriptor
                 // number.
                 g_dbus_method_invocation_return_value_with_unix_fd_list(call, g_variant_new("(h)", index), list);
                 g_object_unref(list);
               }) {}

FakeLogind::~FakeLogind() {
  for (int fd : read_ends_) close(fd);
}

// Asks each pipe without waiting. Nothing is ever written, so poll gives 0 while a write end is
// open and 1, for the hang-up, once the last is closed: two inhibits with one released count as 1.
int FakeLogind::held() const {
  std::lock_guard lock(mu_);
  int n = 0;
  for (int fd : read_ends_) {
    pollfd p{fd, POLLIN, 0};
    // An open write end somewhere: no hang-up yet.
    if (poll(&p, 1, 0) == 0) ++n;
  }
  return n;
}

std::vector<std::string> FakeLogind::whats() const {
  std::lock_guard lock(mu_);
  return whats_;
}

}  // namespace quillo::testing
