/*
 * Holds the fixed list of providers and the small helpers that the connector commands share. A
 * window label made here is used both to open a window and to find its account again, so the two
 * sides must go through the same function.
 */
#include "commands/connectors/registry.hpp"

#include <fmt/format.h>

#include "model/utf8.hpp"

namespace quillo {

const std::vector<ConnectorProvider>& connector_providers() {
  // Built once and never changed, so pointers from `find_connector_provider` stay valid.
  static const std::vector<ConnectorProvider> providers = {
      {"slack", "Slack", "https://app.slack.com/client"},
      {"discord", "Discord", "https://discord.com/app"},
      {"telegram", "Telegram", "https://web.telegram.org/a/"},
      {"whatsapp", "WhatsApp", "https://web.whatsapp.com/"},
      {"linkedin", "LinkedIn", "https://www.linkedin.com/messaging/"},
      {"gmail", "Gmail", "https://mail.google.com/mail/"},
      {"jira", "Jira", "https://start.atlassian.com/"},
  };
  return providers;
}

const ConnectorProvider* find_connector_provider(std::string_view id) {
  for (const auto& p : connector_providers())
    if (p.id == id) return &p;
  return nullptr;
}

ConnectorRuntime fresh_runtime(const ConnectorAccount& a) {
  ConnectorRuntime r;
  r.id = a.id;
  r.provider = a.provider;
  r.label = a.label;
  r.project_id = a.project_id;
  return r;
}

std::string connector_window_label(std::string_view provider, std::string_view account_id) {
  // For "slack" and "0a1b2c3d4e5f" the label is "conn_slack_0a1b2c3d". Where byte 8 falls inside a
  // character, the whole id is used.
  std::string_view short_id = account_id;
  // Cut at 8 bytes only where a character starts there.
  if (account_id.size() > 8 && utf8::floor_boundary(account_id, 8) == 8)
    short_id = account_id.substr(0, 8);
  return fmt::format("conn_{}_{}", provider, short_id);
}

}  // namespace quillo
