#include "ipc/permissions.hpp"

#include <gtest/gtest.h>
#include <algorithm>
#include <iterator>
#include <set>

#include "config/app_config.hpp"
#include "ipc/table.hpp"

namespace quillo {
namespace {

const PermissionTable& table() {
  static const PermissionTable t = build_permission_table().value();
  return t;
}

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
      {"plugin:updater|check", "main", "main", true, "", true},
      {"plugin:process|restart", "main", "main", true, "", true},
      {"plugin:opener|open_url", "main", "main", true, "", true},
      {"plugin:event|emit", "result", "result", true, "", true},
      {"plugin:event|listen", "main", "main", true, "", true},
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
      EXPECT_FALSE(d.entries.empty());
      EXPECT_TRUE(d.refusal.empty());
    } else {
      EXPECT_EQ(d.refusal, std::string("Command ") + c.key + " not allowed by ACL");
    }
  }
}

// The page windows' list and the command table name the same commands; only the connector
// windows' recipe command is left out of the list.
TEST(Permissions, AppWindowsMayCallExactlyTheTablesCommands) {
  std::set<std::string> listed(app_window_commands().begin(), app_window_commands().end());
  std::set<std::string> rows;
  for (const auto& e : command_table().entries())
    if (e.name != "webview_recipe_event") rows.insert(e.name);
  std::vector<std::string> only_listed, only_rows;
  std::set_difference(listed.begin(), listed.end(), rows.begin(), rows.end(), std::back_inserter(only_listed));
  std::set_difference(rows.begin(), rows.end(), listed.begin(), listed.end(), std::back_inserter(only_rows));
  EXPECT_EQ(only_listed, std::vector<std::string>{});
  EXPECT_EQ(only_rows, std::vector<std::string>{});
  EXPECT_NE(command_table().find("webview_recipe_event"), nullptr);
}

TEST(Permissions, TableShape) {
  EXPECT_EQ(app_window_commands().size(), 179u);
  EXPECT_EQ(connector_url_patterns().size(), 12u);
  const auto& recipe = table().allowed.at("webview_recipe_event");
  ASSERT_EQ(recipe.size(), 13u);
  EXPECT_FALSE(recipe[0].remote);
  for (const auto& e : recipe) {
    EXPECT_TRUE(e.windows.empty());
    EXPECT_EQ(e.webviews, std::vector<std::string>{"conn_*"});
  }
  const auto& tasks = table().allowed.at("list_tasks");
  ASSERT_EQ(tasks.size(), 1u);
  EXPECT_EQ(tasks[0].windows, (std::vector<std::string>{"capture", "main", "result"}));
  EXPECT_TRUE(table().denied.empty());
  EXPECT_EQ(table().allowed.count("webview_recipe_event"), 1u);
  for (auto c : app_window_commands()) EXPECT_NE(c, "webview_recipe_event");
}

TEST(Permissions, GlobAndUrlPatterns) {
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
  EXPECT_EQ(cfg.updater.pubkey.size(), 152u);
  ASSERT_EQ(cfg.updater.endpoints.size(), 1u);
  EXPECT_TRUE(cfg.updater.endpoints[0].starts_with("https://"));
  EXPECT_TRUE(cfg.updater.endpoints[0].ends_with("/latest.json"));
}

TEST(AppConfig, VersionOrder) {
  auto v = [](const char* t) { return SemVer::parse(t).value(); };
  EXPECT_EQ(compare_versions(v("1.0.7-beta"), v("1.0.7-beta")), 0);
  EXPECT_LT(compare_versions(v("1.0.7-beta"), v("1.0.7")), 0);
  EXPECT_GT(compare_versions(v("1.0.8-alpha"), v("1.0.7")), 0);
  EXPECT_LT(compare_versions(v("1.0.7"), v("1.0.10")), 0);
  EXPECT_FALSE(SemVer::parse("1.0").ok());
  EXPECT_FALSE(SemVer::parse("1.0.7-").ok());
  EXPECT_FALSE(SemVer::parse("01.0.7").ok());
}

}  // namespace
}  // namespace quillo
