/*
 * Decides whether a window may run a command, given the page it shows. A row's Callers value
 * becomes a list of grants, each pairing local or remote pages with label globs; the decision
 * collects the grants that fit the caller and refuses when none does. One route looks the command
 * up in a prebuilt PermissionTable, the other takes a row already found and reads grants built
 * once per process; both end in decide. Decisions hold pointers into the grant lists, so those
 * lists must outlive them.
 */
#include "ipc/permissions.hpp"

#include <fmt/format.h>
#include <cctype>

#include "ipc/table.hpp"
#include "model/utf8.hpp"

namespace quillo {

namespace {

const char* const kPageWindows[] = {"capture", "main", "result"};

std::string lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool host_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.';
}

struct ParsedUrl {
  std::string scheme, host, port;
  bool userinfo = false;
};

// Splits "scheme://[user@]host[:port][/path...]"; false when it is not of that form.
bool split_url(std::string_view url, ParsedUrl& out) {
  auto sep = url.find("://");
  if (sep == std::string_view::npos || sep == 0) return false;
  out.scheme = lower(url.substr(0, sep));
  auto rest = url.substr(sep + 3);
  // The authority is cut out before '@' and ':' are sought, so either sign inside a path or query
  // changes nothing.
  auto end = rest.find_first_of("/?#");
  auto authority = rest.substr(0, end);
  if (auto at = authority.rfind('@'); at != std::string_view::npos) {
    out.userinfo = true;
    authority = authority.substr(at + 1);
  }
  if (auto colon = authority.find(':'); colon != std::string_view::npos) {
    out.port = std::string(authority.substr(colon + 1));
    authority = authority.substr(0, colon);
  }
  out.host = lower(authority);
  return !out.host.empty();
}

}  // namespace

std::string url_origin(std::string_view url) {
  auto sep = url.find("://");
  if (sep == std::string_view::npos) return {};
  auto end = url.find_first_of("/?#", sep + 3);
  return std::string(url.substr(0, end));
}

