#pragma once
// The HTTP client over libcurl: one blocking request per call, whole answers or streamed bodies.
// Every call blocks its thread: run it on the blocking pool (or inside a blocking command), never
// on the main thread.
//
//   net::Client http;                                   // default limits
//   auto r = http.send({.method = "POST", .url = u, .headers = {{"Content-Type", "application/json"}}, .body = b});
//   if (!r) return r.error();                           // AppError Net, no address in its text
//   if (!net::is_success(r->status)) ...
//
// Safe by default: http and https only, TLS verified, no redirects unless asked for, header
// values with control characters refused, a connect time-out and a low-speed abort on every
// request, cancellation through a shared token. Failure texts never hold the address or headers.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/error.hpp"

namespace quillo::net {

// Cancels the requests that carry it, from any thread; a running transfer stops within about a
// second and fails with "request cancelled".
class CancelToken {
public:
  void cancel() { cancelled_.store(true); }
  bool cancelled() const { return cancelled_.load(); }

private:
  std::atomic<bool> cancelled_{false};
};

struct Options {
  std::chrono::milliseconds connect_timeout{15000};
  // Abort when fewer than `low_speed_bytes` per second arrive for `low_speed_time` (waiting for
  // the first byte counts), so a stalled server never holds a request forever.
  std::chrono::seconds low_speed_time{120};
  long low_speed_bytes = 1;
  // A limit on the whole request; none by default (a model may stream for minutes).
  std::optional<std::chrono::milliseconds> total_timeout;
  // Only for requests that carry no credential; at most 5 hops, http/https only.
  bool follow_redirects = false;
  // Refuse plain http, also on a redirect.
  bool https_only = false;
  // A PEM file of certificate authorities to trust instead of the system's (tests' own CA).
  std::string ca_file;
  std::shared_ptr<CancelToken> cancel;
  // Downloads: a cap on the body.
  std::optional<std::size_t> max_body_bytes;
};

struct Header {
  std::string name;
  std::string value;
};

struct Request {
  std::string method = "GET";
  std::string url;
  std::vector<Header> headers;
  std::string body;
};

struct Response {
  long status = 0;
  std::string body;  // the whole body, or (stream) the body of a non-2xx answer
  std::string content_type;
};

// Called with each piece of a 2xx body as it arrives; pieces split anywhere, even inside a
// UTF-8 character. Returning false stops reading: the call then ends successfully.
using DataFn = std::function<bool(std::string_view bytes)>;
// Called once before the first piece of a 2xx body, with the length the server announced.
using StartFn = std::function<void(std::optional<std::uint64_t> content_length)>;

class Client {
public:
  explicit Client(Options options = {}) : options_(std::move(options)) {}

  // The whole answer. Fails (Net) only when no answer arrived or its body broke off; any status
  // is a successful send.
  Result<Response> send(const Request& request) const;
  // The body of a 2xx answer goes to `on_data` piece by piece (Response.body stays empty); the
  // body of any other status is collected into Response.body. A cut stream fails (Net) after the
  // pieces already delivered.
  Result<Response> stream(const Request& request, const DataFn& on_data) const;
  Result<Response> stream(const Request& request, const DataFn& on_data, const StartFn& on_start) const;

  const Options& options() const { return options_; }

private:
  Options options_;
};

bool is_success(long status);
// "404 Not Found"; "599 <unknown status code>" for a code without a standard phrase.
std::string status_text(long status);
// True when the value holds no control character (C0 or DEL); libcurl would send them as they are.
bool header_value_ok(std::string_view value);
// "http" or "https" scheme (any case) followed by "://".
bool allowed_url(std::string_view url);
// "https://" (any case).
bool allowed_https_url(std::string_view url);

}  // namespace quillo::net
