/*
 * Turns the page's timer calls into session operations and their outcome into a JSON reply. A
 * handler takes the TimerHandle kept as app state and passes it to a timer_ function, which does
 * the work; all handlers share that one handle, so a pause acts on the session an earlier start
 * put there. The three ways of ending a session go through end_with and differ only in their
 * EndAction. Arguments are range-checked here, before the session is touched.
 */
#include "commands/timer.hpp"

#include "ipc/args_reader.hpp"
#include "model/json_forms.hpp"
#include "ipc/table.hpp"
#include "timer/session.hpp"

namespace quillo {

struct StartBlitzArgs {
  std::string task_id;
  std::string mode;
};
QUILLO_DESCRIBE_CALL(StartBlitzArgs, QUILLO_ARG(StartBlitzArgs, task_id, "taskId"), QUILLO_ARG(StartBlitzArgs, mode, "mode"));
struct QuickBreakArgs {
  std::uint32_t secs = 0;
};
QUILLO_DESCRIBE_CALL(QuickBreakArgs, QUILLO_ARG(QuickBreakArgs, secs, "secs"));

namespace {

// A break longer than a day is no break.
constexpr std::uint32_t kMaxQuickBreakSecs = 86'400;

std::shared_ptr<TimerHandle> timer_handle(const CallContext& ctx) { return required_state<TimerHandle>(ctx, "h"); }

Result<Json> end_with(CallContext& ctx, EndAction action) {
  auto h = timer_handle(ctx);
  return unit_result_to_ipc_result(timer_end_session(ctx.app, *h, action));
}

}  // namespace

Result<Json> start_blitz(CallContext& ctx, const Json& args) {
  auto h = timer_handle(ctx);
  const Db& db = required_db(ctx);
  // The names bind by position to the fields of StartBlitzArgs. Both are strings, so reordering
  // the struct would swap them without a compile error.
  auto [task_id, mode] = read_call_args<StartBlitzArgs>(ctx, args);
  // Checked before anything changes: a start with a mode of no meaning leaves a running Jolt running.
  if (mode != "count_up" && mode != "pomodoro") return AppError::bad_input("mode must be count_up or pomodoro");
  // The Pomodoro settings are read from the database at each start, in count_up mode too, so a
  // changed setting counts from the next start. parse_timer_mode sees only the two strings let
  // through above.
  auto started = timer_start_session(ctx.app, *h, task_id, read_pomodoro_config(db), parse_timer_mode(mode));
  if (!started) return std::move(started).error();
  return Json();
}

Result<Json> pause_timer(CallContext& ctx, const Json&) {
  timer_pause(ctx.app, *timer_handle(ctx));
  return Json();
}

Result<Json> resume_timer(CallContext& ctx, const Json&) {
  timer_resume(ctx.app, *timer_handle(ctx));
  return Json();
}

Result<Json> stop_timer(CallContext& ctx, const Json&) { return end_with(ctx, EndAction::Stop); }
Result<Json> finish_task(CallContext& ctx, const Json&) { return end_with(ctx, EndAction::FinishTask); }
Result<Json> skip_task(CallContext& ctx, const Json&) { return end_with(ctx, EndAction::SkipTask); }

Result<Json> finish_phase(CallContext& ctx, const Json&) {
  timer_finish_phase(ctx.app, *timer_handle(ctx));
  return Json();
}

// With no snapshot the answer is null, which is why the command is registered with an optional
// CurrentSession.
Result<Json> get_current_session(CallContext& ctx, const Json&) {
  auto s = timer_snapshot(*timer_handle(ctx));
  return answer_json(s ? std::optional(current_session_of(*s)) : std::nullopt);
}

Result<Json> start_quick_break(CallContext& ctx, const Json& args) {
  auto h = timer_handle(ctx);
  auto secs = read_call_args<QuickBreakArgs>(ctx, args).secs;
  // Both ends are allowed: 0 is refused, 1 and 86400 start a break, 86401 is refused. A refused
  // call leaves the timer as it was.
  if (secs < 1 || secs > kMaxQuickBreakSecs)
    return AppError::bad_input("secs must be 1 to " + std::to_string(kMaxQuickBreakSecs));
  timer_start_quick_break(ctx.app, *h, secs);
  return Json();
}

void register_timer_commands(CommandTable& table) {
  table.add("start_blitz", RunMode::Task, start_blitz).takes<StartBlitzArgs>().answers<std::nullptr_t>();
  table.add("pause_timer", RunMode::Task, pause_timer).takes().answers<std::nullptr_t>();
  table.add("resume_timer", RunMode::Task, resume_timer).takes().answers<std::nullptr_t>();
  table.add("stop_timer", RunMode::Task, stop_timer).takes().answers<std::nullptr_t>();
  table.add("finish_task", RunMode::Task, finish_task).takes().answers<std::nullptr_t>();
  table.add("skip_task", RunMode::Task, skip_task).takes().answers<std::nullptr_t>();
  table.add("finish_phase", RunMode::Task, finish_phase).takes().answers<std::nullptr_t>();
  table.add("get_current_session", RunMode::Task, get_current_session).takes().answers<std::optional<CurrentSession>>();
  table.add("start_quick_break", RunMode::Task, start_quick_break).takes<QuickBreakArgs>().answers<std::nullptr_t>();
}

}  // namespace quillo
