/*
 * Serves the habit commands: each handler reads its arguments, calls one database function and,
 * after a change, emits an event before it answers. Creating, updating and checking in also check
 * the input before the write. Created and updated habits travel whole in their events, while
 * deletions and check-ins carry just the habit's id.
 */
#include "commands/habits.hpp"

#include "app/event_names.hpp"
#include "db/habits.hpp"
#include "ipc/args_reader.hpp"
#include "ipc/call_args.hpp"
#include "ipc/table.hpp"
#include "model/checks.hpp"
#include "model/json_forms.hpp"

namespace quillo {

QUILLO_DESCRIBE_INPUT(HabitCreate);
QUILLO_DESCRIBE_PATCH(HabitPatch);
// One habit on one day, read by both checkin_habit and uncheckin_habit.
struct HabitDayArgs {
  std::string habit_id;
  std::string date;
};
QUILLO_DESCRIBE_CALL(HabitDayArgs, QUILLO_ARG(HabitDayArgs, habit_id, "habitId"), QUILLO_ARG(HabitDayArgs, date, "date"));

namespace {
// Builds the JSON once, so the event and the answer hold the same habit. The emit's result is
// dropped: the row is already stored, and a failed event does not turn the call into an error.
Json announced(const CallContext& ctx, std::string_view event, const Habit& habit) {
  Json value = Json(habit);
  (void)emit_json_event(ctx.app, event, value);
  return value;
}
}  // namespace

Result<Json> list_habits(CallContext& ctx, const Json&) { return Json(QTRY(select_active_habits(required_db(ctx)))); }

Result<Json> create_habit(CallContext& ctx, const Json& args) {
  const Db& db = required_db(ctx);
  auto input = read_call_args<InputArgs<HabitCreate>>(ctx, args).input;
  QTRY(check_habit_create(input));
  // The insert is evaluated before announced is entered. If it fails, QTRY returns its error and
  // no event goes out.
  return announced(ctx, event::kHabitCreated, QTRY(insert_habit(db, ctx.app.now(), input)));
}

Result<Json> update_habit(CallContext& ctx, const Json& args) {
  const Db& db = required_db(ctx);
  auto [id, patch] = read_call_args<PatchArgs<HabitPatch>>(ctx, args);
  // Checked before the update, so a refused patch changes no row and sends no event.
  QTRY(check_habit_patch(patch));
  return announced(ctx, event::kHabitUpdated, QTRY(update_habit_row(db, id, patch)));
}

Result<Json> delete_habit(CallContext& ctx, const Json& args) {
  const Db& db = required_db(ctx);
  auto id = read_call_args<IdArgs>(ctx, args).id;
  // A failed delete leaves here, so windows hear of a deletion only once it has been made. The id
  // is sent because it is enough to drop the habit from a list.
  QTRY(delete_habit_row(db, id));
  (void)emit_string_event(ctx.app, event::kHabitDeleted, id);
  return Json();
}

Result<Json> checkin_habit(CallContext& ctx, const Json& args) {
  const Db& db = required_db(ctx);
  auto [habit_id, date] = read_call_args<HabitDayArgs>(ctx, args);
  // The day is checked before anything is written, so a malformed date ends the call without a
  // check-in or an event.
  QTRY(check_required_day("date", date));
  // The event after this names the habit but not the day; a window that needs the day has to read
  // the check-ins again.
  QTRY(insert_checkin(db, ctx.app.now(), habit_id, date));
  (void)emit_string_event(ctx.app, event::kHabitCheckin, habit_id);
  return Json();
}

Result<Json> uncheckin_habit(CallContext& ctx, const Json& args) {
  const Db& db = required_db(ctx);
  auto [habit_id, date] = read_call_args<HabitDayArgs>(ctx, args);
  QTRY(delete_checkin(db, habit_id, date));
  (void)emit_string_event(ctx.app, event::kHabitUncheckin, habit_id);
  return Json();
}

Result<Json> habit_grid(CallContext& ctx, const Json& args) {
  const Db& db = required_db(ctx);
  auto [start, end] = read_call_args<DayRangeArgs>(ctx, args);
  // A plain read: both days go to the query as given, and no event is sent.
  return Json(QTRY(select_habit_grid(db, start, end)));
}

// The type given to takes has to stay the one its handler reads. Commands that answer nullptr_t
// are those whose handler returns an empty Json, which is null for the page.
void register_habit_commands(CommandTable& table) {
  table.add("list_habits", RunMode::Task, list_habits).takes().answers<std::vector<Habit>>();
  table.add("create_habit", RunMode::Task, create_habit).takes<InputArgs<HabitCreate>>().answers<Habit>();
  table.add("update_habit", RunMode::Task, update_habit).takes<PatchArgs<HabitPatch>>().answers<Habit>();
  table.add("delete_habit", RunMode::Task, delete_habit).takes<IdArgs>().answers<std::nullptr_t>();
  table.add("checkin_habit", RunMode::Task, checkin_habit).takes<HabitDayArgs>().answers<std::nullptr_t>();
  table.add("uncheckin_habit", RunMode::Task, uncheckin_habit).takes<HabitDayArgs>().answers<std::nullptr_t>();
  table.add("habit_grid", RunMode::Task, habit_grid).takes<DayRangeArgs>().answers<std::vector<HabitWithCheckins>>();
}

}  // namespace quillo
