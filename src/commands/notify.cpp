#include "commands/notify.hpp"

#include "app/desktop_notifier.hpp"
#include "commands/args_reader.hpp"
#include "commands/table.hpp"
#include "db/settings.hpp"
#include "log/log.hpp"

namespace quillo {

Result<Json> notify(CallContext& ctx, const Json& args) {
  ArgsReader reader(ctx, args);
  auto title = reader.required<std::string>("title");
  auto body = reader.optional<std::string>("body");
  if (!read_notification_command_enabled(ctx.app.db)) return Json();
  auto notifier = ctx.app.state<DesktopNotifier>();
  if (!notifier) {
    log::debug("quillo_lib::commands::notify", "notify: no desktop notifier");
    return Json();
  }
  QTRY(notifier->show(title, body));
  return Json();
}

void register_notify_commands(CommandTable& table) { table.add("notify", RunMode::Task, notify); }

}  // namespace quillo
