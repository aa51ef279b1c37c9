#pragma once
// What connectors there are and what the app holds of each account while it runs: the providers
// offered, the accounts (as the accounts file lists them) and each account's live status (signed
// in, unread count, messages seen), which lives in memory only and is fed by the recipe script of
// its window.
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/side_records.hpp"

namespace quillo {

struct ConnectorProvider {
  std::string_view id;
  std::string_view name;
  std::string_view url;  // the page a new window opens on
};
// slack, discord, telegram, whatsapp, linkedin, gmail, jira.
const std::vector<ConnectorProvider>& connector_providers();
const ConnectorProvider* find_connector_provider(std::string_view id);

struct IngestedMessage {
  std::optional<std::string> id;
  std::optional<std::string> from;
  std::string body;
  std::int64_t ts = 0;
};

struct ConnectorRuntime {
  std::string id, provider, label;
  std::optional<std::string> project_id;
  std::optional<bool> signed_in;
  std::optional<std::string> account;
  std::optional<std::string> last_channel;
  std::optional<std::uint64_t> unread;
  std::uint64_t messages_seen = 0;
  std::optional<std::int64_t> last_seen_ms;
  std::deque<IngestedMessage> messages;  // oldest first, at most kMaxKeptMessages
};

inline constexpr std::size_t kMaxKeptMessages = 200;

// A new account's live status: nothing known yet.
ConnectorRuntime fresh_runtime(const ConnectorAccount& a);

// Four locks, never held one inside another except these two ways: `accounts_mu` and `runtime_mu`
// are taken together with one std::scoped_lock; `write_mu` is held from the copy of the accounts
// to the rename of the file, and `accounts_mu` is taken inside it for the copy alone.
struct ConnectorsState {
  std::filesystem::path file;  // connectors/accounts.json
  std::mutex accounts_mu;
  std::map<std::string, ConnectorAccount> accounts;
  std::mutex runtime_mu;
  std::map<std::string, ConnectorRuntime> runtime;
  std::mutex write_mu;  // one rewrite of the file at a time, from the copy it writes
  std::mutex open_mu;   // one window opened at a time, so the cap holds for calls side by side
  // Tests only: runs inside a rewrite, once the accounts to write are copied.
  std::function<void()> after_copy_for_tests;
};

// Each connector window brings a web context of its own (two processes, about 90 MiB).
inline constexpr std::size_t kMaxConnectorWindows = 12;

// "conn_" + provider + "_" + the first 8 bytes of the account id (the whole id when shorter).
std::string connector_window_label(std::string_view provider, std::string_view account_id);

}  // namespace quillo
