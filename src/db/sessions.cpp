/*
 * Records focus sessions and computes figures from them and from completed tasks. The writing
 * functions take the caller's transaction and never commit, so a session row, the task's total and
 * the timer's keys can be stored together or not at all. The reads run on the database and compare
 * instants as text, which is why the bounds passed in must have the same format as the stored
 * instants. Session statistics count a row by its start alone: a session that runs past the end of
 * a range belongs wholly to the range it started in.
 */
#include "db/sessions.hpp"

#include "db/rows.hpp"
#include "model/json.hpp"

namespace quillo {

// One instant serves the task's start, the session's start and the session's id, so the three
// agree. The status is set whatever it was before, while COALESCE keeps the started_at of a task
// that is resumed.
Result<SessionRow> open_focus_session(Tx& tx, const std::string& task_id, Instant now) {
  const std::string at = format_rfc3339(now);
  QTRY(db_execute(tx, Stmt("UPDATE tasks SET status='in_progress', started_at=COALESCE(started_at,?1) WHERE id=?2")
                          .text(at)
                          .text(task_id)));
  const std::string id = display_to_string(new_uuid_v7_at(now));
  QTRY(db_execute(tx, Stmt("INSERT INTO sessions (id,task_id,type,started_at,duration_seconds) VALUES (?1,?2,?3,?4,0)")
                          .text(id)
                          .text(task_id)
                          .text("focus")
                          .text(at)));
  // Read back through the same transaction, so the caller gets the row as stored, including
  // columns the insert did not name.
  auto row = QTRY(db_fetch_optional(tx, Stmt("SELECT * FROM sessions WHERE id=?1").text(id), decode_session_row));
  if (!row) return AppError::db("session row vanished after insert");
  return std::move(*row);
}

// The duration is stored as given and is not derived from the two instants, so it can be shorter
// than the span between them. It replaces the 0 written at opening.
Status end_session_row(Tx& tx, const std::string& session_id, std::uint32_t duration_seconds, Instant now) {
  QTRY(db_execute(tx, Stmt("UPDATE sessions SET ended_at=?1, duration_seconds=?2 WHERE id=?3")
                          .text(format_rfc3339(now))
                          .integer(duration_seconds)
                          .text(session_id)));
  return {};
}

// The addition happens in SQL, so no earlier read of the total is needed. Each call adds again:
// calling twice with 300 adds 600, so a session's seconds must be passed once.
Status add_task_actual_seconds(Tx& tx, const std::string& task_id, std::uint32_t seconds) {
  QTRY(db_execute(tx, Stmt("UPDATE tasks SET actual_seconds = actual_seconds + ?1 WHERE id = ?2")
                          .integer(seconds)
                          .text(task_id)));
  return {};
}

// An existing key has its value replaced, and if a key occurs twice in the list the later value
// stays. The first failure ends the loop, leaving the earlier writes in the caller's transaction
// for it to drop or commit.
Status write_timer_keys(Tx& tx, const std::vector<std::pair<std::string, std::string>>& keys) {
  for (const auto& [key, value] : keys) {
    QTRY(db_execute(tx, Stmt("INSERT INTO settings (key,value) VALUES (?1,?2) "
                             "ON CONFLICT(key) DO UPDATE SET value=excluded.value")
                            .text(key)
                            .text(value)));
  }
  return {};
}

Result<std::map<std::string, std::string>> read_timer_keys(const Db& db) {
  // The prefix 'timer.active.' is 13 characters long, so the length in substr must change along
  // with it.
  auto rows = QTRY(db_fetch_all_rows(
      db, Stmt("SELECT key, value FROM settings WHERE substr(key,1,13)='timer.active.'")));
  std::map<std::string, std::string> out;
  // The rows arrive undecoded, so a column that fails to read throws here and has to be turned
  // into a Db error by hand.
  try {
    for (const auto& r : rows) out[r.text("key")] = r.text("value");
  } catch (const std::exception& e) {
    return AppError::db(e.what());
  }
  return out;
}

// ---- statistics reads ----

Result<std::int64_t> focus_seconds_between(const Db& db, const std::string& from, const std::string& to) {
  // SUM over no rows is NULL; COALESCE makes an empty range 0.
  return db_fetch_scalar(db, Stmt("SELECT COALESCE(SUM(duration_seconds),0) FROM sessions "
                                  "WHERE type='focus' AND started_at >= ?1 AND started_at < ?2")
                                 .text(from)
                                 .text(to));
}

Result<std::vector<std::pair<std::string, std::int64_t>>> focus_seconds_by_project(const Db& db,
                                                                                   const std::string& from,
                                                                                   const std::string& to) {
  // A project without focus rows in the range has no entry, rather than one with 0. The callback
  // reads by position, so the order of the selected columns matters.
  return db_fetch_all(db,
                      Stmt("SELECT t.project_id, COALESCE(SUM(s.duration_seconds),0) "
                           "FROM sessions s JOIN tasks t ON t.id = s.task_id "
                           "WHERE s.type='focus' AND s.started_at >= ?1 AND s.started_at < ?2 "
                           "GROUP BY t.project_id")
                          .text(from)
                          .text(to),
                      [](const Row& r) { return std::pair{r.text_at(0), r.i64_at(1)}; });
}

// The starts must ascend, since the running MAX(day) stands for "the latest mark so far". Take
// starts A and B, a 1500-second session between them and a 600-second one exactly at B. Sorted,
// they are mark 0, session, mark 1, session, because kind 0 sorts before kind 1 at the same
// instant. The running maximum gives the sessions days 0 and 1, so day 0 has 1500 seconds and one
// pomodoro, and day 1 has 600 seconds and none.
Result<std::vector<DayFigures>> day_figures(const Db& db, const std::vector<std::string>& starts,
                                            const std::string& end) {
  std::vector<DayFigures> out(starts.size());
  // Must come before starts.front() below, which is undefined on an empty vector.
  if (starts.empty()) return out;
  // As a JSON array the starts travel in one parameter, however many days there are; json_each
  // gives each element's index as its key, which becomes the day number.
  Json marks = starts;
  // Each day's first instant goes in as a mark among the rows of the window; sorted by instant
  // (a mark before a row of the same instant), each row belongs to the last mark before it.
  // Instants compare as text, as everywhere else.
  auto rows = QTRY(db_fetch_all(
      db,
      Stmt("WITH marks(day, at) AS (SELECT CAST(key AS INTEGER), value FROM json_each(?1)),\n"
           "events(at, kind, secs, day) AS (\n"
           "  SELECT at, 0, 0, day FROM marks\n"
           "  UNION ALL SELECT started_at, 1, duration_seconds, NULL FROM sessions\n"
           "    WHERE type='focus' AND started_at >= ?2 AND started_at < ?3\n"
           "  UNION ALL SELECT completed_at, 2, 0, NULL FROM tasks\n"
           "    WHERE status='done' AND completed_at >= ?2 AND completed_at < ?3),\n"
           "placed(kind, secs, day) AS (\n"
           "  SELECT kind, secs, MAX(day) OVER (ORDER BY at, kind ROWS UNBOUNDED PRECEDING) FROM events)\n"
           "SELECT day, SUM(CASE WHEN kind=1 THEN secs ELSE 0 END), SUM(kind=1 AND secs>=1200), SUM(kind=2)\n"
           "FROM placed WHERE kind > 0 GROUP BY day")
          .text(dump_json(marks))
          .text(starts.front())
          .text(end),
      [](const Row& r) {
        return std::pair{r.i64_at(0), DayFigures{r.i64_at(1), r.i64_at(2), r.i64_at(3)}};
      }));
  // Days without a session or completion produce no group, so they keep the zeros `out` was filled
  // with. The range check precedes the cast and the indexing.
  for (const auto& [day, figures] : rows) {
    if (day < 0 || static_cast<std::size_t>(day) >= out.size()) return AppError::db("a figure outside the days asked for");
    out[static_cast<std::size_t>(day)] = figures;
  }
  return out;
}

Result<std::int64_t> completed_tasks_between(const Db& db, const std::string& from, const std::string& to) {
  return db_fetch_scalar(
      db, Stmt("SELECT COUNT(*) FROM tasks WHERE status='done' AND completed_at >= ?1 AND completed_at < ?2")
              .text(from)
              .text(to));
}

Result<EstimateSums> completed_estimate_sums(const Db& db, const std::string& from, const std::string& to) {
  // Both sums run over the same tasks, so they can be compared with each other. Minutes become
  // seconds in the query: an estimate of 25 adds 1500. Over no tasks SUM is NULL, which the
  // optional reads carry through.
  auto row = QTRY(db_fetch_optional_row(
      db, Stmt("SELECT SUM(actual_seconds) AS actual, SUM(estimated_minutes*60) AS estimate "
               "FROM tasks WHERE status='done' AND completed_at >= ?1 AND completed_at < ?2 "
               "AND estimated_minutes IS NOT NULL")
              .text(from)
              .text(to)));
  // An aggregate without GROUP BY gives one row even when nothing matches, so a missing row is an
  // error and not an empty result.
  if (!row) return AppError::db("no row from an aggregate");
  try {
    return EstimateSums{row->opt_i64("actual"), row->opt_i64("estimate")};
  } catch (const std::exception& e) {
    return AppError::db(e.what());
  }
}

// Rows come in no promised order; a caller that needs one must sort.
Result<std::vector<FocusStart>> focus_starts_between(const Db& db, const std::string& from, const std::string& to) {
  return db_fetch_all(db,
                      Stmt("SELECT started_at, duration_seconds FROM sessions "
                           "WHERE type='focus' AND started_at >= ?1 AND started_at < ?2")
                          .text(from)
                          .text(to),
                      [](const Row& r) { return FocusStart{r.text_at(0), r.i64_at(1)}; });
}

// The id breaks ties between equal totals, so the order, and which tasks the limit cuts off, stays
// the same from call to call.
Result<std::vector<BiggestTask>> biggest_tasks_between(const Db& db, const std::string& from, const std::string& to,
                                                       std::int64_t limit) {
  return db_fetch_all(db,
                      Stmt("SELECT t.id, t.title, t.project_id, COALESCE(SUM(s.duration_seconds),0) AS total "
                           "FROM tasks t JOIN sessions s ON s.task_id = t.id "
                           "WHERE s.type='focus' AND s.started_at >= ?1 AND s.started_at < ?2 "
                           "GROUP BY t.id ORDER BY total DESC, t.id LIMIT ?3")
                          .text(from)
                          .text(to)
                          .integer(limit),
                      [](const Row& r) { return BiggestTask{r.text_at(0), r.text_at(1), r.text_at(2), r.i64_at(3)}; });
}

// Tasks completed at the same instant give one entry, so the length of the result is not a count
// of tasks.
Result<std::vector<std::string>> done_completion_instants(const Db& db) {
  return db_fetch_text_column(
      db, Stmt("SELECT DISTINCT completed_at FROM tasks WHERE status='done' AND completed_at IS NOT NULL"));
}

}  // namespace quillo
