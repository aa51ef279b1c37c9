// The page origin quillo://localhost/ (the embedded assets) and quillo-asset://localhost/ (files
// below the attachments folder).
#include <gio/gunixinputstream.h>
#include <libsoup/soup.h>

#include <utility>

#include "config/file_scope.hpp"
#include "log/guard.hpp"
#include "log/log.hpp"
#include "shell/shell.hpp"

namespace quillo::shell {

namespace {

// Answers the page's requests for two custom URI schemes: one serves embedded assets from memory,
// the other streams files from the attachments folder. Each request enters through the exception
// guard and goes to its handler, which checks the host, finds the content, then finishes the
// request with a stream and headers. Refusals finish it here with a "not found" error instead.
// Both handlers read the same Shell, handed to WebKit as a bare pointer at registration.
void fail(WebKitURISchemeRequest* request, const char* message) {
  g_autoptr(GError) err = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, message);
  webkit_uri_scheme_request_finish_error(request, err);
}

// The prefix alone would also match a longer host such as "localhostx", so the next character must
// be a slash, "?" or "#", or the address must end there. A port is refused too, and a null address
// fails as an empty string.
bool from_localhost(WebKitURISchemeRequest* request, const char* scheme) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  std::string prefix = std::string(scheme) + "://localhost";
  std::string_view u = uri ? uri : "";
  return u.starts_with(prefix) && (u.size() == prefix.size() || std::string_view("/?#").find(u[prefix.size()]) != std::string_view::npos);
}

// The page's role from its address's query, as the page itself reads it.
bool is_main_window_page(WebKitURISchemeRequest* request) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  g_autoptr(GUri) parsed = uri ? g_uri_parse(uri, G_URI_FLAGS_ENCODED, nullptr) : nullptr;
  const char* query = parsed ? g_uri_get_query(parsed) : nullptr;
  return is_main_window_query(query ? query : "");
}

void serve_app_asset(WebKitURISchemeRequest* request, gpointer data) {
  auto& shell = *static_cast<Shell*>(data);
  if (!from_localhost(request, kAppScheme)) return fail(request, "unknown host");
  const char* path = webkit_uri_scheme_request_get_path(request);
  auto log = [](bool is_error, const std::string& m) {
    if (is_error)
      log::error(kLogTarget, m);
    else
      log::debug(kLogTarget, m);
  };
  // Static, so the start log gets one line per process, however many assets follow.
  static bool first = true;
  if (std::exchange(first, false)) log::debug(kStartTarget, "start: the first page request", {{"path", path ? path : ""}});
  auto served = serve_asset(shell.context.assets, path ? path : "", log);
  if (!served) return fail(request, "asset not found");

  auto size = static_cast<gint64>(served->body.size());
  // g_bytes_new copies the body, and the stream holds its own reference to the bytes, so the
  // response can be read after `served` is gone.
  g_autoptr(GBytes) bytes = g_bytes_new(served->body.data(), served->body.size());
  g_autoptr(GInputStream) stream = g_memory_input_stream_new_from_bytes(bytes);
  g_autoptr(WebKitURISchemeResponse) response = webkit_uri_scheme_response_new(stream, size);
  webkit_uri_scheme_response_set_content_type(response, served->content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Security-Policy",
                              shell.context.config.security.content_security_policy.c_str());
  soup_message_headers_append(headers, "Content-Type", served->content_type.c_str());
  // Tests the key the lookup returned, not the path requested. Other windows' pages get no preload
  // links.
  if (served->key == "/index.html" && is_main_window_page(request)) {
    // Read once: the table is the binary's own.
    static const std::string links = main_preload_links(shell.context.assets);
    if (!links.empty()) soup_message_headers_append(headers, "Link", links.c_str());
  }
  // The response takes ownership of the headers, so they are not freed here.
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
}

void serve_attachment(WebKitURISchemeRequest* request, gpointer data) {
  auto& shell = *static_cast<Shell*>(data);
  if (!from_localhost(request, kFileScheme)) return fail(request, "unknown host");
  const char* raw = webkit_uri_scheme_request_get_path(request);
  // The page encodes the whole absolute path as one segment: "/%2Fhome%2F...".
  std::string_view encoded = raw ? raw : "";
  // Drops just the separator slash: "/%2Fhome%2Fa.txt" becomes "%2Fhome%2Fa.txt", which decodes to
  // "/home/a.txt".
  if (encoded.starts_with('/')) encoded.remove_prefix(1);
  g_autofree char* decoded = g_uri_unescape_string(std::string(encoded).c_str(), nullptr);
  // Null means a malformed escape or an encoded NUL byte.
  if (!decoded) return fail(request, "bad path");
  const std::string wanted = decoded;

  // What is served is the descriptor that was checked, never the path opened a second time.
  auto file = open_scoped_file(shell.attachments_dir, wanted);
  // The reason goes to the log only; the page gets a general message.
  if (!file.ok()) {
    log::warn(kLogTarget, "file request refused", {{"path", wanted}, {"reason", file.error().to_string()}});
    return fail(request, "file not available");
  }
  const std::string path = file->path().string();
  const auto size = static_cast<gint64>(file->size());
  // Path and size are read before release() gives the descriptor up; TRUE makes the stream close
  // it.
  g_autoptr(GInputStream) stream = g_unix_input_stream_new(file->release(), TRUE);

  gboolean uncertain = FALSE;
  // Guessed from the file name alone, as no content is passed in.
  g_autofree gchar* type = g_content_type_guess(path.c_str(), nullptr, 0, &uncertain);
  g_autofree gchar* mime = type ? g_content_type_get_mime_type(type) : nullptr;
  g_autoptr(WebKitURISchemeResponse) response = webkit_uri_scheme_response_new(stream, size);
  const char* content_type = mime ? mime : "application/octet-stream";
  webkit_uri_scheme_response_set_content_type(response, content_type);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", content_type);
  // Attachments have another origin than the page, so its scripts can read them only with this
  // header.
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", kAppOrigin);
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
}

// WebKit calls the scheme handlers; an exception must not unwind into it, and the request is
// answered all the same.
template <void (*Serve)(WebKitURISchemeRequest*, gpointer)>
void guarded(WebKitURISchemeRequest* request, gpointer data) {
  // A handler's own refusal returns normally, so this answer is for exceptions.
  if (!log::guard_boundary("scheme request", [&] { Serve(request, data); })) fail(request, "internal error");
}

}  // namespace

// Needs web_context already set. There is no destroy callback, so `shell` must outlive the
// context's use of these handlers.
void register_schemes(Shell& shell) {
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(shell.web_context);
  for (const char* scheme : {kAppScheme, kFileScheme}) {
    // Without "secure" WebKit hides the clipboard and Notification APIs from the page.
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
    // Lets pages make cross-origin requests to these schemes, which the attachments' allow-origin
    // header then answers.
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
  }
  webkit_web_context_register_uri_scheme(shell.web_context, kAppScheme, guarded<serve_app_asset>, &shell, nullptr);
  webkit_web_context_register_uri_scheme(shell.web_context, kFileScheme, guarded<serve_attachment>, &shell, nullptr);
}

}  // namespace quillo::shell
