#pragma once
// The sessions store: the SQL of focus-session rows, the timer's saved keys, and the reads the
// statistics are computed from. Instants are RFC 3339 UTC text; ranges are [from, to).
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "db/db.hpp"
#include "model/error.hpp"
#include "model/ids.hpp"
#include "model/records.hpp"

namespace quillo {

// `SessionRow` stands with the other records, `decode_session_row` with the other decoders (db/rows.hpp).

// ---- the timer's writes ----

// Marks the task in progress (keeping an earlier started_at) and opens a "focus" row for it.
Result<SessionRow> open_focus_session(Tx& tx, const std::string& task_id, Instant now);
// Closes a row; an id no row has is still a success.
Status end_session_row(Tx& tx, const std::string& session_id, std::uint32_t duration_seconds, Instant now);
// Adds recorded seconds to a task; an id no task has is still a success.
Status add_task_actual_seconds(Tx& tx, const std::string& task_id, std::uint32_t seconds);

// The running Jolt's saved keys (`timer.active.*`), written in the order given.
Status write_timer_keys(Tx& tx, const std::vector<std::pair<std::string, std::string>>& keys);
// Every saved `timer.active.*` key with its value.
Result<std::map<std::string, std::string>> read_timer_keys(const Db& db);

// ---- statistics reads ----

// Sum of `duration_seconds` of focus rows started in the range.
Result<std::int64_t> focus_seconds_between(const Db& db, const std::string& from, const std::string& to);
// (project id, focus seconds) per project whose tasks have focus rows started in the range.
Result<std::vector<std::pair<std::string, std::int64_t>>> focus_seconds_by_project(const Db& db,
                                                                                   const std::string& from,
                                                                                   const std::string& to);
// Tasks with status "done" completed in the range.
Result<std::int64_t> completed_tasks_between(const Db& db, const std::string& from, const std::string& to);

// The figures of one day.
struct DayFigures {
  std::int64_t focus_seconds = 0;  // of focus rows started that day
  std::int64_t pomodoros = 0;      // focus rows of at least 1200 seconds started that day
  std::int64_t completed = 0;      // tasks with status "done" completed that day
  bool operator==(const DayFigures&) const = default;
};
// The figures of consecutive days in one grouped query: `starts` holds the first instant of each
// day in order, `end` the first instant after the last day. One entry per day, in order.
Result<std::vector<DayFigures>> day_figures(const Db& db, const std::vector<std::string>& starts,
                                            const std::string& end);

struct EstimateSums {
  OptInt actual_seconds;    // recorded time of the estimated ones
  OptInt estimate_seconds;  // their estimates
};
// Over the tasks done in the range that have an estimate; both absent when there are none.
Result<EstimateSums> completed_estimate_sums(const Db& db, const std::string& from, const std::string& to);

struct FocusStart {
  std::string started_at;
  std::int64_t duration_seconds = 0;
};
// Start and duration of every focus row started in the range.
Result<std::vector<FocusStart>> focus_starts_between(const Db& db, const std::string& from, const std::string& to);

struct BiggestTask {
  std::string id;
  std::string title;
  std::string project_id;
  std::int64_t actual_seconds = 0;  // focus seconds started in the range, not the task's column
  bool operator==(const BiggestTask&) const = default;
};
QUILLO_DESCRIBE(BiggestTask, QUILLO_MEMBER(BiggestTask, id), QUILLO_MEMBER(BiggestTask, title),
                QUILLO_MEMBER(BiggestTask, project_id), QUILLO_MEMBER(BiggestTask, actual_seconds));
// Tasks with focus rows started in the range, most focus first; a negative limit means all.
Result<std::vector<BiggestTask>> biggest_tasks_between(const Db& db, const std::string& from, const std::string& to,
                                                       std::int64_t limit);

// The distinct `completed_at` instants of done tasks (rows without one are skipped).
Result<std::vector<std::string>> done_completion_instants(const Db& db);

}  // namespace quillo
