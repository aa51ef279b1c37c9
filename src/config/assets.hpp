#pragma once
// The front end's files carried inside the binary, each brotli-compressed on its own, and the
// rules that map a page request onto them.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillo {

struct EmbeddedAsset {
  std::string_view key;   // "/index.html", "/assets/index-abc.js"
  std::string_view mime;  // content type it is served with
  const std::uint8_t* data;
  std::size_t size;        // compressed
  std::size_t plain_size;  // decompressed
};

using AssetTable = std::span<const EmbeddedAsset>;

// Content type by file extension; "application/octet-stream" for unknown ones.
std::string_view mime_for_path(std::string_view path);

// Finds the key and decompresses it afresh; none when absent or when it does not decompress.
std::optional<std::vector<std::uint8_t>> get_embedded_asset(AssetTable table, std::string_view key);

// Turns a request path into a table key: one trailing "/" dropped, percent-decoded (bad UTF-8
// becomes U+FFFD), "" -> "/index.html", parts split on "/" or "\" and joined with "/".
std::string normalize_asset_path(std::string_view request_path);

struct ServedAsset {
  std::string key;  // the key actually served (after fallbacks)
  std::string content_type;
  std::vector<std::uint8_t> body;
};

// Each fallback taken is reported at debug level, a complete miss as an error.
using AssetLog = std::function<void(bool is_error, const std::string& message)>;

// The key, then key + ".html", key + "/index.html", then "/index.html"; none when all miss.
std::optional<ServedAsset> serve_asset(AssetTable table, std::string_view request_path, const AssetLog& log = {});

// Where the build lists the main window's first script modules, one "/assets/....js" path a line.
inline constexpr std::string_view kMainPreloadsKey = "/main-preloads.txt";

// Those modules as one Link header value ("</assets/a.js>; rel=modulepreload; crossorigin, ..."),
// which the main window's page is served with: the engine then fetches them beside the page's own
// module rather than once that has run. Lines that are not such a path are left out; "" when the
// table lists none.
std::string main_preload_links(AssetTable table);

// Whether a page request's query ("w=main", "w=capture&x=1", "") is the main window's: the page
// takes every role other than "capture" and "result" as the main window's.
bool is_main_window_query(std::string_view query);

}  // namespace quillo
