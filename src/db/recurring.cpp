/*
 * Stores the rules that tasks recur by, and the date each one next falls due. Creation checks the
 * start date and the project, then moves the start onto a day of the rule's pattern and stores it
 * as `next_spawn_date`. From then on only set_next_spawn_date changes that date here; a patch
 * leaves it alone. Lookup, insert and the date change are templates shared by the Db and Tx
 * overloads, while a patch runs in a transaction because it reads the rule before writing it.
 */
#include "db/recurring.hpp"

#include "db/rows.hpp"
#include "model/calendar.hpp"
#include "model/days.hpp"
#include "model/recurrence.hpp"
#include "model/weekdays.hpp"

namespace quillo {

namespace {

// Answers NotFound when no rule has the id; the insert and the patch also use it to read back what
// they stored.
template <class Conn>
Result<RecurringRule> get_rule_on(Conn& conn, std::string_view id) {
  auto found = QTRY(db_fetch_optional(conn, Stmt("SELECT * FROM recurring_rules WHERE id = ?1").text(std::string(id)),
                                      decode_recurring_rule_row));
  if (!found) return AppError::not_found();
  return std::move(*found);
}

// The number of changed rows is not looked at, so an id that no rule has still answers success.
template <class Conn>
Status set_next_on(Conn& conn, std::string_view id, const std::string& date) {
  QTRY(db_execute(conn, Stmt("UPDATE recurring_rules SET next_spawn_date=?1 WHERE id=?2").text(date).text(std::string(id))));
  return {};
}

}  // namespace

Result<RecurringRule> get_recurring_rule(const Db& db, std::string_view id) { return get_rule_on(db, id); }
Result<RecurringRule> get_recurring_rule(Tx& tx, std::string_view id) { return get_rule_on(tx, id); }

namespace {
// Checks come before the INSERT, so a bad date or an unknown project leaves the table untouched.
// The calls inside pick their overload by the type of `db`; with a Tx, the final read sees the row
// before it is committed.
template <class Conn>
Result<RecurringRule> insert_rule_on(Conn& db, Instant now, const RecurringCreate& input) {
  std::string id = new_id();
  std::string created_at = format_rfc3339(now);
  // Without a start date the rule starts today by the local calendar. The default goes through the
  // same parse as a given date, since the day is needed below in any case.
  std::string start = input.start_date ? *input.start_date : date_to_string(local_date_of(to_local(now)));
  auto start_day = parse_day(start);
  if (!start_day) return AppError::bad_input("start_date must be YYYY-MM-DD");
  if (QTRY(db_fetch_scalar(db, Stmt("SELECT COUNT(*) FROM projects WHERE id = ?1").text(input.project_id))) == 0)
    return AppError::not_found();
  // The first task falls on a day the rule falls, not on a start date outside its pattern.
  RecurringRule pattern;
  // A scratch rule that is never stored: it carries just the three members that shape the
  // schedule, for first_occurrence to work on.
  pattern.freq = input.freq;
  pattern.weekdays = join_weekdays(input.weekdays);
  pattern.day_of_month = input.day_of_month;
  // If first_occurrence answers 2025-01-06 for a start of 2025-01-01, "2025-01-06" is what gets
  // stored; when both are the same day, the start text is kept as it was.
  if (Date first = first_occurrence(pattern, *start_day); first != *start_day) start = date_to_string(first);
  // The start date has no column of its own and goes in as `next_spawn_date` (?10). A new rule is
  // active through the literal 1, which puts `created_at` at ?11, and a missing priority becomes
  // 3.
  QTRY(db_execute(db, Stmt("INSERT INTO recurring_rules (id,project_id,title_template,estimated_minutes,priority,\n"
                           "           freq,weekdays,day_of_month,time_of_day,next_spawn_date,active,created_at)\n"
                           "         VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,1,?11)")
                          .text(id)
                          .text(input.project_id)
                          .text(input.title_template)
                          .opt_integer(input.estimated_minutes)
                          .integer(input.priority.value_or(3))
                          .text(input.freq)
                          .opt_text(join_weekdays(input.weekdays))
                          .opt_integer(input.day_of_month)
                          .opt_text(input.time_of_day)
                          .text(start)
                          .text(created_at)));
  return get_recurring_rule(db, id);
}
}  // namespace

Result<RecurringRule> insert_recurring_rule(const Db& db, Instant now, const RecurringCreate& input) {
  return insert_rule_on(db, now, input);
}
Result<RecurringRule> insert_recurring_rule(Tx& tx, Instant now, const RecurringCreate& input) {
  return insert_rule_on(tx, now, input);
}

Result<RecurringRule> update_recurring_rule_row(const Db& db, std::string_view id, const RecurringPatch& patch) {
  // One write transaction, so two patches of one rule never undo each other's members.
  auto tx = QTRY(db_begin_transaction(db));
  auto stored = QTRY(update_recurring_rule_row(tx, id, patch));
  QTRY(tx.commit());
  return stored;
}

// Estimate, weekdays, day of month and time of day can each be set, cleared or left alone; title,
// priority, frequency and the active flag can only be set or left. The UPDATE writes all eight
// back from the merged rule, so it relies on the read above it being in the same transaction.
// `next_spawn_date` is not among them: after a changed pattern it still holds the earlier date
// until set_next_spawn_date is called.
Result<RecurringRule> update_recurring_rule_row(Tx& tx, std::string_view id, const RecurringPatch& patch) {
  RecurringRule r = QTRY(get_recurring_rule(tx, id));
  if (patch.title_template) r.title_template = *patch.title_template;
  r.estimated_minutes = patch.estimated_minutes.apply(r.estimated_minutes);
  if (patch.priority) r.priority = *patch.priority;
  if (patch.freq) r.freq = *patch.freq;
  // The patch holds a list of weekdays and the row one joined text, so this member is merged by
  // hand instead of with apply(). A patch that neither sets nor clears it falls through both
  // branches and keeps the stored text.
  if (patch.weekdays.is_set()) r.weekdays = join_weekdays(patch.weekdays.value());
  else if (patch.weekdays.is_clear()) r.weekdays.reset();
  r.day_of_month = patch.day_of_month.apply(r.day_of_month);
  r.time_of_day = patch.time_of_day.apply(r.time_of_day);
  if (patch.active) r.active = *patch.active ? 1 : 0;
  QTRY(db_execute(tx, Stmt("UPDATE recurring_rules SET title_template=?1, estimated_minutes=?2, priority=?3,\n"
                           "           freq=?4, weekdays=?5, day_of_month=?6, time_of_day=?7, active=?8 WHERE id=?9")
                          .text(r.title_template)
                          .opt_integer(r.estimated_minutes)
                          .integer(r.priority)
                          .text(r.freq)
                          .opt_text(r.weekdays)
                          .opt_integer(r.day_of_month)
                          .opt_text(r.time_of_day)
                          .integer(r.active)
                          .text(r.id)));
  return get_recurring_rule(tx, id);
}

Result<std::vector<RecurringRule>> select_active_rules(const Db& db) {
  return db_fetch_all(db, Stmt("SELECT * FROM recurring_rules WHERE active = 1 ORDER BY created_at"),
                      decode_recurring_rule_row);
}

// `active` holds 1 or 0, so descending order puts the active rules first, each group by creation
// time.
Result<std::vector<RecurringRule>> select_all_rules(const Db& db) {
  return db_fetch_all(db, Stmt("SELECT * FROM recurring_rules ORDER BY active DESC, created_at"),
                      decode_recurring_rule_row);
}

Status set_next_spawn_date(const Db& db, std::string_view id, const std::string& date) { return set_next_on(db, id, date); }
Status set_next_spawn_date(Tx& tx, std::string_view id, const std::string& date) { return set_next_on(tx, id, date); }

// Deleting a rule that does not exist succeeds, unlike delete_project_row, which answers NotFound;
// a caller that must know has to look the rule up first.
Status delete_recurring_rule_row(const Db& db, std::string_view id) {
  QTRY(db_execute(db, Stmt("DELETE FROM recurring_rules WHERE id=?1").text(std::string(id))));
  return {};
}
Status delete_recurring_rule_row(Tx& tx, std::string_view id) {
  QTRY(db_execute(tx, Stmt("DELETE FROM recurring_rules WHERE id=?1").text(std::string(id))));
  return {};
}

}  // namespace quillo
