/*
 * Maps page requests onto the files embedded in the binary and unpacks them. A request path is
 * first normalised to a table key, then tried with a few fallbacks, and the first entry that
 * decompresses is served with the type stored beside it. Lookups compare keys as plain strings and
 * never touch the file system. The same table also supplies the list of modules to preload, and a
 * separate check on the query tells which window a page request is for.
 */
#include "config/assets.hpp"

#include <fmt/format.h>
#include <brotli/decode.h>

#include <cctype>

#include "model/utf8.hpp"

namespace quillo {

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// One pass, so "%41" becomes "A" (4 * 16 + 1 = 65) but "%2541" becomes "%41" and is not decoded
// again. A '%' without two hex digits after it, as in "%4" or "%zz", is kept as it stands.
std::string percent_decode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size()) {
      int hi = hex_value(s[i + 1]), lo = hex_value(s[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(s[i]);
  }
  return out;
}

const EmbeddedAsset* find(AssetTable table, std::string_view key) {
  for (const auto& a : table)
    if (a.key == key) return &a;
  return nullptr;
}

}  // namespace

// The dot is looked for only after the last slash, so "/v1.2/readme" has no extension.
std::string_view mime_for_path(std::string_view path) {
  auto slash = path.find_last_of('/');
  auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  auto dot = name.find_last_of('.');
  if (dot == std::string_view::npos) return "application/octet-stream";
  std::string ext(name.substr(dot + 1));
  // The cast to unsigned char is needed because tolower is undefined for negative values, which a
  // plain char may hold.
  for (auto& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  static const std::pair<std::string_view, std::string_view> kTypes[] = {
      {"html", "text/html"},       {"js", "text/javascript"},  {"mjs", "text/javascript"},
      {"css", "text/css"},         {"svg", "image/svg+xml"},   {"png", "image/png"},
      {"ico", "image/x-icon"},     {"jpg", "image/jpeg"},      {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},        {"webp", "image/webp"},     {"json", "application/json"},
      {"woff", "font/woff"},       {"woff2", "font/woff2"},    {"ttf", "font/ttf"},
      {"txt", "text/plain"},       {"wasm", "application/wasm"}, {"map", "application/json"},
      {"mp3", "audio/mpeg"},       {"wav", "audio/wav"},       {"ogg", "audio/ogg"},
  };
  for (const auto& [e, type] : kTypes)
    if (e == ext) return type;
  return "application/octet-stream";
}

std::optional<std::vector<std::uint8_t>> get_embedded_asset(AssetTable table, std::string_view key) {
  const auto* a = find(table, key);
  if (!a) return std::nullopt;
  std::vector<std::uint8_t> out(a->plain_size);
  // `decoded` goes in as the room in `out` and comes back as the bytes written, so a stream
  // shorter than plain_size is caught by the comparison below.
  size_t decoded = out.size();
  // One extra byte of room would be needed to notice a longer stream, so check the size exactly.
  if (BrotliDecoderDecompress(a->size, a->data, &decoded, out.data()) != BROTLI_DECODER_RESULT_SUCCESS ||
      decoded != a->plain_size)
    return std::nullopt;
  return out;
}

// Decoding comes before splitting, so an encoded slash separates parts too: "/a//./b%2Fc/" gives
// "/a/b/c". Empty parts and "." are dropped, while ".." stays an ordinary part and can match only
// a key that contains it.
std::string normalize_asset_path(std::string_view request_path) {
  std::string_view p = request_path;
  if (p.ends_with('/')) p.remove_suffix(1);
  std::string decoded = utf8::sanitize(percent_decode(p));
  if (decoded.empty()) return "/index.html";
  std::string key;
  size_t start = 0;
  // Runs one step past the last character so that the final part is added as well.
  for (size_t i = 0; i <= decoded.size(); ++i) {
    if (i == decoded.size() || decoded[i] == '/' || decoded[i] == '\\') {
      auto part = std::string_view(decoded).substr(start, i - start);
      if (!part.empty() && part != ".") {
        key += '/';
        key += part;
      }
      start = i + 1;
    }
  }
  return key.empty() ? "/index.html" : key;
}

std::optional<ServedAsset> serve_asset(AssetTable table, std::string_view request_path, const AssetLog& log) {
  std::string key = normalize_asset_path(request_path);
  // A request for "/settings" tries "/settings", "/settings.html", "/settings/index.html" and then
  // "/index.html", so an unknown path still gets the start page.
  const std::string candidates[] = {key, key + ".html", key + "/index.html", "/index.html"};
  for (size_t i = 0; i < std::size(candidates); ++i) {
    const auto& candidate = candidates[i];
    // An entry that is present but does not decompress counts as a miss and moves on to the next
    // candidate.
    if (auto body = get_embedded_asset(table, candidate)) {
      const auto* a = find(table, candidate);
      return ServedAsset{candidate, std::string(a->mime), std::move(*body)};
    }
    if (log && i + 1 < std::size(candidates))
      log(false, fmt::format("asset {} not found; trying {}", candidate, candidates[i + 1]));
  }
  if (log) log(true, fmt::format("asset not found: {}", key));
  return std::nullopt;
}

std::string main_preload_links(AssetTable table) {
  auto listed = get_embedded_asset(table, kMainPreloadsKey);
  if (!listed) return {};
  // This view and the lines cut from it point into `listed`, which has to live until the links are
  // built.
  const std::string_view text(reinterpret_cast<const char*>(listed->data()), listed->size());
  // Only the build's own module names reach the header: no separators, quotes or line breaks.
  const auto plain = [](std::string_view path) {
    if (!path.starts_with("/assets/") || !path.ends_with(".js")) return false;
    for (char c : path)
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '/' && c != '.' && c != '-' && c != '_') return false;
    return path.find("..") == std::string_view::npos;
  };
  std::string links;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    if (line.ends_with('\r')) line.remove_suffix(1);
    // Moves on before the line is judged, so a skipped line cannot stall the loop. After a last
    // line without a line break this passes the end and stops it.
    at = end + 1;
    if (!plain(line)) continue;
    if (!links.empty()) links += ", ";
    links += fmt::format("<{}>; rel=modulepreload; crossorigin", line);
  }
  return links;
}

// Only the value is percent-decoded, so "w=%63apture" is the capture window. "w=main&w=capture" is
// the main window, and so is a query without "w", whose role stays empty.
bool is_main_window_query(std::string_view query) {
  std::string_view role;
  for (std::size_t at = 0; at <= query.size();) {
    std::size_t end = query.find('&', at);
    if (end == std::string_view::npos) end = query.size();
    std::string_view pair = query.substr(at, end - at);
    // As the page reads it: the first "w" counts.
    if (pair.starts_with("w=")) {
      role = pair.substr(2);
      break;
    }
    at = end + 1;
  }
  const std::string decoded = percent_decode(role);
  return decoded != "capture" && decoded != "result";
}

}  // namespace quillo
