#pragma once
// Which window may call which command, from which pages: derived from the command table's rows
// (each says who may call it). The dispatcher decides every call here before its handler runs.
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "model/error.hpp"

namespace quillo {

struct CommandEntry;
class CommandTable;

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
};

// Where the calling page came from: the app's own origin, or a remote URL. A connector window
// passes its page's URL and the origins its account adds to its provider's sites; a remote page
// is never taken for the app's own.
struct CallOrigin {
  bool local = true;
  std::string url;
  std::vector<std::string> own_origins;  // remote only: "scheme://host[:port]" the window also serves
  static CallOrigin app() { return {true, {}, {}}; }
  static CallOrigin remote(std::string url, std::vector<std::string> own_origins = {}) {
    return {false, std::move(url), std::move(own_origins)};
  }
};

// "scheme://host[:port]" of a URL; empty when it has no "://".
std::string url_origin(std::string_view url);

struct AccessDecision {
  bool allowed = false;
  std::vector<const PermissionEntry*> entries;  // the matching grants
  std::string refusal;                          // "Command {key} not allowed by ACL"
};

// `*` stands for any run of characters.
bool glob_match(std::string_view pattern, std::string_view text);

// "https://host/*" for each connector site, in provider order.
const std::vector<std::string_view>& connector_url_patterns();

// Each row's name with the grants of its callers (the process's table when none is given); fails
// when a built-in pattern does not parse.
Result<PermissionTable> build_permission_table();
Result<PermissionTable> build_permission_table(const CommandTable& rows);

// The one decision: whether `window` (a page window's label or a web view's), showing a page
// from `origin`, may call the command. A name outside the table is refused the same way.
AccessDecision check_command_access(const PermissionTable& table, std::string_view key, std::string_view window,
                                    std::string_view webview, const CallOrigin& origin);
// The same decision for a row already found, without a permission table.
AccessDecision check_command_access(const CommandEntry& row, std::string_view window, const CallOrigin& origin);

std::string acl_refusal_text(std::string_view key);

// The one command connector windows send: their recipe script's events.
inline constexpr const char* kConnectorRecipeCommand = "webview_recipe_event";

}  // namespace quillo
