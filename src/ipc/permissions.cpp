#include "ipc/permissions.hpp"

#include <fmt/format.h>
#include <cctype>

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

bool glob_match(std::string_view pattern, std::string_view text) {
  // Iterative match with one backtrack point: enough for `*` alone.
  size_t p = 0, t = 0, star = std::string_view::npos, mark = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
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
  auto path = rest.substr(std::min(rest.size(), rest.find('/')));
  if (path != "/*") return AppError::internal(fmt::format("bad URL pattern: {}", text));
  std::string_view host = u.host;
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
    std::string_view suffix = std::string_view(host).substr(1);  // ".example.net"
    return u.host.size() > suffix.size() && u.host.ends_with(suffix);
  }
  return u.host == host;
}

const std::vector<std::string_view>& app_window_commands() {
  static const std::vector<std::string_view> commands = {
    "ai_break_down_task", "ai_extract_actions_from_text", "ai_format_note", "ai_short_title", "ai_summarize_text", "ai_weekly_digest", "ai_whats_next", "hide_capture", "hide_result", "show_capture", "show_result",
    "chat_apply_action", "chat_reject_action", "chat_send", "chat_undo_action", "delete_chat_thread", "get_chat_thread", "list_chat_threads",
    "coffee_start_awake", "coffee_start_jiggle", "coffee_status", "coffee_stop_awake", "coffee_stop_jiggle",
    "connector_close", "connector_list", "connector_accounts", "connector_add_account", "connector_rename_account", "connector_delete_account", "connector_open", "connector_recent", "connector_status",
    "ollama_embed",
    "checkin_habit", "create_habit", "delete_habit", "habit_grid", "list_habits", "uncheckin_habit", "update_habit",
    "list_recent_imessages",
    "vault_change_pin", "vault_create_entry", "vault_delete_entry", "vault_list_entries", "vault_lock", "vault_reset", "vault_reveal_entry", "vault_setup_pin", "vault_status", "vault_unlock", "vault_update_entry",
    "log_frontend",
    "delete_attachment", "get_attachment", "list_attachments", "upload_attachment",
    "ai_extract_action_items", "ai_summarize_note", "carry_over_journal_items", "create_note", "delete_note", "get_note", "get_note_edit_history", "get_notes_graph", "list_all_tags", "list_backlinks", "list_note_summaries", "list_note_thumbnails", "list_note_versions", "list_notes", "list_notes_by_tag", "pin_note", "restore_note_version", "search_notes", "update_note",
    "notify",
    "ai_prioritize_today", "apply_prioritization",
    "create_project", "delete_project", "duplicate_project", "list_projects", "update_project",
    "create_recurring_rule", "delete_recurring_rule", "list_recurring_rules", "run_recurring_spawner", "update_recurring_rule",
    "create_saved_view", "delete_saved_view", "list_saved_views",
    "capture_screen", "list_displays",
    "delete_anthropic_api_key", "delete_gemini_api_key", "delete_openai_api_key", "get_capture_shortcut", "get_settings", "has_anthropic_api_key", "has_gemini_api_key", "has_openai_api_key", "set_anthropic_api_key", "set_capture_shortcut", "set_gemini_api_key", "set_openai_api_key", "update_settings",
    "create_skill", "delete_skill", "list_popover_skills", "list_skills", "run_skill", "update_skill",
    "get_biggest_tasks", "get_daily_stats", "get_focus_history", "get_productive_periods", "get_range_report", "get_streak",
    "read_system_stats", "list_system_notifications",
    "ai_why_stuck", "complete_task", "count_children", "count_tasks_by_project", "create_task", "delete_task", "duplicate_task", "export_ics", "list_stale_tasks", "list_task_children", "list_tasks", "list_tasks_page", "pin_task", "reorder_task", "search_tasks", "seed_project_from_template", "update_task",
    "finish_phase", "finish_task", "get_current_session", "pause_timer", "resume_timer", "skip_task", "start_blitz", "start_quick_break", "stop_timer",
    "ai_triage_notifications", "clear_triage_history", "list_triage_queue", "mark_triage_dismissed", "mark_triage_promoted", "restore_triage_item",
    "fetch_page_title", "fetch_remote_image", "save_to_downloads", "print_page_to_pdf",
    "check_for_update", "install_update", "restart_app", "get_database_state",
    "enter_compact_mode", "exit_compact_mode", "get_window_mode", "set_mini_height", "set_page_zoom", "start_window_drag", "surface_main_window",
    "voice_check_piper", "voice_install_piper", "voice_synthesize", "voice_transcribe", "voice_record_start", "voice_record_stop_transcribe", "voice_check_whisper", "voice_install_whisper", "voice_list_input_devices", "voice_open_mic_settings", "voice_request_mic_permission",
  };
  return commands;
}

