/*
 * Reads a title and an optional body and hands them to the registered desktop notifier; a
 * switched-off setting or a missing notifier answers null just as success does, so the page cannot
 * tell them apart.
 */
#include "commands/notify.hpp"

#include "db/settings.hpp"
#include "ipc/args_reader.hpp"
#include "ipc/table.hpp"
#include "log/log.hpp"
#include "timer/notifier.hpp"

namespace quillo {

struct NotifyArgs {
  std::string title;
  OptStr body;
};
QUILLO_DESCRIBE_CALL(NotifyArgs, QUILLO_ARG(NotifyArgs, title, "title"), QUILLO_ARG(NotifyArgs, body, "body"));

Result<Json> notify(CallContext& ctx, const Json& args) {
  auto [title, body] = read_call_args<NotifyArgs>(ctx, args);
  // Checked before the notifier is looked up, so nothing is logged while notifications are off.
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

void register_notify_commands(CommandTable& table) { table.add("notify", RunMode::Task, notify).takes<NotifyArgs>().answers<std::nullptr_t>(); }

}  // namespace quillo
