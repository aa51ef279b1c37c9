/*
 * Sends one blocking HTTP request through libcurl, which is opened at run time on first use.
 * perform carries both send and stream: it checks the request, loads the library, configures a
 * fresh easy handle and hands control to libcurl, which calls back while the transfer runs.
 * on_write collects the body or passes pieces to the caller, and on_progress watches for
 * cancellation; both share the Transfer on perform's stack. What on_write notes there decides
 * afterwards whether a write error is a failure or a stop the reader wanted.
 */
#include "net/http.hpp"

#include <curl/curl.h>
#include <dlfcn.h>

#include <algorithm>
#include <cctype>

#include <fmt/format.h>

namespace quillo::net {

namespace {

// libcurl, with the eleven libraries only it brings (TLS, LDAP, SSH and more), is loaded by the
// first request instead of at every start of the program: mapping and binding them took about
// 12 ms of each start.
struct CurlLibrary {
  // The pointers stay null until load_curl_library fills them. Their signatures must match
  // libcurl's C declarations, as the cast in curl_symbol checks nothing.
  CURLcode (*global_init)(long) = nullptr;
  CURL* (*easy_init)() = nullptr;
  void (*easy_cleanup)(CURL*) = nullptr;
  CURLcode (*easy_setopt)(CURL*, CURLoption, ...) = nullptr;
  CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...) = nullptr;
  CURLcode (*easy_perform)(CURL*) = nullptr;
  const char* (*easy_strerror)(CURLcode) = nullptr;
  curl_slist* (*slist_append)(curl_slist*, const char*) = nullptr;
  void (*slist_free_all)(curl_slist*) = nullptr;
};

CurlLibrary loaded_curl_library;

// Fn is deduced from the field passed in, so the address found takes that field's own signature; a
// missing symbol leaves null and gives false.
template <typename Fn>
bool curl_symbol(void* lib, const char* name, Fn& out) {
  out = reinterpret_cast<Fn>(dlsym(lib, name));
  return out != nullptr;
}

/** Loads libcurl once; false when it cannot be loaded. */
bool load_curl_library() {
  // A function-local static is initialised once even when several threads arrive together, so the
  // writes to loaded_curl_library are over before another thread gets true and reads it. A failure
  // is remembered too: later requests get false without a new attempt.
  static const bool loaded = [] {
    // RTLD_LOCAL keeps libcurl's symbols out of the global lookup, so they are fetched from this
    // handle. The handle has to stay open, since the stored pointers lead into the library.
    void* lib = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (!lib) return false;
    CurlLibrary& c = loaded_curl_library;
    // The chain ends at the first missing symbol and the whole library then counts as unavailable,
    // so later code needs no null check on single functions.
    bool ok = curl_symbol(lib, "curl_global_init", c.global_init) && curl_symbol(lib, "curl_easy_init", c.easy_init) &&
              curl_symbol(lib, "curl_easy_cleanup", c.easy_cleanup) && curl_symbol(lib, "curl_easy_setopt", c.easy_setopt) &&
              curl_symbol(lib, "curl_easy_getinfo", c.easy_getinfo) && curl_symbol(lib, "curl_easy_perform", c.easy_perform) &&
              curl_symbol(lib, "curl_easy_strerror", c.easy_strerror) &&
              curl_symbol(lib, "curl_slist_append", c.slist_append) && curl_symbol(lib, "curl_slist_free_all", c.slist_free_all);
    if (!ok) return false;
    c.global_init(CURL_GLOBAL_DEFAULT);
    return true;
  }();
  return loaded;
}

/** The loaded library; only once load_curl_library() said yes. */
const CurlLibrary& curl_lib() { return loaded_curl_library; }

struct EasyDeleter {
  void operator()(CURL* c) const { curl_lib().easy_cleanup(c); }
};
struct ListDeleter {
  void operator()(curl_slist* l) const { curl_lib().slist_free_all(l); }
};

// State of one transfer, handed to the two callbacks as a void pointer. The pointers refer to
// objects of perform's caller, which must last until easy_perform returns.
struct Transfer {
  const Options* options = nullptr;
  const DataFn* on_data = nullptr;  // null: collect everything
  const StartFn* on_start = nullptr;
  bool started = false;
  CURL* curl = nullptr;
  long status = 0;
  bool status_read = false;
  bool stopped = false;  // the reader wanted no more
  bool too_large = false;
  std::string body;

