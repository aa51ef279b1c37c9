#include "commands/sysnotif.hpp"

#include <algorithm>

#include "ipc/args_reader.hpp"
#include "ipc/table.hpp"
#include "platform/notification_monitor.hpp"

namespace quillo {

namespace {

constexpr std::uint32_t kDefaultWithinSecs = 86400;
constexpr std::uint32_t kDefaultLimit = 50;
constexpr std::uint32_t kMaxLimit = 500;

// Reads memory only, so it answers at once on the calling thread. A bus that refuses monitoring
// is an "unsupported" error, which the inbox shows as such.
Result<Json> list_system_notifications(CallContext& ctx, const Json& args) {
  auto within = decode_optional_arg(ctx, args, "withinSecs").value_or(kDefaultWithinSecs);
  auto limit = std::min(decode_optional_arg(ctx, args, "limit").value_or(kDefaultLimit), kMaxLimit);
  auto monitor = required_state<platform::NotificationMonitor>(ctx, "monitor");
  const auto& inbox = monitor->inbox();
  if (inbox.state() == sysnotif::Inbox::State::Unsupported)
    return AppError::unsupported("reading other applications' notifications is not possible here (" + inbox.reason() +
                                 ")");
  Json list = Json::array();
  for (const auto& n : inbox.recent(monitor->clock().now(), std::chrono::seconds(within), limit))
    list.push_back(sysnotif::notification_json(n));
  return Json{{"supported", true}, {"permission_granted", true}, {"permission_hint", nullptr}, {"notifications", list}};
}

}  // namespace

void register_sysnotif_commands(CommandTable& table) {
  table.add("list_system_notifications", RunMode::Inline, list_system_notifications);
}

}  // namespace quillo
