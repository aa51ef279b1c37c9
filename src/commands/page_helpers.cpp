/*
 * Serves three calls of the page: the title of a web page, a remote image as a data URL, and
 * saving text to a new file in the download folder. Both fetches check the address first, then
 * stream the response and stop it once a size bound is reached; their bounds come from options in
 * the app state, or defaults. The fetched start of a page goes through html_title, which decodes
 * it into Markdown link text. Saving settles the folder, then tries numbered names until one is
 * free.
 */
#include "commands/page_helpers.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include <glib.h>

#include "commands/new_file.hpp"
#include "ipc/args_reader.hpp"
#include "ipc/table.hpp"
#include "model/base64.hpp"
#include "model/utf8.hpp"

namespace quillo {

namespace fs = std::filesystem;

namespace {

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The white space of HTML, spelled out so that the locale has no say, as it would with isspace.
bool html_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Position of `word` (lower case) in `s` from `from`, in any letter case.
std::size_t find_ci(std::string_view s, std::string_view word, std::size_t from) {
  // The bound is written as a sum because a subtraction would wrap when `s` is shorter than
  // `word`.
  for (std::size_t i = from; i + word.size() <= s.size(); ++i) {
    std::size_t k = 0;
    while (k < word.size() && ascii_lower(s[i + k]) == word[k]) ++k;
    if (k == word.size()) return i;
  }
  return std::string_view::npos;
}

void append_code_point(std::string& out, std::uint32_t cp) {
  // Zero, surrogates and values beyond Unicode's range become the replacement character, which
  // keeps the output valid UTF-8.
  if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  char buf[8];
  // g_unichar_to_utf8 writes up to 6 bytes without a terminator, so the returned length is needed.
  out.append(buf, static_cast<std::size_t>(g_unichar_to_utf8(cp, buf)));
}

std::string as_utf8(std::string_view bytes) {
  // One invalid byte makes the whole text Latin-1, not just that byte: 0xE9 then becomes U+00E9,
  // two bytes in UTF-8.
  if (g_utf8_validate(bytes.data(), static_cast<gssize>(bytes.size()), nullptr)) return std::string(bytes);
  std::string out;
  for (unsigned char c : bytes) append_code_point(out, c);  // Latin-1: byte = code point
  return out;
}

// Decodes one entity starting at the "&" at `i`; on success appends it and moves `i` past it.
bool decode_entity(std::string_view s, std::size_t& i, std::string& out) {
  std::size_t semi = s.find(';', i + 1);
  // At most 11 characters may stand between "&" and ";", so a stray "&" does not reach for a
  // distant semicolon. On failure `i` and `out` are untouched, and the caller copies the "&" as it
  // is.
  if (semi == std::string_view::npos || semi - i > 12) return false;
  std::string_view name = s.substr(i + 1, semi - i - 1);
  if (name.size() >= 2 && name[0] == '#') {
    bool hex = name[1] == 'x' || name[1] == 'X';
    std::string_view digits = name.substr(hex ? 2 : 1);
    if (digits.empty()) return false;
    std::uint32_t cp = 0;
    for (char c : digits) {
      int d = (c >= '0' && c <= '9') ? c - '0'
              : hex && (c >= 'a' && c <= 'f') ? c - 'a' + 10
              : hex && (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                               : -1;
      if (d < 0) return false;
      cp = cp * (hex ? 16 : 10) + static_cast<std::uint32_t>(d);
      // Held just above the valid range, so a long run of digits cannot overflow;
      // append_code_point then writes the replacement character. As an ordinary case, "&#x41;"
      // gives 4, then 4 * 16 + 1 = 65, the letter A.
      if (cp > 0x10FFFF) cp = 0x110000;
    }
    append_code_point(out, cp);
  } else {
    static const std::pair<std::string_view, std::uint32_t> kNamed[] = {
        {"amp", '&'},      {"lt", '<'},       {"gt", '>'},       {"quot", '"'},     {"apos", '\''},
        {"nbsp", 0xA0},    {"ndash", 0x2013}, {"mdash", 0x2014}, {"hellip", 0x2026}, {"lsquo", 0x2018},
        {"rsquo", 0x2019}, {"ldquo", 0x201C}, {"rdquo", 0x201D}, {"laquo", 0xAB},   {"raquo", 0xBB},
        {"middot", 0xB7},  {"bull", 0x2022},  {"copy", 0xA9},    {"reg", 0xAE},     {"trade", 0x2122}};
    // Names match exactly, letter case included; an unknown one stays in the text undecoded.
    auto hit = std::find_if(std::begin(kNamed), std::end(kNamed), [&](const auto& e) { return e.first == name; });
    if (hit == std::end(kNamed)) return false;
    append_code_point(out, hit->second);
  }
  i = semi + 1;
  return true;
}

}  // namespace

bool plain_file_name(std::string_view name) {
  // The explicit length 3 brings the zero byte into the refused set; taken as a plain C string,
  // the literal would end before it.
  return !name.empty() && name != "." && name != ".." && name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

std::string numbered_name(std::string_view name, int n) {
  if (n == 0) return std::string(name);
  // The number goes before the last dot: "notes.tar.gz" with 2 becomes "notes.tar (2).gz". A
  // leading dot starts no extension, so ".profile" becomes ".profile (2)".
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::string(name) + " (" + std::to_string(n) + ")";
  return std::string(name.substr(0, dot)) + " (" + std::to_string(n) + ")" + std::string(name.substr(dot));
}

std::string home_folder() {
  // An empty HOME counts as unset. When the user database has no folder either, the empty result
  // makes user_download_dir return an empty path.
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return {};
}

std::optional<std::string> html_title(std::string_view html) {
  std::size_t open = 0;
  for (;;) {
    open = find_ci(html, "<title", open);
    if (open == std::string_view::npos) return std::nullopt;
    // The character after the name decides whether this is really a title tag. At the end of the
    // text it is zero, which does not count.
    char after = open + 6 < html.size() ? html[open + 6] : '\0';
    if (after == '>' || after == '/' || html_space(after)) break;
    open += 6;  // "<titles>" or the like
  }
  std::size_t start = html.find('>', open);
  if (start == std::string_view::npos) return std::nullopt;
  ++start;
  std::size_t end = find_ci(html, "</title", start);
  // A title without its closing tag gives none, as happens when the fetched part ends inside it.
  if (end == std::string_view::npos) return std::nullopt;
  // Only the title is converted, so bytes elsewhere in the page do not affect how its encoding is
  // judged.
  std::string raw = as_utf8(html.substr(start, end - start));

  std::string text;
  // Remembers white space until another character follows. Runs thus shrink to one space and none
  // is written at either end: "  A \n B " becomes "A B".
  bool space = false;
  for (std::size_t i = 0; i < raw.size();) {
    char c = raw[i];
    if (html_space(c)) {
      space = !text.empty();
      ++i;
      continue;
    }
    if (space) text.push_back(' ');
    space = false;
    // On success the entity's character is already written and `i` stands past it; otherwise the
    // "&" is copied below like other text.
    if (c == '&' && decode_entity(raw, i, text)) continue;
    // A Markdown link text ends at an unescaped "]".
    if (c == '[' || c == ']' || c == '\\') text.push_back('\\');
    text.push_back(c);
    ++i;
  }
  if (text.empty()) return std::nullopt;
  return text;
}

fs::path user_download_dir(const char* home, const char* config_home) {
  if (!home || !*home) return {};
  fs::path config = config_home && *config_home ? fs::path(config_home) : fs::path(home) / ".config";
  // A missing file simply yields no lines, which leads to the fallback at the end.
  std::ifstream dirs(config / "user-dirs.dirs");
  std::string line;
  while (std::getline(dirs, line)) {
    constexpr std::string_view key = "XDG_DOWNLOAD_DIR=\"";
    std::string_view v(line);
    while (!v.empty() && html_space(v.front())) v.remove_prefix(1);
    if (!v.starts_with(key)) continue;
    v.remove_prefix(key.size());
    std::size_t close = v.rfind('"');
    if (close == std::string_view::npos) continue;
    v = v.substr(0, close);
    // "$HOME" is the one variable understood, alone or as a prefix: with home /home/u,
    // "$HOME/Files" gives /home/u/Files. Other values that are not absolute paths are passed over
    // and the reading goes on.
    if (v == "$HOME" || v == "$HOME/") return home;
    if (v.starts_with("$HOME/")) return fs::path(home) / std::string(v.substr(6));
    if (v.starts_with('/')) return fs::path(std::string(v));
  }
  return fs::path(home) / "Downloads";
}

struct UrlArgs {
  std::string url;
};
QUILLO_DESCRIBE_CALL(UrlArgs, QUILLO_ARG(UrlArgs, url, "url"));
struct SaveDownloadArgs {
  std::string filename;
  std::string content;
};
QUILLO_DESCRIBE_CALL(SaveDownloadArgs, QUILLO_ARG(SaveDownloadArgs, filename, "filename"),
                     QUILLO_ARG(SaveDownloadArgs, content, "content"));

Result<Json> fetch_page_title(CallContext& ctx, const Json& args) {
  auto url = read_call_args<UrlArgs>(ctx, args).url;
  if (!net::allowed_url(url)) return AppError::bad_input("only http and https addresses are fetched");
  auto options = ctx.app.state<PageFetchOptions>();
  // The conditional makes a temporary, either a copy of the registered options or the defaults;
  // binding it to a const reference keeps it alive until the function returns.
  const PageFetchOptions& o = options ? *options : PageFetchOptions{};
  std::string html;
  net::Request request{.method = "GET", .url = url, .headers = {}, .body = {}};
  auto page = QTRY(net::Client(o.http).stream(request, [&](std::string_view bytes) {
    // The title stands near the top: what lies beyond the first part is never read.
    html.append(bytes.substr(0, o.keep_bytes - html.size()));
    // Returning false ends the transfer. The append above cuts each piece to the room left, so the
    // size never passes keep_bytes and the subtraction cannot wrap.
    return html.size() < o.keep_bytes;
  }));
  // An error status or a type that is neither HTML nor XML answers null, while a failed connection
  // is an error. A missing type is let through to html_title.
  if (!net::is_success(page.status)) return Json();
  std::string type;
  for (char c : page.content_type) type.push_back(ascii_lower(c));
  if (!type.empty() && type.find("html") == std::string::npos && type.find("xml") == std::string::npos) return Json();
  auto title = html_title(html);
  return title ? Json(*title) : Json();
}

Result<Json> fetch_remote_image(CallContext& ctx, const Json& args) {
  auto url = read_call_args<UrlArgs>(ctx, args).url;
  if (!net::allowed_url(url)) return AppError::bad_input("only http and https addresses are fetched");
  auto options = ctx.app.state<RemoteImageOptions>();
  const RemoteImageOptions& o = options ? *options : RemoteImageOptions{};
  std::string body;
  bool too_big = false;
  net::Request request{.method = "GET", .url = url, .headers = {}, .body = {}};
  auto answer = QTRY(net::Client(o.http).stream(request, [&](std::string_view bytes) {
    // A piece that would pass the bound is dropped whole and ends the transfer, so `body` never
    // exceeds max_bytes.
    if (body.size() + bytes.size() > o.max_bytes) {
      too_big = true;
      return false;
    }
    body.append(bytes);
    return true;
  }));
  // Tested before the size, so a large error page is reported by its status.
  if (!net::is_success(answer.status)) return AppError::net("the image could not be loaded: " + net::status_text(answer.status));
  if (too_big) return AppError::bad_input("the image is larger than " + std::to_string(o.max_bytes / (1024 * 1024)) + " MiB");
  std::string type;
  for (char c : answer.content_type) {
    // Parameters are cut off: "Image/PNG; q=1" becomes "image/png".
    if (c == ';') break;
    if (c != ' ' && c != '\t') type.push_back(ascii_lower(c));
  }
  // More than 6 characters means something follows "image/". The character set keeps quotes,
  // commas and the like out of the data URL built from the type.
  bool plain = type.size() > 6 && type.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789+.-/") == std::string::npos;
  if (!type.starts_with("image/") || !plain) return AppError::bad_input("the address does not give an image");
  std::string data_url = "data:" + type + ";base64," + base64_encode(body);
  // Frees the raw bytes, already encoded, before the answer is built; clear() would keep the
  // memory.
  std::string().swap(body);
  return Json(std::move(data_url));
}

Result<Json> save_to_downloads(CallContext& ctx, const Json& args) {
  auto [filename, content] = read_call_args<SaveDownloadArgs>(ctx, args);
  if (!plain_file_name(filename)) return AppError::bad_input("invalid filename: " + utf8::echo(filename));

  auto chosen = ctx.app.state<DownloadsFolder>();
  // The folder registered in the app state wins over the user's own setting. The temporary home
  // string lives until the call returns, so its c_str() stays valid.
  fs::path dir = chosen ? chosen->path : user_download_dir(home_folder().c_str(), std::getenv("XDG_CONFIG_HOME"));
  if (dir.empty()) return AppError::unsupported("no download folder: the home folder is unknown");
  std::error_code ec;
  // An existing folder is no error here.
  fs::create_directories(dir, ec);
  if (ec) return AppError::io(ec.message());

  // Never over an existing file: the first free "name (n).ext" is taken, atomically.
  for (int n = 0; n < 10'000; ++n) {
    fs::path path = dir / numbered_name(filename, n);
    // False means the name is taken and the next number is tried; an error ends the loop at once.
    if (QTRY(write_new_file(path, content))) return Json(path.string());
  }
  return AppError::io("no free file name in the download folder");
}

// The two fetches run as Blocking because they wait on the network.
void register_page_helper_commands(CommandTable& table) {
  table.add("fetch_page_title", RunMode::Blocking, fetch_page_title).takes<UrlArgs>().answers<std::optional<std::string>>();
  table.add("fetch_remote_image", RunMode::Blocking, fetch_remote_image).takes<UrlArgs>().answers<std::string>();
  table.add("save_to_downloads", RunMode::Task, save_to_downloads).takes<SaveDownloadArgs>().answers<std::string>();
}

}  // namespace quillo
