/*
 * Stores habits and their daily check-ins. Creating or changing a habit runs in one transaction
 * that reads the row back before committing, so the caller gets what the table holds and an early
 * error return leaves nothing half done. Check-ins are single statements keyed by habit and date,
 * and the grid joins the active habits with their dates in a range.
 */
#include "db/habits.hpp"

#include "db/projects.hpp"
#include "db/rows.hpp"
#include "model/weekdays.hpp"

namespace quillo {

namespace {

// Shared by the pool and transaction overloads. Given a transaction, it also sees that
// transaction's uncommitted writes, which the read-backs below depend on.
template <class Conn>
Result<Habit> get_habit_on(Conn& conn, std::string_view id) {
  auto found = QTRY(
      db_fetch_optional(conn, Stmt("SELECT * FROM habits WHERE id=?1").text(std::string(id)), decode_habit_row));
  if (!found) return AppError::not_found();
  return std::move(*found);
}

}  // namespace

Result<Habit> get_habit(const Db& db, std::string_view id) { return get_habit_on(db, id); }
Result<Habit> get_habit(Tx& tx, std::string_view id) { return get_habit_on(tx, id); }

Result<std::vector<Habit>> select_active_habits(const Db& db) {
  return db_fetch_all(db, Stmt("SELECT * FROM habits WHERE active=1 ORDER BY position ASC"), decode_habit_row);
}

Result<Habit> insert_habit(const Db& db, Instant now, const HabitCreate& input) {
  std::string id = new_id();
  std::string created_at = format_rfc3339(now);
  // One transaction, so two habits created at once never share a position.
  auto tx = QTRY(db_begin_transaction(db));
  std::string color;
  if (input.color) {
    color = *input.color;
  } else {
    // Inactive habits count too. The remainder wraps round the palette, so a count equal to its
    // size picks the first colour again.
    auto count = static_cast<std::uint64_t>(QTRY(db_fetch_scalar(tx, Stmt("SELECT COUNT(*) FROM habits"))));
    color = kProjectPalette[count % kProjectPalette.size()];
  }
  // In an empty table MAX is NULL, so the first position is -1 + 1 = 0. With positions 0, 1 and 4
  // the next is 5: gaps are not refilled.
  std::int64_t position = QTRY(db_fetch_scalar(tx, Stmt("SELECT COALESCE(MAX(position),-1)+1 FROM habits")));
  QTRY(db_execute(tx, Stmt("INSERT INTO habits (id, name, color, frequency, weekdays, active, position, created_at)\n"
                           "         VALUES (?1,?2,?3,?4,?5,1,?6,?7)")
                          .text(id)
                          .text(input.name)
                          .text(color)
                          .text(input.frequency.value_or("daily"))
                          .opt_text(join_weekdays(input.weekdays))
                          .integer(position)
                          .text(created_at)));
  auto habit = QTRY(get_habit(tx, id));
  QTRY(tx.commit());
  return habit;
}

Result<Habit> update_habit_row(const Db& db, std::string_view id, const HabitPatch& patch) {
  auto tx = QTRY(db_begin_transaction(db));
  // An unknown id ends the call here, before anything is written. Fields the patch leaves out keep
  // the values read now, because the UPDATE writes all five columns.
  Habit h = QTRY(get_habit(tx, id));
  if (patch.name) h.name = *patch.name;
  if (patch.color) h.color = *patch.color;
  if (patch.frequency) h.frequency = *patch.frequency;
  // Three cases: a set value replaces the weekdays, a clear one removes them, and neither leaves
  // them alone.
  if (patch.weekdays.is_set()) h.weekdays = join_weekdays(patch.weekdays.value());
  else if (patch.weekdays.is_clear()) h.weekdays.reset();
  if (patch.active) h.active = *patch.active ? 1 : 0;
  QTRY(db_execute(tx, Stmt("UPDATE habits SET name=?1, color=?2, frequency=?3, weekdays=?4, active=?5 WHERE id=?6")
                          .text(h.name)
                          .text(h.color)
                          .text(h.frequency)
                          .opt_text(h.weekdays)
                          .integer(h.active)
                          .text(h.id)));
  auto stored = QTRY(get_habit(tx, id));
  QTRY(tx.commit());
  return stored;
}

// Deleting an id that has no row still succeeds.
Status delete_habit_row(const Db& db, std::string_view id) {
  QTRY(db_execute(db, Stmt("DELETE FROM habits WHERE id=?1").text(std::string(id))));
  return {};
}

Status insert_checkin(const Db& db, Instant now, const std::string& habit_id, const std::string& date) {
  // Gives an unknown habit its own not-found answer before the insert is tried.
  if (QTRY(db_fetch_scalar(db, Stmt("SELECT COUNT(*) FROM habits WHERE id = ?1").text(habit_id))) == 0)
    return AppError::not_found();
  // With OR IGNORE, a row that would break a uniqueness rule of the table is skipped without an
  // error, and the call still succeeds.
  QTRY(db_execute(db, Stmt("INSERT OR IGNORE INTO habit_checkins (id, habit_id, date, created_at)\n"
                           "         VALUES (?1,?2,?3,?4)")
                          .text(new_id())
                          .text(habit_id)
                          .text(date)
                          .text(format_rfc3339(now))));
  return {};
}

Status delete_checkin(const Db& db, const std::string& habit_id, const std::string& date) {
  QTRY(db_execute(db, Stmt("DELETE FROM habit_checkins WHERE habit_id=?1 AND date=?2").text(habit_id).text(date)));
  return {};
}

// Both ends of the range are included. The bounds are bound as text, so dates need one fixed-width
// form, year first, for text order to be date order. A habit with no check-ins in the range keeps
// its row, with an empty list.
Result<std::vector<HabitWithCheckins>> select_habit_grid(const Db& db, const std::string& start, const std::string& end) {
  auto habits = QTRY(select_active_habits(db));
  std::vector<HabitWithCheckins> rows;
  rows.reserve(habits.size());
  for (auto& habit : habits) {
    auto days = QTRY(db_fetch_text_column(
        db, Stmt("SELECT date FROM habit_checkins WHERE habit_id=?1 AND date BETWEEN ?2 AND ?3 ORDER BY date")
                .text(habit.id)
                .text(start)
                .text(end)));
    // The habit is moved only now, since the query above still needed its id.
    rows.push_back({std::move(habit), std::move(days)});
  }
  return rows;
}

}  // namespace quillo
