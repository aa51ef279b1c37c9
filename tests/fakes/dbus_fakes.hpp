#pragma once
// A private D-Bus daemon per test (parallel tests never share a bus, so two fakes never fight over
// one name) and fakes of the desktop's keep-awake services on it.
#include <gio/gio.h>
#include <sys/types.h>

#include <functional>
#include <future>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "test_support.hpp"

namespace quillo::testing {

// `dbus-daemon --session` of its own, or one run with `config_file` (a bus with its own policy);
// address() is empty when the program is missing.
class PrivateBus {
public:
  explicit PrivateBus(const std::string& config_file = {});
  ~PrivateBus();
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;
  const std::string& address() const { return address_; }

private:
  pid_t pid_ = -1;
  std::string address_;
};

// Serves one object under one well-known name, on a thread with its own main loop. `handle` is
// called on that thread for each method call and answers the invocation itself.
class FakeService {
public:
  using Handler = std::function<void(const std::string& method, GVariant* params, GDBusMethodInvocation* call)>;
  FakeService(const std::string& address, const char* name, const char* path, const char* introspection_xml,
              Handler handle);
  ~FakeService();
  bool ready() const { return ready_; }

private:
  void run(std::string address, std::string name, std::string path, std::string xml, std::promise<bool>& started);

  Handler handle_;
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  bool ready_ = false;
  std::thread thread_;
};

// org.freedesktop.ScreenSaver: Inhibit hands out cookies, UnInhibit takes them back.
class FakeScreenSaver {
public:
  explicit FakeScreenSaver(const std::string& address);
  bool ready() const { return service_.ready(); }
  std::set<unsigned> active() const;
  int inhibit_calls() const;
  std::vector<unsigned> uninhibited() const;
  // The next Inhibit answers an error.
  void fail_next();

private:
  mutable std::mutex mu_;
  std::set<unsigned> active_;
  std::vector<unsigned> uninhibited_;
  int inhibit_calls_ = 0;
  unsigned next_ = 100;
  bool fail_next_ = false;
  FakeService service_;
};

// org.freedesktop.login1.Manager.Inhibit: answers a pipe's write end; the inhibit lasts until
// every copy of it is closed.
class FakeLogind {
public:
  explicit FakeLogind(const std::string& address);
  ~FakeLogind();
  bool ready() const { return service_.ready(); }
  // Inhibits whose descriptor is still open somewhere.
  int held() const;
  std::vector<std::string> whats() const;

private:
  mutable std::mutex mu_;
  std::vector<int> read_ends_;
  std::vector<std::string> whats_;
  FakeService service_;
};


}  // namespace quillo::testing
