#include "commands/habits.hpp"

#include "app/event_names.hpp"
#include "db/habits.hpp"
#include "ipc/args_reader.hpp"
#include "ipc/table.hpp"
#include "model/checks.hpp"
#include "model/json_forms.hpp"

namespace quillo {

namespace {
Json announced(const CallContext& ctx, std::string_view event, const Habit& habit) {
  Json value = Json(habit);
  (void)emit_json_event(ctx.app, event, value);
  return value;
}
}  // namespace

Result<Json> list_habits(CallContext& ctx, const Json&) { return Json(QTRY(select_active_habits(required_db(ctx)))); }

Result<Json> create_habit(CallContext& ctx, const Json& args) {
  const Db& db = required_db(ctx);
  auto input = ArgsReader(ctx, args).required<HabitCreate>("input");
  QTRY(check_habit_create(input));
  return announced(ctx, event::kHabitCreated, QTRY(insert_habit(db, ctx.app.now(), input)));
}

Result<Json> update_habit(CallContext& ctx, const Json& args) {
  const Db& db = required_db(ctx);
  ArgsReader reader(ctx, args);
  auto id = reader.required<std::string>("id");
  auto patch = reader.required<HabitPatch>("patch");
  QTRY(check_habit_patch(patch));
  return announced(ctx, event::kHabitUpdated, QTRY(update_habit_row(db, id, patch)));
}

Result<Json> delete_habit(CallContext& ctx, const Json& args) {
  const Db& db = required_db(ctx);
  auto id = ArgsReader(ctx, args).required<std::string>("id");
  QTRY(delete_habit_row(db, id));
  (void)emit_string_event(ctx.app, event::kHabitDeleted, id);
  return Json();
}

Result<Json> checkin_habit(CallContext& ctx, const Json& args) {
  const Db& db = required_db(ctx);
  ArgsReader reader(ctx, args);
  auto habit_id = reader.required<std::string>("habitId");
  auto date = reader.required<std::string>("date");
  QTRY(check_required_day("date", date));
  QTRY(insert_checkin(db, ctx.app.now(), habit_id, date));
  (void)emit_string_event(ctx.app, event::kHabitCheckin, habit_id);
  return Json();
}

Result<Json> uncheckin_habit(CallContext& ctx, const Json& args) {
  const Db& db = required_db(ctx);
  ArgsReader reader(ctx, args);
  auto habit_id = reader.required<std::string>("habitId");
  auto date = reader.required<std::string>("date");
  QTRY(delete_checkin(db, habit_id, date));
  (void)emit_string_event(ctx.app, event::kHabitUncheckin, habit_id);
  return Json();
}

Result<Json> habit_grid(CallContext& ctx, const Json& args) {
  const Db& db = required_db(ctx);
  ArgsReader reader(ctx, args);
  auto start = reader.required<std::string>("start");
  auto end = reader.required<std::string>("end");
  return Json(QTRY(select_habit_grid(db, start, end)));
}

void register_habit_commands(CommandTable& table) {
  table.add("list_habits", RunMode::Task, list_habits).answers<std::vector<Habit>>();
  table.add("create_habit", RunMode::Task, create_habit).answers<Habit>();
  table.add("update_habit", RunMode::Task, update_habit).answers<Habit>();
  table.add("delete_habit", RunMode::Task, delete_habit);
  table.add("checkin_habit", RunMode::Task, checkin_habit);
  table.add("uncheckin_habit", RunMode::Task, uncheckin_habit);
  table.add("habit_grid", RunMode::Task, habit_grid).answers<std::vector<HabitWithCheckins>>();
}

}  // namespace quillo
