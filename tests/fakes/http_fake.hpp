#pragma once
// A loopback HTTP server for tests (cpp-httplib on 127.0.0.1, a free port), recording every
// request's method, target, headers and body, and answering through handlers the test sets.
//
//   FakeHttpServer server;
//   server.on("/v1/chat/completions", [](const httplib::Request&, httplib::Response& res) {
//     FakeHttpServer::sse(res, {"data: {...}\n\n", "data: [DONE]\n\n"});
//   });
//   ... point the code at server.url("/v1") ...
//   EXPECT_EQ(server.last().header("Authorization"), "Bearer k");
#include <httplib.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quillo::testing {

struct RecordedRequest {
  std::string method;
  std::string target;  // path and query, as sent
  httplib::Headers headers;
  std::string body;

  std::string header(const std::string& name) const;  // empty when absent
  bool has_header(const std::string& name) const;
};

class FakeHttpServer {
public:
  using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

  FakeHttpServer();
  ~FakeHttpServer();
  FakeHttpServer(const FakeHttpServer&) = delete;
  FakeHttpServer& operator=(const FakeHttpServer&) = delete;

  int port() const { return port_; }
  // "http://127.0.0.1:<port>" followed by `path`.
  std::string url(const std::string& path = "") const;

  // Answers POST and GET requests for exactly `path`; unknown paths get 404. The handler is one
  // object for all requests, so it may keep state between the requests of a test.
  void on(const std::string& path, Handler handler);

  std::vector<RecordedRequest> requests() const;
  RecordedRequest last() const;  // the latest request; empty when none arrived

  // Answers with `status` and the JSON text `body`.
  static void json(httplib::Response& res, int status, const std::string& body);
  // Streams `pieces` as server-sent events, each piece written as its own network chunk.
  static void sse(httplib::Response& res, std::vector<std::string> pieces);
  // Declares `declared_length` bytes, writes `body` and then drops the connection.
  static void cut(httplib::Response& res, std::string body, std::size_t declared_length);
  // Sends the status line, then nothing until `stop` is set (or 30 s pass).
  static void stall(httplib::Response& res, std::shared_ptr<std::atomic<bool>> stop);

private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  mutable std::mutex mu_;
  std::vector<RecordedRequest> requests_;
  std::vector<std::pair<std::string, std::shared_ptr<Handler>>> handlers_;
};

// A loopback port on which nothing listens (bound once, then closed).
int refused_port();

}  // namespace quillo::testing
