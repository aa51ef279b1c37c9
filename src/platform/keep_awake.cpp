/*
 * Holds one keep-awake inhibit over D-Bus. acquire() asks the screen saver first and turns to
 * logind only when that fails. What is held shows in two fields: a cookie from the screen saver or
 * an open descriptor from logind. release() undoes whichever is set. One mutex covers these fields
 * and both connections, which are opened on first use and kept for later requests.
 */
#include "platform/keep_awake.hpp"

#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <unistd.h>

#include <mutex>
#include <optional>

#include "log/log.hpp"
#include "platform/dbus.hpp"

namespace quillo::platform {

namespace {

using dbus::connect;
using dbus::take_message;

constexpr const char* kKeepAwakeTarget = "quillo_lib::coffee";
constexpr int kInhibitCallTimeoutMs = 5000;

class DbusKeepAwake final : public KeepAwake {
public:
  explicit DbusKeepAwake(KeepAwakeOptions o) : options_(std::move(o)) {}

  // The inhibit goes first, because giving back a screen-saver cookie still needs the session
  // connection.
  ~DbusKeepAwake() override {
    release();
    if (session_) g_object_unref(session_);
    if (system_) g_object_unref(system_);
  }

  Status acquire() override {
    // The lock stays held across the blocking bus calls, so held() and release() on other threads
    // wait for them to finish.
    std::lock_guard lock(mu_);
    if (cookie_ || fd_ >= 0) return {};
    std::string screensaver_error = inhibit_screensaver();
    // Success is read from the field, not from the returned text, which serves only the warning
    // and the error below.
    if (cookie_) return {};
    std::string logind_error = inhibit_logind();
    if (fd_ >= 0) return {};
    log::warn(kKeepAwakeTarget, "coffee.awake: no inhibitor answered",
              {{"screensaver", screensaver_error}, {"logind", logind_error}});
    // Neither service is there or takes the request: a fault of the desktop, not of the program.
    return AppError::unsupported("this system cannot keep the screen awake: keep-awake request failed: screen saver: " +
                                 screensaver_error + "; logind: " + logind_error);
  }

  void release() override {
    std::lock_guard lock(mu_);
    if (cookie_) {
      GError* err = nullptr;
      GVariant* r = g_dbus_connection_call_sync(session_, "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                                                "org.freedesktop.ScreenSaver", "UnInhibit",
                                                g_variant_new("(u)", *cookie_), nullptr, G_DBUS_CALL_FLAGS_NONE,
                                                kInhibitCallTimeoutMs, nullptr, &err);
      if (r) g_variant_unref(r);
      else log::warn(kKeepAwakeTarget, "coffee.awake: releasing the screen-saver inhibit failed", {{"error", take_message(err)}});
      // The cookie is forgotten even when the call failed, so held() turns false and a later
      // acquire() makes a new request.
      cookie_.reset();
    }
    if (fd_ >= 0) {
      // logind ends the inhibit when its descriptor closes.
      ::close(fd_);
      fd_ = -1;
    }
  }

  bool held() const override {
    std::lock_guard lock(mu_);
    return cookie_ || fd_ >= 0;
  }

private:
  // Returns the error text, or an empty string once cookie_ is set. The caller must hold mu_.
  std::string inhibit_screensaver() {
    std::string error;
    // A failed connect leaves session_ null, so the next acquire() tries to connect again.
    if (!session_ && !(session_ = connect(options_.session_bus, G_BUS_TYPE_SESSION, error))) return error;
    GError* err = nullptr;
    GVariant* r = g_dbus_connection_call_sync(
        session_, "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver",
        "Inhibit", g_variant_new("(ss)", options_.app_name.c_str(), options_.reason.c_str()), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, kInhibitCallTimeoutMs, nullptr, &err);
    if (!r) return take_message(err);
    guint32 cookie = 0;
    g_variant_get(r, "(u)", &cookie);
    g_variant_unref(r);
    cookie_ = cookie;
    log::debug(kKeepAwakeTarget, "coffee.awake: screen-saver inhibit taken", {{"cookie", cookie}});
    return {};
  }

  // Same contract as inhibit_screensaver(), with fd_ as the sign of success.
  std::string inhibit_logind() {
    std::string error;
    if (!system_ && !(system_ = connect(options_.system_bus, G_BUS_TYPE_SYSTEM, error))) return error;
    GError* err = nullptr;
    GUnixFDList* fds = nullptr;
    GVariant* r = g_dbus_connection_call_with_unix_fd_list_sync(
        system_, "org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "Inhibit",
        g_variant_new("(ssss)", "idle:sleep", options_.app_name.c_str(), options_.reason.c_str(), "block"),
        G_VARIANT_TYPE("(h)"), G_DBUS_CALL_FLAGS_NONE, kInhibitCallTimeoutMs, nullptr, &fds, nullptr, &err);
    if (!r) return take_message(err);
    gint32 index = -1;
    g_variant_get(r, "(h)", &index);
    g_variant_unref(r);
    // The reply body carries only an index into the descriptor list. g_unix_fd_list_get() returns
    // a duplicate, so the inhibit outlives the list freed below and ends when release() closes
    // fd_.
    int fd = fds ? g_unix_fd_list_get(fds, index, &err) : -1;
    if (fds) g_object_unref(fds);
    if (fd < 0) return err ? take_message(err) : "no descriptor in the reply";
    fd_ = fd;
    log::debug(kKeepAwakeTarget, "coffee.awake: logind inhibit taken");
    return {};
  }

  KeepAwakeOptions options_;
  mutable std::mutex mu_;
  GDBusConnection* session_ = nullptr;
  GDBusConnection* system_ = nullptr;
  // Optional rather than a plain number, so that a cookie of 0 still counts as held.
  std::optional<guint32> cookie_;
  int fd_ = -1;
};

}  // namespace

std::shared_ptr<KeepAwake> make_dbus_keep_awake(KeepAwakeOptions options) {
  return std::make_shared<DbusKeepAwake>(std::move(options));
}

}  // namespace quillo::platform
