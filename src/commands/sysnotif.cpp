#include "commands/sysnotif.hpp"

#include <algorithm>

#include "ipc/args_reader.hpp"
#include "ipc/table.hpp"
#include "model/json_forms.hpp"
#include "platform/notification_monitor.hpp"

namespace quillo {

struct SystemNotificationsArgs {
  std::optional<std::uint32_t> within_secs;
  std::optional<std::uint32_t> limit;
};
QUILLO_DESCRIBE_CALL(SystemNotificationsArgs, QUILLO_ARG(SystemNotificationsArgs, within_secs, "withinSecs"),
                     QUILLO_ARG(SystemNotificationsArgs, limit, "limit"));
// Where the notifications can be read at all, they can be read without a permission to ask.
struct SystemNotificationsResult {
  bool supported = true;
  bool permission_granted = true;
  std::optional<std::string> permission_hint;
  std::vector<sysnotif::SystemNotification> notifications;
};
QUILLO_DESCRIBE(SystemNotificationsResult, QUILLO_MEMBER(SystemNotificationsResult, supported),
                QUILLO_MEMBER(SystemNotificationsResult, permission_granted),
                QUILLO_MEMBER(SystemNotificationsResult, permission_hint),
                QUILLO_MEMBER(SystemNotificationsResult, notifications));

namespace {

constexpr std::uint32_t kDefaultWithinSecs = 86400;
constexpr std::uint32_t kDefaultLimit = 50;
constexpr std::uint32_t kMaxLimit = 500;

// Reads memory only, so it answers at once on the calling thread. A bus that refuses monitoring
// is an "unsupported" error, which the inbox shows as such.
Result<Json> list_system_notifications(CallContext& ctx, const Json& args) {
  auto a = read_call_args<SystemNotificationsArgs>(ctx, args);
  auto within = a.within_secs.value_or(kDefaultWithinSecs);
  auto limit = std::min(a.limit.value_or(kDefaultLimit), kMaxLimit);
  auto monitor = required_state<platform::NotificationMonitor>(ctx, "monitor");
  const auto& inbox = monitor->inbox();
  if (inbox.state() == sysnotif::Inbox::State::Unsupported)
    return AppError::unsupported("reading other applications' notifications is not possible here (" + inbox.reason() +
                                 ")");
  SystemNotificationsResult out;
  for (const auto& n : inbox.recent(monitor->clock().now(), std::chrono::seconds(within), limit))
    out.notifications.push_back(sysnotif::system_notification_of(n));
  return answer_json(out);
}

}  // namespace

void register_sysnotif_commands(CommandTable& table) {
  table.add("list_system_notifications", RunMode::Inline, list_system_notifications).takes<SystemNotificationsArgs>().answers<SystemNotificationsResult>();
}

}  // namespace quillo