bool glob_match(std::string_view pattern, std::string_view text) {
  // Iterative match with one backtrack point: enough for `*` alone.
  size_t p = 0, t = 0, star = std::string_view::npos, mark = 0;
  while (t < text.size()) {
    // Tested before the literal case, so a '*' in the pattern is a wildcard even where the text
    // holds a '*' too.
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      // Lets the last star take one more character and retries from there. With "*ab" on "aab",
      // the second a fails against b, mark goes from 0 to 1, and "ab" then matches.
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

Result<UrlPattern> UrlPattern::parse(std::string_view text) {
  ParsedUrl u;
  if (!split_url(text, u) || u.userinfo || !u.port.empty())
    return AppError::internal(fmt::format("bad URL pattern: {}", text));
  auto sep = text.find("://");
  auto rest = text.substr(sep + 3);
  // Without a slash, find gives npos, on which substr would throw; min turns that into an empty
  // path, refused below.
  auto path = rest.substr(std::min(rest.size(), rest.find('/')));
  if (path != "/*") return AppError::internal(fmt::format("bad URL pattern: {}", text));
  std::string_view host = u.host;
  // Only a leading "*." may hold a star: host_char refuses one anywhere later, and "*." alone
  // leaves an empty host.
  if (host.starts_with("*.")) host.remove_prefix(2);
  for (char c : host)
    if (!host_char(c)) return AppError::internal(fmt::format("bad URL pattern: {}", text));
  if (host.empty() || host.find('*') != std::string_view::npos)
    return AppError::internal(fmt::format("bad URL pattern: {}", text));
  return UrlPattern{u.scheme, u.host, std::string(text)};
}

bool UrlPattern::matches(std::string_view url) const {
  ParsedUrl u;
  if (!split_url(url, u) || u.userinfo) return false;
  if (u.scheme != scheme) return false;
  // Only the scheme's default port.
  if (!u.port.empty() && !(scheme == "https" && u.port == "443") && !(scheme == "http" && u.port == "80"))
    return false;
  for (char c : u.host)
    if (!host_char(c)) return false;
  if (host.starts_with("*.")) {
    // The suffix keeps its dot and the host must be longer, so "*.example.net" takes
    // "a.example.net" and "a.b.example.net" but neither "example.net" nor "badexample.net".
    std::string_view suffix = std::string_view(host).substr(1);  // ".example.net"
    return u.host.size() > suffix.size() && u.host.ends_with(suffix);
  }
  return u.host == host;
}

const std::vector<std::string_view>& connector_url_patterns() {
  static const std::vector<std::string_view> patterns = {
      "https://app.slack.com/*",     "https://slack.com/*",           // Slack
      "https://discord.com/*",                                        // Discord
      "https://web.telegram.org/*",                                   // Telegram
      "https://web.whatsapp.com/*",                                   // WhatsApp
      "https://www.linkedin.com/*",                                   // LinkedIn
      "https://mail.google.com/*",   "https://accounts.google.com/*", // Gmail
      "https://start.atlassian.com/*", "https://*.atlassian.net/*",   // Jira
      "https://id.atlassian.com/*",  "https://auth.atlassian.com/*",
  };
  return patterns;
}

namespace {

// What each kind of caller is granted; fails when a built-in pattern does not parse.
Result<std::vector<PermissionEntry>> build_grants(Callers callers) {
  std::vector<PermissionEntry> grants;
  if (callers == Callers::PageWindows) {
    PermissionEntry page;
    page.windows.assign(std::begin(kPageWindows), std::end(kPageWindows));
    grants.push_back(std::move(page));
    return grants;
  }
  // Connector views get one grant for the app's own pages, then one for each site pattern, all
  // limited to labels starting with "conn_".
  PermissionEntry local;
  local.webviews = {"conn_*"};
  grants.push_back(std::move(local));
  for (auto text : connector_url_patterns()) {
    PermissionEntry remote;
    remote.remote = true;
    remote.url = QTRY(UrlPattern::parse(text));
    remote.webviews = {"conn_*"};
    grants.push_back(std::move(remote));
  }
  return grants;
}

// Built once; a pattern that does not parse grants nothing (build_permission_table reports it).
const std::vector<PermissionEntry>& grants_of(Callers callers) {
  // The page branch of build_grants parses no pattern and so cannot fail, which is why value()
  // needs no check here.
  static const std::vector<PermissionEntry> page = build_grants(Callers::PageWindows).value();
  static const std::vector<PermissionEntry> connector = [] {
    auto grants = build_grants(Callers::ConnectorViews);
    return grants.ok() ? std::move(grants).value() : std::vector<PermissionEntry>{};
  }();
  return callers == Callers::PageWindows ? page : connector;
}

}  // namespace

Result<PermissionTable> build_permission_table(const CommandTable& rows) {
  PermissionTable table;
  // The first row whose grants fail to build ends the whole table with that error. Row names are
  // unique in a CommandTable, so no assignment replaces an earlier one.
  for (const auto& row : rows.entries()) table.allowed[row.name] = QTRY(build_grants(row.callers));
  return table;
}

Result<PermissionTable> build_permission_table() { return build_permission_table(command_table()); }

std::string acl_refusal_text(std::string_view key) {
  return fmt::format("Command {} not allowed by ACL", utf8::echo(key));
}

namespace {

// A remote page from one of the origins its window was opened for.
bool own_origin(const CallOrigin& origin) {
  if (origin.local) return false;
  const std::string at = url_origin(origin.url);
  // An own_origins entry without "://" also yields empty text, and would equal an empty origin if
  // this did not stop first.
  if (at.empty()) return false;
  for (const auto& own : origin.own_origins)
    if (url_origin(own) == at) return true;
  return false;
}

bool entry_applies(const PermissionEntry& e, std::string_view window, std::string_view webview,
                   const CallOrigin& origin) {
  // Local grants fit only local pages and remote grants only remote ones, so a remote page gets
  // nothing from a row for PageWindows, whose single grant is local.
  if (e.remote != !origin.local) return false;
  // An own origin stands in for the grant's URL pattern, but the label must still match below.
  if (e.remote && !e.url.matches(origin.url) && !own_origin(origin)) return false;
  for (const auto& w : e.windows)
    if (glob_match(w, window)) return true;
  for (const auto& w : e.webviews)
    if (glob_match(w, webview)) return true;
  return false;
}

}  // namespace

namespace {

// The grants among `grants` that let this caller in; refused when there is none.
AccessDecision decide(const std::vector<PermissionEntry>* grants, std::string_view key, std::string_view window,
                      std::string_view webview, const CallOrigin& origin) {
  // A null list (unknown command) and a list with no fitting grant end alike: no entries, not
  // allowed, refusal text set.
  AccessDecision d;
  if (grants)
    for (const auto& e : *grants)
      if (entry_applies(e, window, webview, origin)) d.entries.push_back(&e);
  d.allowed = !d.entries.empty();
  if (!d.allowed) d.refusal = acl_refusal_text(key);
  return d;
}

}  // namespace

AccessDecision check_command_access(const PermissionTable& table, std::string_view key, std::string_view window,
                                    std::string_view webview, const CallOrigin& origin) {
  auto it = table.allowed.find(key);
  return decide(it == table.allowed.end() ? nullptr : &it->second, key, window, webview, origin);
}

AccessDecision check_command_access(const CommandEntry& row, std::string_view window, const CallOrigin& origin) {
  // The caller has one label, so it is tried against both the window and the web-view globs.
  return decide(&grants_of(row.callers), row.name, window, window, origin);
}

}  // namespace quillo
