/*
 * Serves GET requests over TLS on a loopback port, from a background thread, with a certificate
 * and key taken from the test data directory. Handlers are looked up by exact path under a mutex
 * and run after it is released.
 */
#include "fakes/https_fake.hpp"

#include <chrono>

namespace quillo::testing {

namespace {
std::string tls_file(const char* name) { return std::string(QUILLO_TEST_DATA) + "/tls/" + name; }
}  // namespace

FakeHttpsServer::FakeHttpsServer()
    : server_(std::make_unique<httplib::SSLServer>(tls_file("cert.pem").c_str(), tls_file("key.pem").c_str())) {
  server_->Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
    // Counted before the lookup, so requests that end in 404 are hits too.
    hits_.fetch_add(1);
    std::shared_ptr<Handler> handler;
    {
      std::lock_guard lock(mu_);
      // A later registration for the same path overrides an earlier one.
      for (const auto& [path, h] : handlers_)
        if (path == req.path) handler = h;
    }
    if (handler) {
      (*handler)(req, res);
    } else {
      res.status = 404;
      res.set_content("no such file", "text/plain");
    }
  });
  port_ = server_->bind_to_any_port("127.0.0.1");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  for (int i = 0; i < 500 && !server_->is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

FakeHttpsServer::~FakeHttpsServer() {
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

std::string FakeHttpsServer::url(const std::string& path) const {
  return "https://127.0.0.1:" + std::to_string(port_) + path;
}

// The certificate is self-signed, so the file the server presents is also the authority a client
// must trust.
std::string FakeHttpsServer::ca_file() { return tls_file("cert.pem"); }

void FakeHttpsServer::on(const std::string& path, Handler handler) {
  std::lock_guard lock(mu_);
  handlers_.emplace_back(path, std::make_shared<Handler>(std::move(handler)));
}

void FakeHttpsServer::file(const std::string& path, std::string body) {
  on(path, [body = std::move(body)](const httplib::Request&, httplib::Response& res) {
    res.status = 200;
    res.set_content(body, "application/octet-stream");
  });
}

}  // namespace quillo::testing