  // Tells whether pieces go to the reader: on_data must be set and the status 2xx. The status is
  // read at the first piece, when the response headers are in, and kept for later pieces. A 404
  // during stream therefore lands in body.
  bool streaming() {
    if (!status_read) {
      curl_lib().easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
      status_read = true;
    }
    return on_data && is_success(status);
  }
};

// libcurl takes a return smaller than the bytes offered as a write error and ends the transfer, so
// returning 0 is the way to stop; the flags tell perform the reason.
size_t on_write(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t n = size * count;
  if (t->stopped) return 0;
  // With a cap of 100 and 60 bytes collected, a piece of 40 still fits and one of 41 is refused
  // before it is appended.
  if (t->options->max_body_bytes && t->body.size() + n > *t->options->max_body_bytes) {
    t->too_large = true;
    return 0;
  }
  if (t->streaming()) {
    if (!t->started) {
      t->started = true;
      // libcurl reports -1 for a length it does not know, and that becomes nullopt for the caller.
      curl_off_t length = -1;
      if (t->on_start) {
        curl_lib().easy_getinfo(t->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        (*t->on_start)(length >= 0 ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(length)) : std::nullopt);
      }
    }
    if (!(*t->on_data)(std::string_view(data, n))) {
      t->stopped = true;
      return 0;  // ends the transfer with a write error, which is no failure here
    }
  } else {
    t->body.append(data, n);
  }
  return n;
}

// libcurl calls this during the transfer, also while no data moves; a nonzero return makes
// easy_perform end with CURLE_ABORTED_BY_CALLBACK, which curl_failure turns into the cancel
// message.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(user);
  return t->options->cancel && t->options->cancel->cancelled() ? 1 : 0;
}

// libcurl's own strerror texts name no host, port or address; the error buffer would.
AppError curl_failure(CURLcode code, const Options& options) {
  if (code == CURLE_ABORTED_BY_CALLBACK && options.cancel && options.cancel->cancelled())
    return AppError::net("request cancelled");
  if (code == CURLE_OPERATION_TIMEDOUT) return AppError::net("the server stopped answering (timed out)");
  return AppError::net(curl_lib().easy_strerror(code));
}

