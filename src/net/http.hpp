#pragma once
// A small blocking HTTP client over libcurl for one request at a time: http and https only, with
// time-outs and a size limit chosen by the caller. Call it from the blocking pool, never from a
// command worker or the main thread.
#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "model/error.hpp"

namespace quillo::net {

struct HttpOptions {
  std::chrono::milliseconds connect_timeout{10'000};
  // The whole exchange; zero for no limit.
  std::chrono::milliseconds total_timeout{0};
  // Give up when fewer than one byte arrives per second for this long; zero for never.
  std::chrono::seconds stall_timeout{0};
  // Stop reading after this many bytes and answer what arrived; zero for no limit.
  std::size_t keep_bytes = 0;
  // Redirects to follow (http and https only); zero follows none.
  long max_redirects = 0;
};

struct HttpResponse {
  long status = 0;
  std::string body;
  std::string content_type;  // as the server sent it, empty when it sent none
};

// A failure to send or to receive is Net with the client's own description of it.
Result<HttpResponse> http_get(const std::string& url, const HttpOptions& options);
Result<HttpResponse> http_post(const std::string& url, const std::vector<std::string>& headers,
                               const std::string& body, const HttpOptions& options);

// "404 Not Found": the code and its standard reason phrase (the code alone when it has none).
std::string http_status_text(long status);

}  // namespace quillo::net
