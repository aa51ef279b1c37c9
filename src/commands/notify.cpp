#include "commands/notify.hpp"

#include "db/settings.hpp"
#include "ipc/args_reader.hpp"
#include "ipc/table.hpp"
#include "log/log.hpp"
#include "timer/notifier.hpp"

namespace quillo {

Result<Json> notify(CallContext& ctx, const Json& args) {
  ArgsReader reader(ctx, args);
  auto title = reader.required<std::string>("title");
  auto body = reader.optional<std::string>("body");
  if (!read_notification_command_enabled(ctx.app.db)) return Json();
  // The shell registers its desktop notifier at set-up; without one nothing can be shown.
  auto notifier = ctx.app.state<Notifier>();
  if (!notifier) {
    log::debug("quillo_lib::commands::notify", "notify: no desktop notifier");
    return Json();
  }
  notifier->show(title, body.value_or(""));
  return Json();
}

void register_notify_commands(CommandTable& table) { table.add("notify", RunMode::Task, notify); }

}  // namespace quillo