// A null on_data means collecting the whole body. The checks on the request come before the
// library is loaded, so a refused or already cancelled request does not load libcurl.
Result<Response> perform(const Options& options, const Request& request, const DataFn* on_data,
                         const StartFn* on_start = nullptr) {
  if (!allowed_url(request.url)) return AppError::net("only http and https addresses can be requested");
  if (options.https_only && !allowed_https_url(request.url)) return AppError::net("only https addresses can be requested");
  // A CR or LF inside a name or value would end the header line early and turn the rest into
  // further headers; a colon in the name would move the point where the value starts.
  for (const auto& h : request.headers) {
    if (!header_value_ok(h.name) || !header_value_ok(h.value) || h.name.find(':') != std::string::npos)
      return AppError::net(fmt::format("the value of the header {} holds a control character", h.name));
  }
  if (options.cancel && options.cancel->cancelled()) return AppError::net("request cancelled");
  if (!load_curl_library()) return AppError::net("the HTTP library (libcurl) could not be loaded");
  std::unique_ptr<CURL, EasyDeleter> curl(curl_lib().easy_init());
  if (!curl) return AppError::net("could not start a request");
  CURL* c = curl.get();

  std::unique_ptr<curl_slist, ListDeleter> headers;
  for (const auto& h : request.headers) {
    // "Name;" sends a header with an empty value; "Name:" would remove it.
    std::string line = h.value.empty() ? h.name + ";" : h.name + ": " + h.value;
    // slist_append returns the head of the list, or null with the old list untouched. From the
    // second header on, that head is the pointer already held, so it is released before the reset;
    // otherwise reset would free the list it is about to keep.
    curl_slist* next = curl_lib().slist_append(headers.get(), line.c_str());
    if (!next) return AppError::net("could not start a request");
    (void)headers.release();
    headers.reset(next);
  }
  // No "Expect: 100-continue" pause before large bodies.
  if (curl_slist* next = curl_lib().slist_append(headers.get(), "Expect:")) {
    (void)headers.release();
    headers.reset(next);
  }

  Transfer t;
  t.options = &options;
  t.on_data = on_data;
  t.on_start = on_start;
  t.curl = c;

  // libcurl copies string options such as the URL, but not the header list, the POST body or the
  // Transfer. Those must stay alive until easy_perform returns.
  curl_lib().easy_setopt(c, CURLOPT_URL, request.url.c_str());
  const char* protocols = options.https_only ? "https" : "http,https";
  curl_lib().easy_setopt(c, CURLOPT_PROTOCOLS_STR, protocols);
  curl_lib().easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
  if (!options.ca_file.empty()) curl_lib().easy_setopt(c, CURLOPT_CAINFO, options.ca_file.c_str());
  // Stops a body whose announced length is over the cap; on_write counts the collected bytes when
  // no length was announced.
  if (options.max_body_bytes)
    curl_lib().easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(*options.max_body_bytes));
  curl_lib().easy_setopt(c, CURLOPT_FOLLOWLOCATION, options.follow_redirects ? 1L : 0L);
  curl_lib().easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
  curl_lib().easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_lib().easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_lib().easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_lib().easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");
  curl_lib().easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connect_timeout.count()));
  curl_lib().easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, options.low_speed_bytes);
  curl_lib().easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(options.low_speed_time.count()));
  if (options.total_timeout) curl_lib().easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(options.total_timeout->count()));
  curl_lib().easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  curl_lib().easy_setopt(c, CURLOPT_WRITEFUNCTION, on_write);
  curl_lib().easy_setopt(c, CURLOPT_WRITEDATA, &t);
  // Progress callbacks are off by default: without this 0, on_progress would not run and a running
  // transfer could not be cancelled.
  curl_lib().easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_lib().easy_setopt(c, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_lib().easy_setopt(c, CURLOPT_XFERINFODATA, &t);

  if (request.method == "GET") {
    curl_lib().easy_setopt(c, CURLOPT_HTTPGET, 1L);
  } else {
    // POSTFIELDS makes libcurl send a POST, and CUSTOMREQUEST replaces just the method word, so a
    // PUT with a body goes out as PUT with these bytes. A POST sets the fields even when its body
    // is empty, which sends length 0.
    if (request.method != "POST") curl_lib().easy_setopt(c, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    if (request.method == "POST" || !request.body.empty()) {
      curl_lib().easy_setopt(c, CURLOPT_POSTFIELDS, request.body.data());
      // The explicit size lets the body hold zero bytes; without it libcurl would measure the text
      // with strlen.
      curl_lib().easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    }
  }

  CURLcode code = curl_lib().easy_perform(c);
  // Tested before the general failure, because a piece refused in on_write also surfaces as
  // CURLE_WRITE_ERROR.
  if (t.too_large || code == CURLE_FILESIZE_EXCEEDED) return AppError::net("the answer is larger than allowed");
  // A write error after the reader returned false is the wanted end and counts as success; with
  // stopped unset it stays a failure.
  if (code != CURLE_OK && !(code == CURLE_WRITE_ERROR && t.stopped)) return curl_failure(code, options);

  Response r;
  // Asked again rather than taken from t.status, which stays 0 when no body piece arrived, as with
  // a 204.
  curl_lib().easy_getinfo(c, CURLINFO_RESPONSE_CODE, &r.status);
  char* ct = nullptr;
  // The text belongs to the handle, so it is copied before the handle is freed on return. Without
  // a Content-Type header the pointer is null and the field stays empty.
  if (curl_lib().easy_getinfo(c, CURLINFO_CONTENT_TYPE, &ct) == CURLE_OK && ct) r.content_type = ct;
  r.body = std::move(t.body);
  return r;
}

}  // namespace

Result<Response> Client::send(const Request& request) const { return perform(options_, request, nullptr); }

Result<Response> Client::stream(const Request& request, const DataFn& on_data) const {
  return perform(options_, request, &on_data);
}

Result<Response> Client::stream(const Request& request, const DataFn& on_data, const StartFn& on_start) const {
  return perform(options_, request, &on_data, &on_start);
}

bool is_success(long status) { return status >= 200 && status <= 299; }

