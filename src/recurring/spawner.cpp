/*
 * Turns recurring rules into dated tasks. A run holds the process-wide lock, reads the clock once
 * so that its rules share one today, and handles the rules one after another, each in its own
 * transaction. The first error ends the run.
 */
#include "recurring/spawner.hpp"

#include <mutex>

#include "db/recurring.hpp"
#include "db/tasks.hpp"
#include "model/days.hpp"
#include "model/recurrence.hpp"

namespace quillo {

namespace {

// The command and the schedule may ask at the same moment; a second run waits for the first and
// then finds its dates done.
std::mutex& spawn_mutex() {
  static std::mutex mu;
  return mu;
}

Result<std::vector<std::string>> spawn_rule(const Db& db, Instant now, const RecurringRule& rule, Date today) {
  const Date horizon = date_add_days(today, kSpawnAheadDays);
  // A stored date that cannot be parsed counts as today, so the rule goes on without filling in
  // earlier days.
  Date cursor = parse_day(rule.next_spawn_date).value_or(today);
  cursor = skip_to(rule, cursor, date_add_days(today, -kCatchUpDays));
  std::vector<std::string> made;
  auto tx = QTRY(db_begin_transaction(db));
  for (; !(horizon < cursor); cursor = next_occurrence(rule, cursor)) {
    const std::string day = date_to_string(cursor);
    auto count = QTRY(db_fetch_scalar(
        tx, Stmt("SELECT COUNT(*) FROM tasks WHERE recurring_rule_id = ?1 AND scheduled_for_date = ?2")
                .text(rule.id)
                .text(day)));
    if (count > 0) continue;
    TaskCreate input;
    input.project_id = rule.project_id;
    input.title = rule.title_template;
    input.estimated_minutes = rule.estimated_minutes;
    input.priority = rule.priority;
    input.scheduled_for_date = day;
    input.recurring_rule_id = rule.id;
    made.push_back(QTRY(insert_task(tx, now, input)).id);
  }
  // The loop leaves the cursor on the first occurrence past the horizon: for a daily rule with
  // today the 1st, the horizon is the 8th and the 9th is stored. It commits together with the
  // tasks.
  QTRY(set_next_spawn_date(tx, rule.id, date_to_string(cursor)));
  QTRY(tx.commit());
  return made;
}

}  // namespace

Result<std::vector<std::string>> spawn_recurring_tasks(const Db& db, const Clock& clock) {
  std::lock_guard lock(spawn_mutex());
  const Instant now = clock.now();
  const Date today = local_date_of(to_local(now));
  auto rules = QTRY(select_active_rules(db));
  std::vector<std::string> ids;
  for (const auto& rule : rules) {
    auto made = QTRY(spawn_rule(db, now, rule, today));
    ids.insert(ids.end(), made.begin(), made.end());
  }
  return ids;
}

}  // namespace quillo
