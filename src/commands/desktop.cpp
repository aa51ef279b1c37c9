#include "commands/desktop.hpp"

#include "desktop/coffee.hpp"
#include "desktop/system_stats.hpp"
#include "ipc/args_reader.hpp"
#include "ipc/table.hpp"

namespace quillo {

struct AwakeArgs {
  std::optional<std::uint32_t> duration_secs;
};
QUILLO_DESCRIBE_CALL(AwakeArgs, QUILLO_ARG(AwakeArgs, duration_secs, "durationSecs"));
struct JiggleArgs {
  std::optional<std::uint32_t> interval_secs;
};
QUILLO_DESCRIBE_CALL(JiggleArgs, QUILLO_ARG(JiggleArgs, interval_secs, "intervalSecs"));

namespace {

std::shared_ptr<CoffeeState> coffee(const CallContext& ctx) { return required_state<CoffeeState>(ctx, "h"); }

Result<Json> coffee_status(CallContext& ctx, const Json&) { return coffee(ctx)->snapshot().to_json(); }

Result<Json> coffee_start_awake(CallContext& ctx, const Json& args) {
  auto state = coffee(ctx);
  auto secs = read_call_args<AwakeArgs>(ctx, args).duration_secs;
  auto status = state->start_awake(secs);
  if (!status.ok()) return std::move(status).error();
  return status.value().to_json();
}

Result<Json> coffee_stop_awake(CallContext& ctx, const Json&) { return coffee(ctx)->stop_awake().to_json(); }

Result<Json> coffee_start_jiggle(CallContext& ctx, const Json& args) {
  auto state = coffee(ctx);
  auto secs = read_call_args<JiggleArgs>(ctx, args).interval_secs;
  return state->start_jiggle(secs).to_json();
}

Result<Json> coffee_stop_jiggle(CallContext& ctx, const Json&) { return coffee(ctx)->stop_jiggle().to_json(); }

Result<Json> read_system_stats(CallContext& ctx, const Json&) {
  auto state = required_state<SystemStatsState>(ctx, "s");
  return system_stats_json(state->collect());
}

}  // namespace

void register_desktop_commands(CommandTable& table) {
  // Workers, not the window thread: an inhibit is a round trip on the bus. A reading walks /proc and
  // waits on the sampler's lock: the blocking pool's, so that many readings in flight never hold
  // every command worker (and with them the decoding of every other call).
  table.add("coffee_status", RunMode::Task, coffee_status)
      .takes()
      .answers<CoffeeStatusReply>();
  table.add("coffee_start_awake", RunMode::Task, coffee_start_awake)
      .takes<AwakeArgs>()
      .answers<CoffeeStatusReply>();
  table.add("coffee_stop_awake", RunMode::Task, coffee_stop_awake)
      .takes()
      .answers<CoffeeStatusReply>();
  table.add("coffee_start_jiggle", RunMode::Task, coffee_start_jiggle)
      .takes<JiggleArgs>()
      .answers<CoffeeStatusReply>();
  table.add("coffee_stop_jiggle", RunMode::Task, coffee_stop_jiggle)
      .takes()
      .answers<CoffeeStatusReply>();
  table.add("read_system_stats", RunMode::Blocking, read_system_stats)
      .takes()
      .answers<platform::SystemStats>();
}

}  // namespace quillo
