/*
 * Takes in what a connector window reports about its page and keeps the account's live status up
 * to date. An event passes size and sender checks, is matched to an account by its window label,
 * and is parsed by kind into local values. Only then is `runtime_mu` taken and the record changed,
 * so a malformed event changes nothing. At the end the event is passed on to the rest of the app
 * under the provider and account found here, not those the page gave.
 */
#include "commands/connectors/recipe.hpp"

#include <fmt/format.h>

#include "app/event_names.hpp"
#include "app/events.hpp"
#include "commands/connectors/registry.hpp"
#include "ipc/args_reader.hpp"
#include "model/utf8.hpp"

namespace quillo {

namespace {

// What one recipe event may carry.
constexpr std::size_t kMaxPayloadBytes = 64 * 1024;
// The text limits count bytes, not characters.
constexpr std::size_t kMaxShortText = 512;
constexpr std::size_t kMaxBody = 16 * 1024;
// As many as an account keeps, so one full event can replace the whole queue.
constexpr std::size_t kMaxMessagesPerEvent = 200;
constexpr std::uint64_t kMaxUnread = 1'000'000;

// Text members of a recipe payload: absent or null is none, anything but short enough text fails.
Result<std::optional<std::string>> payload_text(const Json& payload, const char* key, std::size_t max) {
  if (!payload.is_object() || !payload.contains(key) || payload[key].is_null()) return std::optional<std::string>();
  const Json& v = payload[key];
  if (!v.is_string()) return AppError::bad_input(fmt::format("recipe payload `{}` must be text", key));
  const auto& s = v.get_ref<const std::string&>();
  if (s.size() > max) return AppError::bad_input(fmt::format("recipe payload `{}` is too long", key));
  return std::optional<std::string>(s);
}

// One malformed entry fails the whole list, while an entry with no body or an empty one is merely
// left out. The caller must already have checked that the payload is an object with a "messages"
// member.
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
    // A missing time, or one that is not an integer, falls back to the time of the event.
    msg.ts = m.contains("ts") && m["ts"].is_number_integer() ? m["ts"].get<std::int64_t>() : event_ts;
    if (!body || body->empty()) continue;
    msg.body = std::move(*body);
    out.push_back(std::move(msg));
  }
  return out;
}

}  // namespace

std::int64_t connector_now_ms(const App& app) {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(app.now().time_since_epoch()).count();
  return ms < 0 ? 0 : ms;
}

Result<Json> connector_recipe_event(CallContext& ctx, const Json& args) {
  auto state = required_state<ConnectorsState>(ctx, "state");
  // The page's own idea of who it is is read for its form only: the sending window decides.
  auto call = read_call_args<RecipeEventArgs>(ctx, args);
  std::string kind = std::move(call.kind);
  Json payload = std::move(call.payload);
  std::optional<std::int64_t> ts = call.ts;

  if (!ctx.window.starts_with("conn_")) return AppError::bad_input("recipe events come only from connector windows");
  // Measured on the payload written out as JSON text, so names and punctuation count too.
  if (dump_json(payload).size() > kMaxPayloadBytes) return AppError::bad_input("recipe payload is too large");
  if (kind.size() > kMaxShortText) return AppError::bad_input("unknown recipe event kind");

  std::string account_id, provider;
  {
    // The label holds just the start of the id, so it cannot be turned back into an account. Each
    // account's label is built and compared instead.
    std::lock_guard lock(state->accounts_mu);
    for (const auto& [id, a] : state->accounts)
      if (connector_window_label(a.provider, a.id) == ctx.window) account_id = id, provider = a.provider;
  }
  if (account_id.empty()) return AppError::bad_input("no connector account has this window");

  std::int64_t event_ts = ts.value_or(connector_now_ms(ctx.app));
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
      // Zero and 1000000 both pass. A negative number, a fraction or text is refused.
      if (!count || !count->is_number_integer() || count->get<std::int64_t>() < 0 ||
          count->get<std::uint64_t>() > kMaxUnread)
        return AppError::bad_input("recipe payload `count` must be a whole number from 0 to 1000000");
      unread = count->get<std::uint64_t>();
    } else {
      return AppError::bad_input("unknown recipe event kind: " + utf8::echo(kind));
    }

    std::lock_guard lock(state->runtime_mu);
    auto it = state->runtime.find(account_id);
    // The account can be deleted between the lookup by window and this lock.
    if (it == state->runtime.end()) return AppError::bad_input("no connector account has this window");
    ConnectorRuntime& rt = it->second;
    if (kind == "signin") {
      rt.signed_in = true;
      // A sign-in that names no account leaves the name already known.
      if (text) rt.account = text;
    } else if (kind == "signout") {
      rt.signed_in = false;
      rt.account.reset();
    } else if (kind == "ingest") {
      if (text) rt.last_channel = text;
      // Set even when the list is empty: the page did report its messages.
      if (has_messages) rt.last_seen_ms = event_ts;
      for (auto& m : messages) {
        // Counts every message taken in, including those dropped since: after 250 messages this is
        // 250 while the queue holds the last 200. Message ids are not compared, so a message
        // reported twice counts twice.
        if (rt.messages_seen < UINT64_MAX) ++rt.messages_seen;
        rt.messages.push_back(std::move(m));
        while (rt.messages.size() > kMaxKeptMessages) rt.messages.pop_front();
      }
    } else if (kind == "unread") {
      rt.unread = unread;
    }
  }

  // Built after `runtime_mu` is released. The payload goes out as it came, including messages that
  // were skipped for having no body.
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

}  // namespace quillo
