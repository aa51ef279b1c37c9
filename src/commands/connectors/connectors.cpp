/*
 * Carries out the commands that list, add, rename, delete, open and watch connector accounts. Each
 * handler takes the shared `ConnectorsState`, reads its arguments, and works on copies taken under
 * short locks, so that file and window work runs without the map locks. Commands that change
 * accounts alter memory first, because the save writes what the maps hold, and undo the change if
 * the save fails. An account's id ties everything together: it is the key of both maps, names the
 * storage folder, and its start is part of the window label. Registration at the end binds the
 * handlers to their names and argument types.
 */
#include "commands/connectors/connectors.hpp"

#include "commands/connectors/recipe.hpp"

#include <algorithm>
#include <random>

#include <fmt/format.h>

#include "app/capture_ports.hpp"
#include "ipc/args_reader.hpp"
#include "ipc/permissions.hpp"
#include "ipc/table.hpp"
#include "log/log.hpp"
#include "model/json_forms.hpp"
#include "model/utf8.hpp"
#include "model/white_space.hpp"

namespace quillo {

struct AccountArgs {
  std::string account_id;
};
QUILLO_DESCRIBE_CALL(AccountArgs, QUILLO_ARG(AccountArgs, account_id, "accountId"));
// Without a provider id the listing covers the accounts of every provider.
struct ProviderArgs {
  OptStr provider_id;
};
QUILLO_DESCRIBE_CALL(ProviderArgs, QUILLO_ARG(ProviderArgs, provider_id, "providerId"));
struct AddAccountArgs {
  std::string provider_id;
  std::string label;
  OptStr project_id;
};
QUILLO_DESCRIBE_CALL(AddAccountArgs, QUILLO_ARG(AddAccountArgs, provider_id, "providerId"),
                     QUILLO_ARG(AddAccountArgs, label, "label"), QUILLO_ARG(AddAccountArgs, project_id, "projectId"));
// The project is replaced along with the label, so a call that leaves it out clears the account's
// project.
struct RenameAccountArgs {
  std::string account_id;
  std::string label;
  OptStr project_id;
};
QUILLO_DESCRIBE_CALL(RenameAccountArgs, QUILLO_ARG(RenameAccountArgs, account_id, "accountId"),
                     QUILLO_ARG(RenameAccountArgs, label, "label"), QUILLO_ARG(RenameAccountArgs, project_id, "projectId"));
struct RecentArgs {
  std::string account_id;
  std::optional<std::uint64_t> limit;
};
QUILLO_DESCRIBE_CALL(RecentArgs, QUILLO_ARG(RecentArgs, account_id, "accountId"), QUILLO_ARG(RecentArgs, limit, "limit"));
QUILLO_DESCRIBE(ConnectorProvider, QUILLO_MEMBER(ConnectorProvider, id), QUILLO_MEMBER(ConnectorProvider, name),
                QUILLO_MEMBER(ConnectorProvider, url));

namespace {

constexpr const char* kConnectorsTarget = "quillo_lib::connectors";

// Account ids become folder names and window labels: lower-case hex only.
bool usable_account_id(std::string_view id) {
  // Ids from `new_account_id` fit easily: 8 digits and then at most 16. Refusing dots and slashes
  // keeps the id a single folder name, and refusing an empty id matters because the storage path
  // would then be the connectors folder itself, which also holds the accounts file.
  if (id.empty() || id.size() > 64) return false;
  for (char c : id)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// "http://127.0.0.1:<port>/..." only.
bool is_loopback_http(std::string_view url) {
  constexpr std::string_view prefix = "http://127.0.0.1:";
  if (!url.starts_with(prefix)) return false;
  std::size_t i = prefix.size();
  while (i < url.size() && url[i] >= '0' && url[i] <= '9') ++i;
  return i > prefix.size() && (i == url.size() || url[i] == '/');
}

// Whether the window is open is asked of the shell each time, never kept.
Json account_status_json(const ConnectorRuntime& r, bool window_open) {
  // Values that no recipe event has reported yet are sent as null, which lets the caller tell "not
  // known" from a real false or zero.
  Json j = Json::object();
  j["id"] = r.id;
  j["provider"] = r.provider;
  j["label"] = r.label;
  j["project_id"] = r.project_id ? Json(*r.project_id) : Json();
  j["window_open"] = window_open;
  j["signed_in"] = r.signed_in ? Json(*r.signed_in) : Json();
  j["account"] = r.account ? Json(*r.account) : Json();
  j["last_channel"] = r.last_channel ? Json(*r.last_channel) : Json();
  j["unread"] = r.unread ? Json(*r.unread) : Json();
  j["messages_seen"] = r.messages_seen;
  j["last_seen_ms"] = r.last_seen_ms ? Json(*r.last_seen_ms) : Json();
  return j;
}

Json message_json(const IngestedMessage& m) {
  Json j = Json::object();
  j["id"] = m.id ? Json(*m.id) : Json();
  j["from"] = m.from ? Json(*m.from) : Json();
  j["body"] = m.body;
  j["ts"] = m.ts;
  return j;
}

// A failed rewrite leaves the change in memory only; the caller is told.
Status save_or_report(ConnectorsState& state) {
  // The change is not undone here: each caller puts its own maps back when this returns an error.
  if (auto st = save_connector_accounts(state); !st.ok())
    return AppError::io("the connector accounts could not be saved: " + st.error().detail());
  return {};
}

std::shared_ptr<ConnectorsState> connectors(CallContext& ctx) { return required_state<ConnectorsState>(ctx, "state"); }

std::filesystem::path account_storage_dir(const App& app, std::string_view id) {
  return app.data_dir / "connectors" / std::string(id);
}

// Random first, so that the window label (the id's first 8 characters) tells accounts apart.
std::string new_account_id(const App& app, const ConnectorsState& state) {
  // The generator is shared by all calls, hence its own mutex. The caller must also hold
  // `accounts_mu`, since the loop below walks the accounts map.
  static std::mutex mu;
  static std::mt19937 rng{std::random_device{}()};
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(app.now().time_since_epoch()).count();
  std::lock_guard lock(mu);
  for (;;) {
    // The random part is padded to exactly 8 digits: a draw of 0x1a2b gives "00001a2b", followed
    // by the time in hex. Without the padding, digits of the time would slip into the part that
    // the window label uses.
    std::string id = fmt::format("{:08x}{:x}", rng(), ns < 0 ? 0 : ns);
    bool taken = false;
    // Only the first 8 characters are compared, whatever the provider. On a clash the loop draws a
    // new random part and keeps the same time.
    for (const auto& [_, a] : state.accounts)
      taken = taken || a.id.compare(0, 8, id, 0, 8) == 0;
    if (!taken) return id;
  }
}

// Looks the account up, checks that its provider and id can still be used, builds the window
// request and hands it to the window service. The answer is the window's label, the same one
// `connector_recipe_event` later matches to find the account.
Result<Json> connector_open(CallContext& ctx, const Json& args) {
  auto state = connectors(ctx);
  std::string account_id = read_call_args<AccountArgs>(ctx, args).account_id;
  ConnectorAccount account;
  {
    // The account is copied out so that `accounts_mu` is free again before `open_mu` is taken: the
    // two are not to be held together.
    std::lock_guard lock(state->accounts_mu);
    auto it = state->accounts.find(account_id);
    if (it == state->accounts.end()) return AppError::not_found();
    account = it->second;
  }
  const ConnectorProvider* provider = find_connector_provider(account.provider);
  // An account of a provider this version no longer offers (a file of another version).
  if (!provider) return AppError::unsupported("the provider " + utf8::echo(account.provider) + " is not offered here");
  if (!usable_account_id(account.id)) return AppError::bad_input("this account's id cannot name a window");
  auto windows = ctx.app.state<ConnectorWindows>();
  if (!windows) return AppError::unsupported("connector windows are not available");

  ConnectorWindowRequest request;
  request.label = connector_window_label(account.provider, account.id);
  request.title = fmt::format("{} \u2014 {}", provider->name, account.label);
  request.url = std::string(provider->url);
  // Journeys point every connector at a page of their own on the loopback interface.
  if (const char* test_url = std::getenv("QUILLO_CONNECTOR_TEST_URL"); test_url && is_loopback_http(test_url)) {
    request.url = test_url;
    request.recipe_origins.push_back(test_url);
  }
  // The folder is named by the id and not by the label, so renaming an account keeps its sign-in.
  request.storage_dir = account_storage_dir(ctx.app, account.id).string();
  // Held over both the count and the open. Otherwise two calls could each see 11 open windows and
  // together end with 13.
  std::lock_guard one_at_a_time(state->open_mu);
  // A window that is already open adds nothing to the count, so its request goes through even when
  // the cap is reached.
  if (!windows->is_open(request.label) && windows->open_count() >= kMaxConnectorWindows)
    return AppError::bad_input(fmt::format("{} connector windows are open, the most there can be at once: close one first",
                                           kMaxConnectorWindows));
  QTRY(windows->open(request));
  return Json(request.label);
}

Result<Json> connector_close(CallContext& ctx, const Json& args) {
  auto state = connectors(ctx);
  std::string account_id = read_call_args<AccountArgs>(ctx, args).account_id;
  // Only the provider is needed, to rebuild the window label. It stays empty when the account is
  // unknown, and that is the not-found case below.
  std::optional<std::string> provider;
  {
    std::lock_guard lock(state->accounts_mu);
    if (auto it = state->accounts.find(account_id); it != state->accounts.end()) provider = it->second.provider;
  }
  if (!provider) return AppError::not_found();
  if (auto windows = ctx.app.state<ConnectorWindows>()) windows->close(connector_window_label(*provider, account_id));
  return Json();
}

// Works in an order that can be undone up to the save: take the account out of both maps, rewrite
// the file, and only then close the window and delete its storage. A failed save puts both records
// back and leaves window and storage alone.
Result<Json> connector_delete_account(CallContext& ctx, const Json& args) {
  auto state = connectors(ctx);
  std::string account_id = read_call_args<AccountArgs>(ctx, args).account_id;
  std::optional<ConnectorAccount> removed;
  std::optional<ConnectorRuntime> removed_runtime;
  {
    // Taken together, so that no one holding both locks sees the account in one map and not in the
    // other.
    std::scoped_lock both(state->accounts_mu, state->runtime_mu);
    if (auto it = state->accounts.find(account_id); it != state->accounts.end()) {
      removed = it->second;
      state->accounts.erase(it);
    }
    if (auto it = state->runtime.find(account_id); it != state->runtime.end()) {
      // Kept for the way back: the messages, unread count and sign-in state are in memory only and
      // could not be read again from the file.
      removed_runtime = std::move(it->second);
      state->runtime.erase(it);
    }
  }
  if (!removed) return AppError::not_found();
  // The file first: an account the file still lists keeps its window storage.
  if (auto st = save_or_report(*state); !st.ok()) {
    std::scoped_lock both(state->accounts_mu, state->runtime_mu);
    state->accounts[removed->id] = *removed;
    if (removed_runtime) state->runtime[removed->id] = std::move(*removed_runtime);
    return std::move(st).error();
  }
  // The window is asked to close before the folder it uses is removed.
  if (auto windows = ctx.app.state<ConnectorWindows>())
    windows->close(connector_window_label(removed->provider, removed->id));
  // The account's web storage (cookies, sign-in) goes with it.
  if (usable_account_id(removed->id)) {
    // By now the account is gone from the file, so a folder that cannot be removed is logged and
    // the call still succeeds.
    std::error_code ec;
    std::filesystem::remove_all(account_storage_dir(ctx.app, removed->id), ec);
    if (ec) log::warn(kConnectorsTarget, "an account's web storage could not be removed", {{"error", ec.message()}});
  }
  return Json();
}

Result<Json> connector_list(CallContext&, const Json&) {
  return answer_json(connector_providers());
}

Result<Json> connector_accounts(CallContext& ctx, const Json& args) {
  auto state = connectors(ctx);
  auto provider = read_call_args<ProviderArgs>(ctx, args).provider_id;
  std::vector<ConnectorAccount> out;
  {
    std::lock_guard lock(state->accounts_mu);
    for (const auto& [_, a] : state->accounts)
      if (!provider || a.provider == *provider) out.push_back(a);
  }
  // The map yields accounts by id, which starts with random digits, so they are put in order of
  // creation. Accounts made in the same millisecond stay in id order.
  std::stable_sort(out.begin(), out.end(),
                   [](const auto& a, const auto& b) { return a.created_at_ms < b.created_at_ms; });
  return Json(out);
}

// Puts the account into both maps under one lock, then saves. The id is drawn under that same
// lock, so two calls side by side cannot pick the same first 8 characters.
Result<Json> connector_add_account(CallContext& ctx, const Json& args) {
  auto state = connectors(ctx);
  auto [provider, label, project] = read_call_args<AddAccountArgs>(ctx, args);
  if (!find_connector_provider(provider)) return AppError::bad_input("unknown provider: " + utf8::echo(provider));
  ConnectorAccount account;
  account.provider = provider;
  // Only the white space around the label is removed. A label of nothing but spaces is stored as
  // empty text and is not refused.
  account.label = std::string(trim_unicode_white_space(label));
  account.project_id = project;
  account.created_at_ms = connector_now_ms(ctx.app);
  {
    std::scoped_lock both(state->accounts_mu, state->runtime_mu);
    account.id = new_account_id(ctx.app, *state);
    state->accounts[account.id] = account;
    state->runtime[account.id] = fresh_runtime(account);
  }
  // An account the file does not hold would be gone after a restart: it is not kept.
  if (auto st = save_or_report(*state); !st.ok()) {
    std::scoped_lock both(state->accounts_mu, state->runtime_mu);
    state->accounts.erase(account.id);
    state->runtime.erase(account.id);
    return std::move(st).error();
  }
  return Json(account);
}

// Changes the stored account, copies the new label and project to the live status, then saves. If
// the save fails, the earlier values are written back to both places.
Result<Json> connector_rename_account(CallContext& ctx, const Json& args) {
  auto state = connectors(ctx);
  auto [id, label, project] = read_call_args<RenameAccountArgs>(ctx, args);
  ConnectorAccount changed, before;
  {
    std::lock_guard lock(state->accounts_mu);
    auto it = state->accounts.find(id);
    if (it == state->accounts.end()) return AppError::not_found();
    before = it->second;
    it->second.label = std::string(trim_unicode_white_space(label));
    it->second.project_id = project;
    changed = it->second;
  }
  // Takes `runtime_mu` by itself, after `accounts_mu` has been released. It touches only the label
  // and project, so messages and sign-in state survive a rename.
  auto copy_to_runtime = [&](const ConnectorAccount& a) {
    std::lock_guard lock(state->runtime_mu);
    if (auto it = state->runtime.find(id); it != state->runtime.end()) {
      it->second.label = a.label;
      it->second.project_id = a.project_id;
    }
  };
  copy_to_runtime(changed);
  if (auto st = save_or_report(*state); !st.ok()) {
    {
      std::lock_guard lock(state->accounts_mu);
      // Looked up again because the account may have been deleted while the file was being
      // written. Assigning by key would bring it back.
      if (auto it = state->accounts.find(id); it != state->accounts.end()) it->second = before;
    }
    copy_to_runtime(before);
    return std::move(st).error();
  }
  return Json(changed);
}

// Reads the live status in two steps: first the provider, which the window label needs, then,
// after the shell has answered, the full record.
Result<Json> connector_status(CallContext& ctx, const Json& args) {
  auto state = connectors(ctx);
  std::string id = read_call_args<AccountArgs>(ctx, args).account_id;
  std::string provider;
  {
    std::lock_guard lock(state->runtime_mu);
    auto it = state->runtime.find(id);
    if (it == state->runtime.end()) return AppError::not_found();
    provider = it->second.provider;
  }
  // Asked without the lock: the answer comes from the main thread.
  auto windows = ctx.app.state<ConnectorWindows>();
  bool open = windows && windows->is_open(connector_window_label(provider, id));
  std::lock_guard lock(state->runtime_mu);
  // The account may have been deleted while no lock was held, so the earlier iterator must not be
  // used and a missing entry is possible again.
  auto it = state->runtime.find(id);
  if (it == state->runtime.end()) return AppError::not_found();
  return account_status_json(it->second, open);
}

Result<Json> connector_recent(CallContext& ctx, const Json& args) {
  auto state = connectors(ctx);
  auto [id, limit] = read_call_args<RecentArgs>(ctx, args);
  // No limit means 50 messages, a limit of 500 is cut to the 200 that are kept, and 0 gives an
  // empty list.
  std::size_t n = limit ? std::min<std::uint64_t>(*limit, kMaxKeptMessages) : 50;
  Json out = Json::array();
  std::lock_guard lock(state->runtime_mu);
  auto it = state->runtime.find(id);
  // An unknown account gives an empty list here, where `connector_status` answers not found.
  if (it == state->runtime.end()) return out;
  const auto& messages = it->second.messages;
  // The queue holds the oldest first, so walking it backwards returns the newest first.
  for (auto m = messages.rbegin(); m != messages.rend() && out.size() < n; ++m) out.push_back(message_json(*m));
  return out;
}

}  // namespace

void register_connector_commands(CommandTable& table) {
  table.add("connector_list", RunMode::Task, connector_list).takes().answers<std::vector<ConnectorProvider>>();
  table.add("connector_accounts", RunMode::Task, connector_accounts).takes<ProviderArgs>().answers<std::vector<ConnectorAccount>>();
  table.add("connector_add_account", RunMode::Task, connector_add_account).takes<AddAccountArgs>().answers<ConnectorAccount>();
  table.add("connector_rename_account", RunMode::Task, connector_rename_account).takes<RenameAccountArgs>().answers<ConnectorAccount>();
  table.add("connector_status", RunMode::Task, connector_status).takes<AccountArgs>().answers<Json>();
  table.add("connector_recent", RunMode::Task, connector_recent).takes<RecentArgs>().answers<Json>();
  table.add("connector_open", RunMode::Task, connector_open).takes<AccountArgs>().answers<std::string>();
  table.add("connector_close", RunMode::Task, connector_close).takes<AccountArgs>().answers<std::nullptr_t>();
  table.add("connector_delete_account", RunMode::Task, connector_delete_account).takes<AccountArgs>().answers<std::nullptr_t>();
  // The one command here that names its callers: it is meant for the connector windows, and the
  // handler checks the window label as well.
  table.add(kConnectorRecipeCommand, RunMode::Task, connector_recipe_event)
      .takes<RecipeEventArgs>()
      .answers<std::nullptr_t>()
      .callers = Callers::ConnectorViews;
}

}  // namespace quillo
