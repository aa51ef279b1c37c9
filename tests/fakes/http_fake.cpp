/*
 * Runs a cpp-httplib server on its own thread, logs each POST or GET and then hands it to the
 * handler registered for its path. Static helpers shape the replies a handler may give: plain
 * JSON, an event stream, a body cut short or a stall. The log and the handler table share one
 * mutex, so a test can add handlers and read requests while the server runs.
 */
#include "fakes/http_fake.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace quillo::testing {

// httplib::Headers compares names without regard to case, so "authorization" finds
// "Authorization".
std::string RecordedRequest::header(const std::string& name) const {
  auto it = headers.find(name);
  return it == headers.end() ? std::string() : it->second;
}

bool RecordedRequest::has_header(const std::string& name) const { return headers.find(name) != headers.end(); }

FakeHttpServer::FakeHttpServer() {
  auto handle = [this](const httplib::Request& req, httplib::Response& res) {
    // Holding a shared pointer lets the handler run after the lock is released, so a stalled
    // handler does not block other requests or requests().
    std::shared_ptr<Handler> handler;
    {
      std::lock_guard lock(mu_);
      std::string target = req.target.empty() ? req.path : req.target;
      requests_.push_back({req.method, target, req.headers, req.body});
      // The loop does not stop at a match, so the handler registered last for a path wins.
      for (const auto& [path, h] : handlers_)
        if (path == req.path) handler = h;
    }
    if (handler) (*handler)(req, res);
    else json(res, 404, R"({"error":"no such path"})");
  };
  server_.Post(".*", handle);
  server_.Get(".*", handle);
  // Binding before the thread starts means url() has the real port as soon as the constructor
  // returns.
  port_ = server_.bind_to_any_port("127.0.0.1");
  thread_ = std::thread([this] { server_.listen_after_bind(); });
  // Waits at most 500 × 2 ms, about a second, for the accept loop to come up.
  for (int i = 0; i < 500 && !server_.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

FakeHttpServer::~FakeHttpServer() {
  // stop() makes listen_after_bind() return; without it the join would block.
  server_.stop();
  if (thread_.joinable()) thread_.join();
}

std::string FakeHttpServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void FakeHttpServer::on(const std::string& path, Handler handler) {
  std::lock_guard lock(mu_);
  handlers_.emplace_back(path, std::make_shared<Handler>(std::move(handler)));
}

std::vector<RecordedRequest> FakeHttpServer::requests() const {
  std::lock_guard lock(mu_);
  return requests_;
}

RecordedRequest FakeHttpServer::last() const {
  std::lock_guard lock(mu_);
  return requests_.empty() ? RecordedRequest{} : requests_.back();
}

void FakeHttpServer::json(httplib::Response& res, int status, const std::string& body) {
  res.status = status;
  res.set_content(body, "application/json");
}

void FakeHttpServer::sse(httplib::Response& res, std::vector<std::string> pieces) {
  res.status = 200;
  auto shared = std::make_shared<std::vector<std::string>>(std::move(pieces));
  // The provider is called again for each chunk, so the position has to outlive a call. Two pieces
  // take three calls, the third ending the stream.
  auto next = std::make_shared<std::size_t>(0);
  res.set_chunked_content_provider("text/event-stream", [shared, next](size_t, httplib::DataSink& sink) {
    if (*next < shared->size()) {
      const std::string& piece = (*shared)[(*next)++];
      sink.write(piece.data(), piece.size());
    } else {
      sink.done();
    }
    return true;
  });
}

void FakeHttpServer::cut(httplib::Response& res, std::string body, std::size_t declared_length) {
  res.status = 200;
  auto shared = std::make_shared<std::string>(std::move(body));
  res.set_content_provider(declared_length, "text/event-stream",
                           [shared](size_t offset, size_t, httplib::DataSink& sink) {
                             // The offset counts bytes already sent. With a 10-byte body declared
                             // as 50, the first call writes 10 bytes and the second, at offset 10,
                             // gives up.
                             if (offset < shared->size()) {
                               sink.write(shared->data() + offset, shared->size() - offset);
                               return true;
                             }
                             return false;  // drops the connection short of the declared length
                           });
}

void FakeHttpServer::stall(httplib::Response& res, std::shared_ptr<std::atomic<bool>> stop) {
  res.status = 200;
  res.set_chunked_content_provider("application/json", [stop](size_t, httplib::DataSink& sink) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!stop->load() && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    sink.done();
    return true;
  });
}

int refused_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel pick a free port, which getsockname then reads back.
  addr.sin_port = 0;
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  int port = ntohs(addr.sin_port);
  ::close(fd);
  return port;
}

}  // namespace quillo::testing
