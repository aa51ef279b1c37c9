#pragma once
// Which window may call which command, from which pages. Every IPC call passes this check before
// any handler or plugin runs.
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "model/error.hpp"

namespace quillo {

// "https://host/*": one scheme, one host (a leading "*." takes every subdomain), any path.
struct UrlPattern {
  std::string scheme;
  std::string host;  // lower case; "*.example.net" or "example.net"
  std::string text;  // as written

  static Result<UrlPattern> parse(std::string_view text);
  bool matches(std::string_view url) const;
};

struct PermissionEntry {
  bool remote = false;  // false: the app's own pages only
  UrlPattern url;       // remote entries only
  std::vector<std::string> windows;   // window-label globs
  std::vector<std::string> webviews;  // web-view-label globs
};

struct PermissionTable {
  std::map<std::string, std::vector<PermissionEntry>, std::less<>> allowed;
  std::map<std::string, std::vector<PermissionEntry>, std::less<>> denied;  // empty here
};

// Where the calling page came from: the app's own origin, or a remote URL.
struct CallOrigin {
  bool local = true;
  std::string url;
  static CallOrigin app() { return {true, {}}; }
  static CallOrigin remote(std::string url) { return {false, std::move(url)}; }
};

struct AccessDecision {
  bool allowed = false;
  std::vector<const PermissionEntry*> entries;  // the matching grants
  std::string refusal;                          // "Command {key} not allowed by ACL"
};

// `*` stands for any run of characters.
bool glob_match(std::string_view pattern, std::string_view text);

// The application's own commands granted to the page windows (every command but the connector
// bridge's), and the framework/plugin command keys they may call ("plugin:window|set_size", ...).
const std::vector<std::string_view>& app_window_commands();
const std::vector<std::string>& app_window_plugin_commands();
// "https://host/*" for each connector site, in provider order.
const std::vector<std::string_view>& connector_url_patterns();

// Builds the resolved table; fails when a built-in pattern does not parse.
Result<PermissionTable> build_permission_table();

AccessDecision check_command_access(const PermissionTable& table, std::string_view key, std::string_view window,
                                    std::string_view webview, const CallOrigin& origin);

std::string acl_refusal_text(std::string_view key);

// The one command connector windows send: their recipe script's events.
inline constexpr const char* kConnectorRecipeCommand = "webview_recipe_event";

// Whether a call from `window` may run `command`: connector windows may send recipe events and
// nothing else; page windows may not send recipe events.
bool connector_window_may_call(std::string_view window, std::string_view command);

}  // namespace quillo
