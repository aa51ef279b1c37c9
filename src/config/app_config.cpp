/*
 * Holds the values the shell starts from and the version arithmetic that goes with them. The
 * configuration is built once, on first use, and shared as a constant. The context takes a copy of
 * it, adds the asset table, and derives the parsed version and the permission table. Parsing and
 * comparing versions share one strict number reader, which decides both what a valid version is
 * and which pre-release identifiers count as numbers.
 */
#include "config/app_config.hpp"

#include <fmt/format.h>
#include <charconv>

namespace quillo {

namespace {

// Succeeds only when the whole text is one number that fits an int: "0" and "10" pass, while "",
// "01", "1x" and an overflowing value fail. `out` is meaningful only after true, since "1x" has
// already stored 1 when the check for leftover text fails.
bool parse_number(std::string_view s, int& out) {
  if (s.empty() || (s.size() > 1 && s[0] == '0')) return false;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size();
}

AppConfig make_config() {
  AppConfig c;
  c.identity = {"Quillo", "1.0.7-beta", "co.vem.corvel", "Quillo", "Vem",
                "Quillo \u2014 focus, capture, and ship.", "quillo"};

  // The three windows load the same index.html, and the "w" value in the address tells the page
  // which role to play. Fields not set here keep the defaults of WindowConfig, so this window
  // starts visible, resizable and decorated.
  WindowConfig main;
  main.label = "main";
  main.url = "index.html?w=main";
  main.title = "Quillo";
  main.width = 1100, main.height = 720, main.min_width = 880, main.min_height = 560;

  WindowConfig capture;
  capture.label = "capture";
  capture.url = "index.html?w=capture";
  capture.title = "Quillo Capture";
  capture.width = 420, capture.height = 104, capture.min_width = 320, capture.min_height = 64;
  capture.visible = false, capture.resizable = false, capture.decorations = false, capture.transparent = true;
  capture.always_on_top = true, capture.skip_taskbar = true, capture.shadow = false, capture.file_drop = true;
  capture.follows_zoom = true;

  WindowConfig result;
  result.label = "result";
  result.url = "index.html?w=result";
  result.title = "Quillo Result";
  result.width = 520, result.height = 420, result.min_width = 360, result.min_height = 240;
  result.visible = false, result.always_on_top = true, result.skip_taskbar = true, result.file_drop = true;
  result.follows_zoom = true;

  // The order matters: windows are created in the order of this list.
  c.windows = {main, capture, result};

  // Scripts only from the app origin: no inline script, no eval. Libraries inject style elements,
  // so inline styles stay allowed. Nothing is loaded from another host: an address in an image or
  // a style sheet can carry data out, so a remote image comes through the back end, on a click.
  c.security.content_security_policy =
      "default-src 'self' quillo://localhost; "
      "script-src 'self' quillo://localhost; "
      "style-src 'self' quillo://localhost 'unsafe-inline' quillo-asset: data:; "
      "img-src 'self' quillo://localhost quillo-asset: data: blob:; "
      "media-src 'self' quillo://localhost quillo-asset: data: blob:; "
      "font-src 'self' quillo://localhost data:; "
      "connect-src 'self' quillo://localhost quillo-asset: data: blob:; "
      "object-src 'none'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";
  c.security.asset_folder = "attachments";

  c.updater.endpoints = {"https://releases.quillo.invalid/latest.json"};
  // Deployment replaces this with the release-signing key.
  c.updater.pubkey =
      "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgNkFDQjQzOUE1MzIzODEyQQpSV1FxZ1NOVG1rUExhc2ZjblBk"
      "WHRpWnFrd3U2SFdjajExQzdPY3VLbjJiTkVrelJUc2FXN0h1UQ==";
  return c;
}

}  // namespace

// Splits at the first '-', so "1.0.7-beta" becomes 1, 0, 7 and "beta", and "1.0.0-rc-1" keeps
// "rc-1" whole. A dash with nothing after it is an error, because an empty `pre` means a release.
Result<SemVer> SemVer::parse(std::string_view text) {
  SemVer v;
  auto core = text;
  if (auto dash = text.find('-'); dash != std::string_view::npos) {
    v.pre = std::string(text.substr(dash + 1));
    core = text.substr(0, dash);
    if (v.pre.empty()) return AppError::internal(fmt::format("bad version: {}", text));
  }
  int* parts[] = {&v.major, &v.minor, &v.patch};
  for (int i = 0; i < 3; ++i) {
    auto dot = core.find('.');
    auto piece = i < 2 ? core.substr(0, dot) : core;
    if ((i < 2 && dot == std::string_view::npos) || !parse_number(piece, *parts[i]))
      return AppError::internal(fmt::format("bad version: {}", text));
    if (i < 2) core.remove_prefix(dot + 1);
  }
  return v;
}

int compare_versions(const SemVer& a, const SemVer& b) {
  if (a.major != b.major) return a.major < b.major ? -1 : 1;
  if (a.minor != b.minor) return a.minor < b.minor ? -1 : 1;
  if (a.patch != b.patch) return a.patch < b.patch ? -1 : 1;
  if (a.pre == b.pre) return 0;
  // Only one side can be empty here, as equal texts have returned already; the empty one is the
  // release and ranks higher.
  if (a.pre.empty()) return 1;
  if (b.pre.empty()) return -1;
  // Dot-separated identifiers: numbers by value and below words, words by their bytes, and a
  // shorter list first when all before agree ("beta.2" < "beta.10" < "beta.10.1").
  std::string_view x = a.pre, y = b.pre;
  while (!x.empty() && !y.empty()) {
    // Takes the part before the first dot and moves the view past it. Without a dot the view
    // becomes empty, which ends the loop.
    auto cut = [](std::string_view& s) {
      auto dot = s.find('.');
      auto part = s.substr(0, dot);
      s = dot == std::string_view::npos ? std::string_view() : s.substr(dot + 1);
      return part;
    };
    auto p = cut(x), q = cut(y);
    int pn = 0, qn = 0;
    bool p_num = parse_number(p, pn), q_num = parse_number(q, qn);
    // For "beta.2" and "beta.10" the first parts match, then 2 < 10 answers -1; compared as bytes,
    // "10" would have come first.
    if (p_num && q_num) {
      if (pn != qn) return pn < qn ? -1 : 1;
    } else if (p_num != q_num) {
      return p_num ? -1 : 1;
    } else if (p != q) {
      return p < q ? -1 : 1;
    }
  }
  if (x.empty() != y.empty()) return x.empty() ? -1 : 1;
  return 0;
}

// The local static is initialised once, even when several threads call at the same time, and
// callers share the one object.
const AppConfig& built_in_config() {
  static const AppConfig config = make_config();
  return config;
}

// The assets are a span, not a copy, so the table behind them must outlive the context.
Result<AppContext> generated_context(AssetTable assets) {
  AppContext ctx;
  ctx.config = built_in_config();
  ctx.assets = assets;
  ctx.version = QTRY(SemVer::parse(ctx.config.identity.version));
  ctx.permissions = QTRY(build_permission_table());
  return ctx;
}

}  // namespace quillo
