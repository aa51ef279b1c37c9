/*
 * Passes update checks, installation and restart on to the updater and to the process control, and
 * relays installation progress to the page as events. Installing does not restart the program; the
 * page has to call restart_app for that.
 */
#include "commands/updater.hpp"

#include "app/event_names.hpp"
#include "app/events.hpp"
#include "app/process_control.hpp"
#include "ipc/table.hpp"
#include "updater/updater.hpp"

namespace quillo {

namespace {

Result<Json> check_for_update(CallContext& ctx, const Json&) { return updater::check(ctx.app); }

// Progress goes to every window as {event, data}, the form the page's updater reads.
Result<Json> install_update(CallContext& ctx, const Json&) {
  const App& app = ctx.app;
  // A missing value becomes null for Started and 0 for Progress; other events carry an empty data
  // object. Started without a size gives {"event":"Started","data":{"contentLength":null}}.
  auto progress = [&app](std::string_view event, std::optional<std::uint64_t> value) {
    Json data = Json::object();
    if (event == "Started") data["contentLength"] = value ? Json(*value) : Json();
    else if (event == "Progress") data["chunkLength"] = value.value_or(0);
    Json payload = Json::object();
    payload["event"] = std::string(event);
    payload["data"] = std::move(data);
    (void)emit_json_event(app, event::kUpdaterProgress, payload);
  };
  return unit_result_to_ipc_result(updater::install(ctx.app, progress));
}

Result<Json> restart_app(CallContext& ctx, const Json&) {
  // The process control is optional state, so its absence is an ordinary error reply.
  auto process = ctx.app.state<ProcessControl>();
  if (!process) return AppError::unsupported("the program cannot restart itself here");
  return unit_result_to_ipc_result(process->restart());
}

}  // namespace

void register_updater_commands(CommandTable& t) {
  t.add("check_for_update", RunMode::Blocking, check_for_update).takes().answers<std::optional<updater::UpdateOffer>>();
  t.add("install_update", RunMode::Blocking, install_update).takes().answers<std::nullptr_t>();
  t.add("restart_app", RunMode::Inline, restart_app).takes().answers<std::nullptr_t>();
}

}  // namespace quillo
