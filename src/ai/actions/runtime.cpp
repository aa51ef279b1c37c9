// The actions on the running program: start a Jolt, take a quick break, enter or leave focus
// mode, and the undo records they write.
#include <algorithm>
#include <mutex>

#include "ai/actions/common.hpp"
#include "app/window_modes.hpp"
#include "db/tasks.hpp"
#include "timer/session.hpp"

namespace quillo::ai {

namespace {

// A break longer than a day is no break; minutes are bounded before they become seconds.
constexpr std::int64_t kMaxBreakMinutes = 1440;

// No usable number means 5 minutes; otherwise the value is pulled into 1 to 1440, so 0 becomes 1
// and 5000 becomes 1440. Both the proposal and the start call this, so a payload is bounded again
// before it is used.
std::int64_t break_minutes(const SortedJson& obj) {
  auto m = int_of(obj, "minutes");
  if (!m) return 5;
  return std::clamp<std::int64_t>(*m, 1, kMaxBreakMinutes);
}

// The mode stays plain text, "count_up" when absent, and is parsed only when the session starts.
// The task is loaded for its title, and a failed lookup ends the proposal.
Result<Proposal> propose_start_jolt(App& app, const SortedJson& args) {
  auto task_id = QTRY(required_text(args, "task_id"));
  std::string mode = text_of(args, "mode").value_or("count_up");
  Task t = QTRY(get_task(app.db, task_id));
  return Proposal{SortedJson{{"task_id", task_id}, {"mode", mode}}, SortedJson{{"title", t.title}, {"mode", mode}}};
}

// The bounded minutes serve as payload and preview alike, so the user is shown the length that
// will be used.
Result<Proposal> propose_quick_break(App&, const SortedJson& args) {
  SortedJson payload{{"minutes", break_minutes(args)}};
  return Proposal{payload, payload};
}

// Switching the window mode takes no arguments, so the payload is an empty object and the preview
// just names the action.
Result<Proposal> propose_window_mode(const char* name) {
  return Proposal{SortedJson::object(), SortedJson{{"action", name}}};
}

// The undo record carries the task id so that undo_stop_timer can tell this session from one
// started later for another task.
Result<Outcome> start_jolt(App& app, const SortedJson& p) {
  auto task_id = text_of(p, "task_id");
  if (!task_id) return AppError::ai("missing task_id");
  std::string mode = text_of(p, "mode").value_or("count_up");
  auto timer = app.state<TimerHandle>();
  if (!timer) return AppError::ai("timer handle not available");
  QTRY(timer_start_session(app, *timer, *task_id, read_pomodoro_config(app.db), parse_timer_mode(mode)));
  return Outcome{SortedJson{{"mode", mode}, {"task_id", *task_id}},
                 SortedJson{{"type", "stop_timer"}, {"task_id", *task_id}}};
}

Result<Outcome> start_quick_break(App& app, const SortedJson& p) {
  // At most 1440 minutes reach the multiplication below, giving 86400 seconds, which fits the
  // 32-bit argument.
  std::int64_t minutes = break_minutes(p);
  if (auto timer = app.state<TimerHandle>())
    timer_start_quick_break(app, *timer, static_cast<std::uint32_t>(minutes * 60));
  return Outcome{SortedJson{{"minutes", minutes}}, SortedJson{{"type", "finish_phase"}}};
}

// The undo puts back the mode the window had, whichever that was.
Result<Outcome> set_window_mode(App& app, bool compact) {
  // The lock covers both reading the mode and changing it. Without it another holder of the lock
  // could switch modes in between, and the undo would put back the wrong one.
  std::lock_guard lock(window_mode_lock());
  // If the window is already compact, entering focus mode records "enter_focus_mode" as its undo,
  // so taking it back leaves the window compact. This is why both window actions declare both undo
  // types.
  std::string before = window_mode(app);
  if (compact) enter_compact_mode(app);
  else exit_compact_mode(app);
  return Outcome{SortedJson::object(),
                 SortedJson{{"type", before == "compact" ? "enter_focus_mode" : "exit_focus_mode"}}};
}

// Gives the undo handlers one place to turn a missing timer handle into an error, so they can use
// the pointer without a check of their own.
Result<std::shared_ptr<TimerHandle>> running_timer(App& app) {
  auto timer = app.state<TimerHandle>();
  if (!timer) return AppError::ai("timer handle not available");
  return timer;
}

// Stops the session only if it is still for the recorded task: an undo for task A is refused while
// a Jolt for task B runs, and also when nothing runs. A record without a task id accepts whatever
// session is running.
Status undo_stop_timer(App& app, const SortedJson& undo) {
  auto timer = QTRY(running_timer(app));
  auto running = timer_snapshot(*timer);
  auto task_id = text_of(undo, "task_id");
  if (!running || (task_id && running->task_id != *task_id))
    return AppError::ai("the Jolt this action started is no longer running");
  return timer_end_session(app, *timer, EndAction::Stop);
}

// Finishes the current phase only while it is a short break. If the break has ended and another
// phase is running, finishing that one would cut short something this action never started.
Status undo_finish_phase(App& app, const SortedJson&) {
  auto timer = QTRY(running_timer(app));
  auto running = timer_snapshot(*timer);
  if (!running || running->engine.phase != TimerPhase::ShortBreak)
    return AppError::ai("the break this action started is already over");
  timer_finish_phase(app, *timer);
  return {};
}

// The window mode the action found.
Status restore_window_mode(App& app, bool compact) {
  // A missing window is reported as an error before the lock is taken or a mode is touched.
  if (!main_window_exists(app)) return AppError::ai("there is no main window whose mode could be restored");
  std::lock_guard lock(window_mode_lock());
  if (compact) enter_compact_mode(app);
  else exit_compact_mode(app);
  return {};
}

}  // namespace

void add_runtime_actions(ActionRows& rows) {
  rows.actions.push_back(runtime_action("start_jolt", propose_start_jolt, start_jolt, {"stop_timer"}));
  rows.actions.push_back(runtime_action("start_quick_break", propose_quick_break, start_quick_break, {"finish_phase"}));
  // Both window rows ignore the payload; the direction is fixed by the bool in each lambda. They
  // list two undo types because which one is written depends on the mode found at the time.
  rows.actions.push_back(runtime_action(
      "enter_focus_mode", [](App&, const SortedJson&) { return propose_window_mode("enter_focus_mode"); },
      [](App& app, const SortedJson&) { return set_window_mode(app, true); }, {"enter_focus_mode", "exit_focus_mode"}));
  rows.actions.push_back(runtime_action(
      "exit_focus_mode", [](App&, const SortedJson&) { return propose_window_mode("exit_focus_mode"); },
      [](App& app, const SortedJson&) { return set_window_mode(app, false); }, {"enter_focus_mode", "exit_focus_mode"}));

  rows.undos.push_back(runtime_undo("stop_timer", undo_stop_timer));
  rows.undos.push_back(runtime_undo("finish_phase", undo_finish_phase));
  // An undo type here names the mode to go back to, not the action being undone:
  // "enter_focus_mode" restores the compact window, "exit_focus_mode" the normal one.
  rows.undos.push_back(
      runtime_undo("enter_focus_mode", [](App& app, const SortedJson&) { return restore_window_mode(app, true); }));
  rows.undos.push_back(
      runtime_undo("exit_focus_mode", [](App& app, const SortedJson&) { return restore_window_mode(app, false); }));
}

}  // namespace quillo::ai
