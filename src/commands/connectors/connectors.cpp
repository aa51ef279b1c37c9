#include "commands/connectors/connectors.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>

#include <fmt/format.h>

#include "app/capture_ports.hpp"
#include "app/event_names.hpp"
#include "app/events.hpp"
#include "db/fts.hpp"
#include "ipc/args_reader.hpp"
#include "ipc/permissions.hpp"
#include "ipc/table.hpp"
#include "log/log.hpp"
#include "model/ids.hpp"
#include "model/json_forms.hpp"
#include "model/utf8.hpp"

namespace quillo {

namespace {

constexpr const char* kConnectorsTarget = "quillo_lib::connectors";

// What one recipe event may carry.
constexpr std::size_t kMaxPayloadBytes = 64 * 1024;
constexpr std::size_t kMaxShortText = 512;
constexpr std::size_t kMaxBody = 16 * 1024;
constexpr std::size_t kMaxMessagesPerEvent = 200;
constexpr std::uint64_t kMaxUnread = 1'000'000;

std::int64_t now_ms(const App& app) {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(app.now().time_since_epoch()).count();
  return ms < 0 ? 0 : ms;
}

// Account ids become folder names and window labels: lower-case hex only.
bool usable_account_id(std::string_view id) {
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

Status write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return AppError::io(std::strerror(errno));
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

// Whether the window is open is asked of the shell each time, never kept.
Json account_status_json(const ConnectorRuntime& r, bool window_open) {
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

ConnectorRuntime fresh_runtime(const ConnectorAccount& a) {
  ConnectorRuntime r;
  r.id = a.id;
  r.provider = a.provider;
  r.label = a.label;
  r.project_id = a.project_id;
  return r;
}

// A failed rewrite leaves the change in memory only; the caller is told.
Status save_or_report(ConnectorsState& state) {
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
  static std::mutex mu;
  static std::mt19937 rng{std::random_device{}()};
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(app.now().time_since_epoch()).count();
  std::lock_guard lock(mu);
  for (;;) {
    std::string id = fmt::format("{:08x}{:x}", rng(), ns < 0 ? 0 : ns);
    bool taken = false;
    for (const auto& [_, a] : state.accounts)
      taken = taken || a.id.compare(0, 8, id, 0, 8) == 0;
    if (!taken) return id;
  }
}

// Text members of a recipe payload: absent or null is none, anything but short enough text fails.
Result<std::optional<std::string>> payload_text(const Json& payload, const char* key, std::size_t max) {
  if (!payload.is_object() || !payload.contains(key) || payload[key].is_null()) return std::optional<std::string>();
  const Json& v = payload[key];
  if (!v.is_string()) return AppError::bad_input(fmt::format("recipe payload `{}` must be text", key));
  const auto& s = v.get_ref<const std::string&>();
  if (s.size() > max) return AppError::bad_input(fmt::format("recipe payload `{}` is too long", key));
  return std::optional<std::string>(s);
}

Result<std::vector<IngestedMessage>> payload_messages(const Json& payload, std::int64_t event_ts) {
  std::vector<IngestedMessage> out;
  const Json& list = payload["messages"];
  if (!list.is_array()) return AppError::bad_input("recipe payload `messages` must be an array");
  if (list.size() > kMaxMessagesPerEvent) return AppError::bad_input("recipe payload holds too many messages");
  for (const Json& m : list) {
    if (!m.is_object()) return AppError::bad_input("each recipe message must be an object");
    IngestedMessage msg;
    msg.id = QTRY(payload_text(m, "id", kMaxShortText));
    msg.from = QTRY(payload_text(m, "from", kMaxShortText));
    auto body = QTRY(payload_text(m, "body", kMaxBody));
    msg.ts = m.contains("ts") && m["ts"].is_number_integer() ? m["ts"].get<std::int64_t>() : event_ts;
    if (!body || body->empty()) continue;
    msg.body = std::move(*body);
    out.push_back(std::move(msg));
  }
  return out;
}

Result<Json> recipe_event(CallContext& ctx, const Json& args) {
  auto state = connectors(ctx);
  ArgsReader r(ctx, args);
  // The page's own idea of who it is is read for its form only: the sending window decides.
  (void)r.required<std::string>("provider");
  (void)r.optional<std::string>("accountId");
  (void)r.optional<std::string>("windowLabel");
  std::string kind = r.required<std::string>("kind");
  Json payload = r.json_value("payload");
  std::optional<std::int64_t> ts = r.optional<std::int64_t>("ts");

  if (!ctx.window.starts_with("conn_")) return AppError::bad_input("recipe events come only from connector windows");
  if (dump_json(payload).size() > kMaxPayloadBytes) return AppError::bad_input("recipe payload is too large");
  if (kind.size() > kMaxShortText) return AppError::bad_input("unknown recipe event kind");

  std::string account_id, provider;
  {
    std::lock_guard lock(state->accounts_mu);
    for (const auto& [id, a] : state->accounts)
      if (connector_window_label(a.provider, a.id) == ctx.window) account_id = id, provider = a.provider;
  }
  if (account_id.empty()) return AppError::bad_input("no connector account has this window");

  std::int64_t event_ts = ts.value_or(now_ms(ctx.app));
  {
    // Everything is checked before the record changes.
    std::optional<std::string> text;
    std::vector<IngestedMessage> messages;
    std::optional<std::uint64_t> unread;
    bool has_messages = false;
    if (kind == "signin") {
      text = QTRY(payload_text(payload, "account", kMaxShortText));
    } else if (kind == "signout") {
    } else if (kind == "ingest") {
      text = QTRY(payload_text(payload, "channel", kMaxShortText));
      has_messages = payload.is_object() && payload.contains("messages");
      if (has_messages) messages = QTRY(payload_messages(payload, event_ts));
    } else if (kind == "unread") {
      const Json* count = payload.is_object() && payload.contains("count") ? &payload["count"] : nullptr;
      if (!count || !count->is_number_integer() || count->get<std::int64_t>() < 0 ||
          count->get<std::uint64_t>() > kMaxUnread)
        return AppError::bad_input("recipe payload `count` must be a whole number from 0 to 1000000");
      unread = count->get<std::uint64_t>();
    } else {
      return AppError::bad_input("unknown recipe event kind: " + utf8::echo(kind));
    }

    std::lock_guard lock(state->runtime_mu);
    auto it = state->runtime.find(account_id);
    if (it == state->runtime.end()) return AppError::bad_input("no connector account has this window");
    ConnectorRuntime& rt = it->second;
    if (kind == "signin") {
      rt.signed_in = true;
      if (text) rt.account = text;
    } else if (kind == "signout") {
      rt.signed_in = false;
      rt.account.reset();
    } else if (kind == "ingest") {
      if (text) rt.last_channel = text;
      if (has_messages) rt.last_seen_ms = event_ts;
      for (auto& m : messages) {
        if (rt.messages_seen < UINT64_MAX) ++rt.messages_seen;
        rt.messages.push_back(std::move(m));
        while (rt.messages.size() > kMaxKeptMessages) rt.messages.pop_front();
      }
    } else if (kind == "unread") {
      rt.unread = unread;
    }
  }

  Json event = Json::object();
  event["provider"] = provider;
  event["accountId"] = account_id;
  event["windowLabel"] = ctx.window;
  event["kind"] = kind;
  event["payload"] = payload;
  event["ts"] = event_ts;
  (void)emit_json_event(ctx.app, event::kWebviewEvent, event);
  return Json();
}

Result<Json> connector_open(CallContext& ctx, const Json& args) {
  auto state = connectors(ctx);
  std::string account_id = ArgsReader(ctx, args).required<std::string>("accountId");
  ConnectorAccount account;
  {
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
  request.storage_dir = account_storage_dir(ctx.app, account.id).string();
  std::lock_guard one_at_a_time(state->open_mu);
  if (!windows->is_open(request.label) && windows->open_count() >= kMaxConnectorWindows)
    return AppError::bad_input(fmt::format("{} connector windows are open, the most there can be at once: close one first",
                                           kMaxConnectorWindows));
  QTRY(windows->open(request));
  return Json(request.label);
}

Result<Json> connector_close(CallContext& ctx, const Json& args) {
  auto state = connectors(ctx);
  std::string account_id = ArgsReader(ctx, args).required<std::string>("accountId");
  std::optional<std::string> provider;
  {
    std::lock_guard lock(state->accounts_mu);
    if (auto it = state->accounts.find(account_id); it != state->accounts.end()) provider = it->second.provider;
  }
  if (!provider) return AppError::not_found();
  if (auto windows = ctx.app.state<ConnectorWindows>()) windows->close(connector_window_label(*provider, account_id));
  return Json();
}

Result<Json> connector_delete_account(CallContext& ctx, const Json& args) {
  auto state = connectors(ctx);
  std::string account_id = ArgsReader(ctx, args).required<std::string>("accountId");
  std::optional<ConnectorAccount> removed;
  std::optional<ConnectorRuntime> removed_runtime;
  {
    std::scoped_lock both(state->accounts_mu, state->runtime_mu);
    if (auto it = state->accounts.find(account_id); it != state->accounts.end()) {
      removed = it->second;
      state->accounts.erase(it);
    }
    if (auto it = state->runtime.find(account_id); it != state->runtime.end()) {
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
  if (auto windows = ctx.app.state<ConnectorWindows>())
    windows->close(connector_window_label(removed->provider, removed->id));
  // The account's web storage (cookies, sign-in) goes with it.
  if (usable_account_id(removed->id)) {
    std::error_code ec;
    std::filesystem::remove_all(account_storage_dir(ctx.app, removed->id), ec);
    if (ec) log::warn(kConnectorsTarget, "an account's web storage could not be removed", {{"error", ec.message()}});
  }
  return Json();
}

}  // namespace

const std::vector<ConnectorProvider>& connector_providers() {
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

std::filesystem::path connector_accounts_path(const std::filesystem::path& data_dir) {
  return data_dir / "connectors" / "accounts.json";
}

std::shared_ptr<ConnectorsState> load_connectors_state(const std::filesystem::path& data_dir,
                                                       std::chrono::system_clock::time_point now) {
  auto state = std::make_shared<ConnectorsState>();
  state->file = connector_accounts_path(data_dir);
  std::ifstream in(state->file, std::ios::binary);
  if (!in) return state;
  std::stringstream text;
  text << in.rdbuf();
  std::vector<ConnectorAccount> accounts;
  try {
    accounts = read_connector_accounts(text.str());
  } catch (const std::exception& e) {
    // Never overwritten: the next save would lose whatever the file still holds.
    std::string aside = state->file.string() + ".corrupt-" + format_file_stamp(now);
    std::error_code ec;
    std::filesystem::rename(state->file, aside, ec);
    log::error(kConnectorsTarget, "the connector accounts file could not be read; kept aside, starting with no accounts",
               {{"file", state->file.string()}, {"kept_as", ec ? std::string("(not moved)") : aside}, {"error", e.what()}});
    return state;
  }
  for (auto& a : accounts) {
    state->runtime[a.id] = fresh_runtime(a);
    state->accounts[a.id] = std::move(a);
  }
  return state;
}

Status save_connector_accounts(ConnectorsState& state) {
  // Held from the copy to the rename: a copy made before another save's change is never the
  // last one written.
  std::lock_guard write(state.write_mu);
  std::vector<ConnectorAccount> accounts;
  {
    std::lock_guard lock(state.accounts_mu);
    for (const auto& [_, a] : state.accounts) accounts.push_back(a);
  }
  if (state.after_copy_for_tests) state.after_copy_for_tests();
  std::string text = connector_accounts_file_text(accounts);
  std::error_code ec;
  std::filesystem::create_directories(state.file.parent_path(), ec);
  std::string temp = state.file.string() + ".part";
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return AppError::io(std::strerror(errno));
  Status st = write_all(fd, text);
  if (st.ok() && ::fsync(fd) != 0) st = AppError::io(std::strerror(errno));
  if (::close(fd) != 0 && st.ok()) st = AppError::io(std::strerror(errno));
  if (st.ok() && ::rename(temp.c_str(), state.file.c_str()) != 0) st = AppError::io(std::strerror(errno));
  if (!st.ok()) {
    ::unlink(temp.c_str());
    log::error(kConnectorsTarget, "the connector accounts file could not be written", {{"error", st.error().detail()}});
    return st;
  }
  // The rename reaches the disk with its folder.
  if (int dir = ::open(state.file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    (void)::fsync(dir);
    ::close(dir);
  }
  return {};
}

std::string connector_window_label(std::string_view provider, std::string_view account_id) {
  std::string_view short_id = account_id;
  // Cut at 8 bytes only where a character starts there.
  if (account_id.size() > 8 && utf8::floor_boundary(account_id, 8) == 8)
    short_id = account_id.substr(0, 8);
  return fmt::format("conn_{}_{}", provider, short_id);
}

void register_connector_commands(CommandTable& table) {
  table.add("connector_list", RunMode::Task, [](CallContext&, const Json&) -> Result<Json> {
    Json out = Json::array();
    for (const auto& p : connector_providers())
      out.push_back(Json{{"id", std::string(p.id)}, {"name", std::string(p.name)}, {"url", std::string(p.url)}});
    return out;
  });
  table.add("connector_accounts", RunMode::Task, [](CallContext& ctx, const Json& args) -> Result<Json> {
    auto state = connectors(ctx);
    auto provider = ArgsReader(ctx, args).optional<std::string>("providerId");
    std::vector<ConnectorAccount> out;
    {
      std::lock_guard lock(state->accounts_mu);
      for (const auto& [_, a] : state->accounts)
        if (!provider || a.provider == *provider) out.push_back(a);
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const auto& a, const auto& b) { return a.created_at_ms < b.created_at_ms; });
    return Json(out);
  });
  table.add("connector_add_account", RunMode::Task, [](CallContext& ctx, const Json& args) -> Result<Json> {
    auto state = connectors(ctx);
    ArgsReader r(ctx, args);
    std::string provider = r.required<std::string>("providerId");
    std::string label = r.required<std::string>("label");
    auto project = r.optional<std::string>("projectId");
    if (!find_connector_provider(provider)) return AppError::bad_input("unknown provider: " + utf8::echo(provider));
    ConnectorAccount account;
    account.provider = provider;
    account.label = std::string(trim_unicode_white_space(label));
    account.project_id = project;
    account.created_at_ms = now_ms(ctx.app);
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
  });
  table.add("connector_rename_account", RunMode::Task, [](CallContext& ctx, const Json& args) -> Result<Json> {
    auto state = connectors(ctx);
    ArgsReader r(ctx, args);
    std::string id = r.required<std::string>("accountId");
    std::string label = r.required<std::string>("label");
    auto project = r.optional<std::string>("projectId");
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
        if (auto it = state->accounts.find(id); it != state->accounts.end()) it->second = before;
      }
      copy_to_runtime(before);
      return std::move(st).error();
    }
    return Json(changed);
  });
  table.add("connector_status", RunMode::Task, [](CallContext& ctx, const Json& args) -> Result<Json> {
    auto state = connectors(ctx);
    std::string id = ArgsReader(ctx, args).required<std::string>("accountId");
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
    auto it = state->runtime.find(id);
    if (it == state->runtime.end()) return AppError::not_found();
    return account_status_json(it->second, open);
  });
  table.add("connector_recent", RunMode::Task, [](CallContext& ctx, const Json& args) -> Result<Json> {
    auto state = connectors(ctx);
    ArgsReader r(ctx, args);
    std::string id = r.required<std::string>("accountId");
    auto limit = r.optional<std::uint64_t>("limit");
    std::size_t n = limit ? std::min<std::uint64_t>(*limit, kMaxKeptMessages) : 50;
    Json out = Json::array();
    std::lock_guard lock(state->runtime_mu);
    auto it = state->runtime.find(id);
    if (it == state->runtime.end()) return out;
    const auto& messages = it->second.messages;
    for (auto m = messages.rbegin(); m != messages.rend() && out.size() < n; ++m) out.push_back(message_json(*m));
    return out;
  });
  table.add("connector_open", RunMode::Task, connector_open);
  table.add("connector_close", RunMode::Task, connector_close);
  table.add("connector_delete_account", RunMode::Task, connector_delete_account);
  table.add(kConnectorRecipeCommand, RunMode::Task, recipe_event).callers = Callers::ConnectorViews;
}

}  // namespace quillo