// The cast matters where char is signed: bytes from 0x80 up, as in UTF-8 text, would be negative
// and count as below 0x20. Tab is refused as well, and an empty value passes.
bool header_value_ok(std::string_view value) {
  return std::none_of(value.begin(), value.end(), [](char ch) {
    auto u = static_cast<unsigned char>(ch);
    return u < 0x20 || u == 0x7f;
  });
}

namespace {
// Only the URL is lowered, so scheme must be given in lower case. The size test keeps url[i] in
// range.
bool starts_ci(std::string_view url, std::string_view scheme) {
  if (url.size() < scheme.size()) return false;
  for (size_t i = 0; i < scheme.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(url[i])) != scheme[i]) return false;
  }
  return true;
}
}  // namespace

bool allowed_url(std::string_view url) { return starts_ci(url, "http://") || starts_ci(url, "https://"); }

bool allowed_https_url(std::string_view url) { return starts_ci(url, "https://"); }

std::string status_text(long status) {
  // Stays null for a code outside the list, so 306 gives "306 <unknown status code>".
  const char* phrase = nullptr;
  switch (status) {
    case 100: phrase = "Continue"; break;
    case 101: phrase = "Switching Protocols"; break;
    case 102: phrase = "Processing"; break;
    case 200: phrase = "OK"; break;
    case 201: phrase = "Created"; break;
    case 202: phrase = "Accepted"; break;
    case 203: phrase = "Non Authoritative Information"; break;
    case 204: phrase = "No Content"; break;
    case 205: phrase = "Reset Content"; break;
    case 206: phrase = "Partial Content"; break;
    case 207: phrase = "Multi-Status"; break;
    case 208: phrase = "Already Reported"; break;
    case 226: phrase = "IM Used"; break;
    case 300: phrase = "Multiple Choices"; break;
    case 301: phrase = "Moved Permanently"; break;
    case 302: phrase = "Found"; break;
    case 303: phrase = "See Other"; break;
    case 304: phrase = "Not Modified"; break;
    case 305: phrase = "Use Proxy"; break;
    case 307: phrase = "Temporary Redirect"; break;
    case 308: phrase = "Permanent Redirect"; break;
    case 400: phrase = "Bad Request"; break;
    case 401: phrase = "Unauthorized"; break;
    case 402: phrase = "Payment Required"; break;
    case 403: phrase = "Forbidden"; break;
    case 404: phrase = "Not Found"; break;
    case 405: phrase = "Method Not Allowed"; break;
    case 406: phrase = "Not Acceptable"; break;
    case 407: phrase = "Proxy Authentication Required"; break;
    case 408: phrase = "Request Timeout"; break;
    case 409: phrase = "Conflict"; break;
    case 410: phrase = "Gone"; break;
    case 411: phrase = "Length Required"; break;
    case 412: phrase = "Precondition Failed"; break;
    case 413: phrase = "Payload Too Large"; break;
    case 414: phrase = "URI Too Long"; break;
    case 415: phrase = "Unsupported Media Type"; break;
    case 416: phrase = "Range Not Satisfiable"; break;
    case 417: phrase = "Expectation Failed"; break;
    case 418: phrase = "I'm a teapot"; break;
    case 421: phrase = "Misdirected Request"; break;
    case 422: phrase = "Unprocessable Entity"; break;
    case 423: phrase = "Locked"; break;
    case 424: phrase = "Failed Dependency"; break;
    case 426: phrase = "Upgrade Required"; break;
    case 428: phrase = "Precondition Required"; break;
    case 429: phrase = "Too Many Requests"; break;
    case 431: phrase = "Request Header Fields Too Large"; break;
    case 451: phrase = "Unavailable For Legal Reasons"; break;
    case 500: phrase = "Internal Server Error"; break;
    case 501: phrase = "Not Implemented"; break;
    case 502: phrase = "Bad Gateway"; break;
    case 503: phrase = "Service Unavailable"; break;
    case 504: phrase = "Gateway Timeout"; break;
    case 505: phrase = "HTTP Version Not Supported"; break;
    case 506: phrase = "Variant Also Negotiates"; break;
    case 507: phrase = "Insufficient Storage"; break;
    case 508: phrase = "Loop Detected"; break;
    case 510: phrase = "Not Extended"; break;
    case 511: phrase = "Network Authentication Required"; break;
    default: break;
  }
  return fmt::format("{} {}", status, phrase ? phrase : "<unknown status code>");
}

}  // namespace quillo::net