const std::vector<std::string>& app_window_plugin_commands() {
  static const std::vector<std::string> keys = [] {
    const std::pair<const char*, std::vector<const char*>> grants[] = {
        {"app",
         {"version", "name", "framework_version", "identifier", "bundle_type", "supports_multiple_windows",
          "register_listener", "remove_listener"}},
        {"event", {"emit", "emit_to", "listen", "unlisten"}},
        {"image", {"new", "from_bytes", "from_path", "rgba", "size"}},
        {"menu",
         {"new", "append", "prepend", "insert", "remove", "remove_at", "items", "get", "popup", "create_default",
          "set_as_app_menu", "set_as_window_menu", "set_as_windows_menu_for_nsapp", "set_as_help_menu_for_nsapp",
          "text", "set_text", "is_enabled", "set_enabled", "set_accelerator", "is_checked", "set_checked",
          "set_icon"}},
        {"path",
         {"resolve_directory", "resolve", "normalize", "join", "dirname", "extname", "basename", "is_absolute"}},
        {"resources", {"close"}},
        {"tray",
         {"new", "get_by_id", "remove_by_id", "set_icon", "set_menu", "set_tooltip", "set_title", "set_visible",
          "set_temp_dir_path", "set_icon_as_template", "set_icon_with_as_template", "set_show_menu_on_left_click"}},
        {"webview", {"get_all_webviews", "webview_position", "webview_size", "internal_toggle_devtools"}},
        {"window",
         {"get_all_windows", "scale_factor", "inner_position", "outer_position", "inner_size", "outer_size",
          "is_fullscreen", "is_minimized", "is_maximized", "is_focused", "is_decorated", "is_resizable",
          "is_maximizable", "is_minimizable", "is_closable", "is_visible", "is_enabled", "title",
          "current_monitor", "primary_monitor", "monitor_from_point", "available_monitors", "cursor_position",
          "theme", "is_always_on_top", "activity_name", "scene_identifier", "internal_toggle_maximize", "set_size",
          "set_position"}},
        {"notification",
         {"is_permission_granted", "request_permission", "notify", "register_action_types", "register_listener",
          "cancel", "get_pending", "remove_active", "get_active", "check_permissions", "show", "batch",
          "list_channels", "delete_channel", "create_channel", "permission_state"}},
        {"process", {"exit", "restart"}},
        {"updater", {"check", "download", "install", "download_and_install"}},
        {"opener", {"open_url"}},
    };
    std::vector<std::string> out;
    for (const auto& [plugin, commands] : grants)
      for (const char* c : commands) out.push_back(fmt::format("plugin:{}|{}", plugin, c));
    return out;
  }();
  return keys;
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

Result<PermissionTable> build_permission_table() {
  PermissionTable table;
  PermissionEntry page;
  page.windows.assign(std::begin(kPageWindows), std::end(kPageWindows));
  for (auto cmd : app_window_commands()) table.allowed[std::string(cmd)].push_back(page);
  for (const auto& key : app_window_plugin_commands()) table.allowed[key].push_back(page);

  auto& recipe = table.allowed[kConnectorRecipeCommand];
  PermissionEntry local;
  local.webviews = {"conn_*"};
  recipe.push_back(local);
  for (auto text : connector_url_patterns()) {
    PermissionEntry remote;
    remote.remote = true;
    remote.url = QTRY(UrlPattern::parse(text));
    remote.webviews = {"conn_*"};
    recipe.push_back(std::move(remote));
  }
  return table;
}

std::string acl_refusal_text(std::string_view key) {
  return fmt::format("Command {} not allowed by ACL", utf8::echo(key));
}

namespace {

bool entry_applies(const PermissionEntry& e, std::string_view window, std::string_view webview,
                   const CallOrigin& origin) {
  if (e.remote != !origin.local) return false;
  if (e.remote && !e.url.matches(origin.url)) return false;
  for (const auto& w : e.windows)
    if (glob_match(w, window)) return true;
  for (const auto& w : e.webviews)
    if (glob_match(w, webview)) return true;
  return false;
}

}  // namespace

AccessDecision check_command_access(const PermissionTable& table, std::string_view key, std::string_view window,
                                    std::string_view webview, const CallOrigin& origin) {
  AccessDecision d;
  if (auto it = table.denied.find(key); it != table.denied.end()) {
    for (const auto& e : it->second)
      if (entry_applies(e, window, webview, origin)) {
        d.refusal = acl_refusal_text(key);
        return d;
      }
  }
  if (auto it = table.allowed.find(key); it != table.allowed.end()) {
    for (const auto& e : it->second)
      if (entry_applies(e, window, webview, origin)) d.entries.push_back(&e);
  }
  d.allowed = !d.entries.empty();
  if (!d.allowed) d.refusal = acl_refusal_text(key);
  return d;
}

bool connector_window_may_call(std::string_view window, std::string_view command) {
  bool connector = window.starts_with("conn_");
  return connector == (command == std::string_view(kConnectorRecipeCommand));
}

}  // namespace quillo
