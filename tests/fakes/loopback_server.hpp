#pragma once
// A cpp-httplib server on 127.0.0.1 with a free port, for faking outside services. Routes are set
// on `server` before start(). A handler can hold its reply with wait_for_release(), which the
// destructor ends, so a stalled exchange never outlives its test.
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace quillo::testing {

class LoopbackServer {
public:
  LoopbackServer() = default;
  LoopbackServer(const LoopbackServer&) = delete;
  ~LoopbackServer() {
    release();
    server.stop();
    if (thread_.joinable()) thread_.join();
  }

  void start() {
    port_ = server.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  int port() const { return port_; }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }

  // Blocks a handler until release() or `limit`, whichever comes first.
  void wait_for_release(std::chrono::seconds limit = std::chrono::seconds(30)) {
    std::unique_lock lock(mu_);
    cv_.wait_for(lock, limit, [this] { return released_; });
  }
  void release() {
    std::lock_guard lock(mu_);
    released_ = true;
    cv_.notify_all();
  }

  httplib::Server server;
  std::atomic<int> requests{0};

private:
  int port_ = 0;
  std::thread thread_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool released_ = false;
};

// A port on 127.0.0.1 where nothing listens (bound once, then closed).
int closed_port();

}  // namespace quillo::testing
