#pragma once
// Reads other applications' desktop notifications: a connection of its own to the session bus
// turned into a monitor (org.freedesktop.DBus.Monitoring.BecomeMonitor) of the Notify calls to
// org.freedesktop.Notifications and the server's replies (which number them, so an update of a
// notification replaces it). It runs on a thread of its own with its own GLib main context and
// reconnects when the bus goes away; a bus that refuses monitoring leaves the inbox unsupported.
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "model/clock.hpp"
#include "sysnotif/inbox.hpp"

namespace quillo::platform {

struct NotificationMonitorOptions {
  // Empty: the user's session bus.
  std::string bus_address;
  std::shared_ptr<Clock> clock = std::make_shared<SystemClock>();
  // Notifications carrying this "desktop-entry" hint are our own and are not kept.
  std::string own_desktop_entry;
  sysnotif::InboxLimits limits;
  std::chrono::milliseconds reconnect_delay{5000};
};

class NotificationMonitor : public std::enable_shared_from_this<NotificationMonitor> {
public:
  explicit NotificationMonitor(NotificationMonitorOptions options);
  ~NotificationMonitor();
  NotificationMonitor(const NotificationMonitor&) = delete;
  NotificationMonitor& operator=(const NotificationMonitor&) = delete;

  // Starts the monitor on a thread of its own (runtime::spawn_thread); once only.
  void start();
  // Runs the monitor on the calling thread (a background task's own) until stopped or refused.
  void run_here();
  // Ends the thread and waits for it (tests; the app's monitor runs for the life of the process).
  void stop();
  // Waits until the monitor runs or is unsupported; false when neither happened in time.
  bool wait_ready(std::chrono::milliseconds timeout);

  const sysnotif::Inbox& inbox() const { return inbox_; }
  sysnotif::Inbox& inbox() { return inbox_; }
  Clock& clock() const { return *options_.clock; }

  // One monitoring connection's state, shared with its message filter.
  struct Session;

private:
  // One connection's life: false when monitoring is refused (no retry), true when the bus closed.
  bool monitor_once();

  NotificationMonitorOptions options_;
  sysnotif::Inbox inbox_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool started_ = false;
  bool stopping_ = false;
  bool finished_ = false;
  void* loop_ = nullptr;  // the running GMainLoop, under mu_
};

}  // namespace quillo::platform
