/*
 * Decides which window or web view may call which command, and checks the answers against both the
 * built permission table and the dispatcher's command rows. One list of calls goes through both
 * routes, by name and by row, and the verdict and refusal text must agree. Further tests tie the
 * table's names and grants to the rows' callers, fix the shape of two entries, and try the glob
 * and URL matchers alone. The last two tests check the generated app configuration and the
 * ordering of versions.
 */
#include "ipc/permissions.hpp"

#include <gtest/gtest.h>
#include <algorithm>
#include <iterator>
#include <set>

#include "commands/shell_calls.hpp"
#include "config/app_config.hpp"
#include "ipc/table.hpp"

namespace quillo {
namespace {

// The function-local static is built on the first call and then shared read-only, so the tests all
// look at the same table and none can alter it for another.
const PermissionTable& table() {
  static const PermissionTable t = build_permission_table().value();
  return t;
}

// One call with its expected verdict. url sets the origin only when local is false. In the remote
// connector rows, window is "x" while webview carries the conn_ label, which shows that the web
// view's label is what earns the grant.
struct Case {
  const char* key;
  const char* window;
  const char* webview;
  bool local;
  const char* url;
  bool allowed;
};

TEST(Permissions, DecidesEachWindowCommandAndOrigin) {
  const Case cases[] = {
      // Page windows and the app's own commands.
      {"list_tasks", "main", "main", true, "", true},
      {"list_tasks", "capture", "capture", true, "", true},
      {"log_frontend", "result", "result", true, "", true},
      {"voice_request_mic_permission", "main", "main", true, "", true},
      {"surface_main_window", "capture", "capture", true, "", true},
      {"plugin:window|set_size", "capture", "capture", true, "", true},
      {"plugin:window|set_position", "capture", "capture", true, "", true},
      {"plugin:window|hide", "capture", "capture", true, "", false},
      {"plugin:window|show", "capture", "capture", true, "", false},
      {"plugin:window|close", "main", "main", true, "", false},
      {"plugin:window|set_always_on_top", "main", "main", true, "", false},
      {"plugin:opener|open_url", "main", "main", true, "", true},
      {"plugin:event|emit", "result", "result", true, "", true},
      {"plugin:window|is_visible", "capture", "capture", true, "", true},
      // Names nothing answers are granted to no one.
      {"plugin:updater|check", "main", "main", true, "", false},
      {"plugin:process|restart", "main", "main", true, "", false},
      {"plugin:event|listen", "main", "main", true, "", false},
      {"plugin:notification|is_permission_granted", "main", "main", true, "", false},
      {"webview_recipe_event", "main", "main", true, "", false},
      // No clipboard or global-shortcut command for any page.
      {"plugin:clipboard-manager|read_text", "main", "main", true, "", false},
      {"plugin:clipboard-manager|write_text", "capture", "capture", true, "", false},
      {"plugin:global-shortcut|register", "main", "main", true, "", false},
      // The page windows take no remote pages.
      {"list_tasks", "main", "main", false, "https://app.slack.com/client", false},
      // Unknown windows may call nothing.
      {"list_tasks", "settings", "settings", true, "", false},
      {"log_frontend", "Main", "Main", true, "", false},
      // Connector web views: the recipe event only, from local pages or listed sites.
      {"webview_recipe_event", "conn_slack_0192abcd", "conn_slack_0192abcd", true, "", true},
      {"webview_recipe_event", "x", "conn_slack_0192abcd", false, "https://app.slack.com/client/T1", true},
      {"webview_recipe_event", "x", "conn_gmail_1", false, "https://mail.google.com/mail/u/0/", true},
      {"webview_recipe_event", "x", "conn_jira_1", false, "https://acme.atlassian.net/browse/X-1", true},
      {"webview_recipe_event", "x", "conn_jira_1", false, "https://a.b.atlassian.net/", true},
      {"webview_recipe_event", "x", "conn_slack_1", false, "https://app.slack.com:443/x", true},
      {"webview_recipe_event", "x", "conn_jira_1", false, "https://atlassian.net/", false},
      {"webview_recipe_event", "x", "conn_slack_1", false, "http://app.slack.com/client", false},
      {"webview_recipe_event", "x", "conn_slack_1", false, "https://evil.example/app.slack.com/", false},
      {"webview_recipe_event", "x", "conn_slack_1", false, "https://app.slack.com.evil.example/", false},
      {"webview_recipe_event", "x", "conn_slack_1", false, "https://app.slack.com@evil.example/", false},
      {"webview_recipe_event", "x", "conn_slack_1", false, "https://app.slack.com:8443/", false},
      {"webview_recipe_event", "x", "conn_jira_1", false, "https://evil.example/x.atlassian.net/", false},
      {"webview_recipe_event", "x", "other", false, "https://app.slack.com/client", false},
      {"list_tasks", "x", "conn_slack_1", true, "", false},
      {"list_tasks", "x", "conn_slack_1", false, "https://app.slack.com/client", false},
      {"plugin:event|emit", "x", "conn_slack_1", true, "", false},
      // Names outside the table.
      {"no_such_command", "main", "main", true, "", false},
      {"", "main", "main", true, "", false},
  };
  for (const auto& c : cases) {
    auto origin = c.local ? CallOrigin::app() : CallOrigin::remote(c.url);
    auto d = check_command_access(table(), c.key, c.window, c.webview, origin);
    EXPECT_EQ(d.allowed, c.allowed) << c.key << " from " << c.window << "/" << c.webview << " " << c.url;
    if (c.allowed) {
      // An allowed decision has to carry at least one grant entry and no refusal text.
      EXPECT_FALSE(d.entries.empty());
      EXPECT_TRUE(d.refusal.empty());
    } else {
      // An unknown name and a refused caller get the same text, so the reply does not tell them
      // apart. The empty key gives "Command  not allowed by ACL", with two spaces.
      EXPECT_EQ(d.refusal, std::string("Command ") + c.key + " not allowed by ACL");
    }
    // The dispatcher's decision on the row says the same.
    if (const CommandEntry* row = command_table().find(c.key); row && std::string_view(c.window) == c.webview) {
      // The row overload takes one label, so calls are compared only where window and web view are
      // equal, and only for names that have a row. The string_view in the condition makes ==
      // compare the text instead of two pointers.
      auto by_row = check_command_access(*row, c.window, origin);
      EXPECT_EQ(by_row.allowed, c.allowed) << c.key << " from " << c.window << " " << c.url;
      EXPECT_EQ(by_row.refusal, d.refusal) << c.key;
    }
  }
}

// The grants are the rows': a name is granted when it has a row, to that row's callers only.
// The page windows may call every command but the connectors' recipe events, and every
// framework name among them is one the shell answers.
TEST(Permissions, GrantsAreTheRowsCallers) {
  // Sets keep their names sorted, which std::set_difference below relies on.
  std::set<std::string> granted, rows, connector_rows, page_plugin_rows;
  for (const auto& [name, grants] : table().allowed) granted.insert(name);
  for (const auto& e : command_table().entries()) {
    rows.insert(e.name);
    if (e.callers == Callers::ConnectorViews) connector_rows.insert(e.name);
    else if (e.name.starts_with("plugin:")) page_plugin_rows.insert(e.name);
    // at() throws for a missing name, so a row without a table entry already fails the test here.
    const auto& grants = table().allowed.at(e.name);
    ASSERT_FALSE(grants.empty()) << e.name;
    const bool page = e.callers == Callers::PageWindows;
    for (const auto& g : grants) {
      // Grants are one-sided: a page command's entries list windows and no web views, a connector
      // command's entries the reverse.
      EXPECT_EQ(g.windows.empty(), !page) << e.name;
      EXPECT_EQ(g.webviews.empty(), page) << e.name;
    }
    // "main" and "conn_slack_1" stand for the two groups of callers, and each row must accept
    // exactly one of them.
    EXPECT_EQ(check_command_access(e, "main", CallOrigin::app()).allowed, page) << e.name;
    EXPECT_EQ(check_command_access(e, "conn_slack_1", CallOrigin::app()).allowed, !page) << e.name;
  }
  // The difference is taken in both directions, and comparing the leftovers with an empty vector
  // makes a failure print the stray names.
  std::vector<std::string> granted_without_row, row_without_grant;
  std::set_difference(granted.begin(), granted.end(), rows.begin(), rows.end(), std::back_inserter(granted_without_row));
  std::set_difference(rows.begin(), rows.end(), granted.begin(), granted.end(), std::back_inserter(row_without_grant));
  EXPECT_EQ(granted_without_row, std::vector<std::string>{});
  EXPECT_EQ(row_without_grant, std::vector<std::string>{});
  EXPECT_EQ(connector_rows, std::set<std::string>{"webview_recipe_event"});
  // Both sides are sets, so the order in which the shell lists its names does not matter.
  EXPECT_EQ(page_plugin_rows, std::set<std::string>(shell_command_names().begin(), shell_command_names().end()));
  // The rows are the framework names, the one recipe event and the app's own commands. Exceeding
  // the first two together proves that at least one own command is present.
  EXPECT_GT(rows.size(), page_plugin_rows.size() + 1);
}

TEST(Permissions, TableShape) {
  EXPECT_EQ(connector_url_patterns().size(), 12u);
  const auto& recipe = table().allowed.at("webview_recipe_event");
  // The 13 entries are one more than the 12 URL patterns. The extra one is the local entry, which
  // has to stand first.
  ASSERT_EQ(recipe.size(), 13u);
  EXPECT_FALSE(recipe[0].remote);
  for (const auto& e : recipe) {
    EXPECT_TRUE(e.windows.empty());
    EXPECT_EQ(e.webviews, std::vector<std::string>{"conn_*"});
  }
  const auto& tasks = table().allowed.at("list_tasks");
  ASSERT_EQ(tasks.size(), 1u);
  // The comparison is by position, so the window labels must come out in alphabetical order.
  EXPECT_EQ(tasks[0].windows, (std::vector<std::string>{"capture", "main", "result"}));
  EXPECT_EQ(table().allowed.count("webview_recipe_event"), 1u);
}

TEST(Permissions, GlobAndUrlPatterns) {
  // A star also matches nothing, so "conn_" alone fits. The pattern must cover the whole text,
  // which is why "xconn_slack" and "mains" fail, one at each end.
  EXPECT_TRUE(glob_match("conn_*", "conn_"));
  EXPECT_TRUE(glob_match("conn_*", "conn_slack_abc"));
  EXPECT_FALSE(glob_match("conn_*", "xconn_slack"));
  EXPECT_TRUE(glob_match("a*b*c", "aXXbYYc"));
  EXPECT_FALSE(glob_match("a*b*c", "aXXbYY"));
  EXPECT_TRUE(glob_match("main", "main"));
  EXPECT_FALSE(glob_match("main", "mains"));

  EXPECT_FALSE(UrlPattern::parse("https://host/path").ok());
  EXPECT_FALSE(UrlPattern::parse("https://ho*st/*").ok());
  EXPECT_FALSE(UrlPattern::parse("https:///*").ok());
  EXPECT_TRUE(UrlPattern::parse("https://*.example.net/*").ok());
}

TEST(AppConfig, WindowsAndIdentity) {
  auto ctx = generated_context({});
  ASSERT_TRUE(ctx.ok());
  const auto& cfg = ctx->config;
  EXPECT_EQ(cfg.identity.identifier, "co.vem.corvel");
  EXPECT_EQ(cfg.identity.version, "1.0.7-beta");
  // The count is asserted before indexing, and the order matters too: main, capture, result.
  ASSERT_EQ(cfg.windows.size(), 3u);
  EXPECT_EQ(cfg.windows[0].label, "main");
  EXPECT_EQ(cfg.windows[0].url, "index.html?w=main");
  EXPECT_TRUE(cfg.windows[0].visible);
  EXPECT_EQ(cfg.windows[0].min_width, 880);
  EXPECT_EQ(cfg.windows[1].label, "capture");
  EXPECT_FALSE(cfg.windows[1].visible);
  EXPECT_FALSE(cfg.windows[1].resizable);
  EXPECT_FALSE(cfg.windows[1].decorations);
  EXPECT_TRUE(cfg.windows[1].transparent);
  EXPECT_EQ(cfg.windows[2].label, "result");
  EXPECT_FALSE(cfg.windows[2].visible);
  // Only the key's length and the two ends of the endpoint are compared, so a change between them
  // goes unnoticed here.
  EXPECT_EQ(cfg.updater.pubkey.size(), 152u);
  ASSERT_EQ(cfg.updater.endpoints.size(), 1u);
  EXPECT_TRUE(cfg.updater.endpoints[0].starts_with("https://"));
  EXPECT_TRUE(cfg.updater.endpoints[0].ends_with("/latest.json"));
}

// The three numbers are compared before any pre-release tag, so 1.0.8-alpha is above 1.0.7, while
// with equal numbers the tagged version comes first. Numbers compare by value: 10 is above 7,
// although as text "1.0.10" would sort before "1.0.7".
TEST(AppConfig, VersionOrder) {
  auto v = [](const char* t) { return SemVer::parse(t).value(); };
  EXPECT_EQ(compare_versions(v("1.0.7-beta"), v("1.0.7-beta")), 0);
  EXPECT_LT(compare_versions(v("1.0.7-beta"), v("1.0.7")), 0);
  EXPECT_GT(compare_versions(v("1.0.8-alpha"), v("1.0.7")), 0);
  EXPECT_LT(compare_versions(v("1.0.7"), v("1.0.10")), 0);
  // A missing third number, an empty tag after the dash and a leading zero are each refused.
  EXPECT_FALSE(SemVer::parse("1.0").ok());
  EXPECT_FALSE(SemVer::parse("1.0.7-").ok());
  EXPECT_FALSE(SemVer::parse("01.0.7").ok());
}

}  // namespace
}  // namespace quillo
