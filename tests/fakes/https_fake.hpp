#pragma once
// A loopback HTTPS server for tests (cpp-httplib with the self-signed certificate in
// tests/data/tls), answering GET requests through handlers the test sets. Clients trust it
// through ca_file().
#include <httplib.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quillo::testing {

class FakeHttpsServer {
public:
  using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

  FakeHttpsServer();
  ~FakeHttpsServer();
  FakeHttpsServer(const FakeHttpsServer&) = delete;
  FakeHttpsServer& operator=(const FakeHttpsServer&) = delete;

  // "https://127.0.0.1:<port>" followed by `path`.
  std::string url(const std::string& path = "") const;
  static std::string ca_file();

  // Answers GET for exactly `path`; unknown paths get 404.
  void on(const std::string& path, Handler handler);
  // Answers GET for `path` with `body` (a plain file).
  void file(const std::string& path, std::string body);
  int hits() const { return hits_.load(); }

private:
  std::unique_ptr<httplib::SSLServer> server_;
  std::thread thread_;
  int port_ = 0;
  std::atomic<int> hits_{0};
  std::mutex mu_;
  std::vector<std::pair<std::string, std::shared_ptr<Handler>>> handlers_;
};

}  // namespace quillo::testing
