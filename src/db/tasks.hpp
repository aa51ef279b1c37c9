#pragma once
// The task store: the SQL on `tasks`. Values pass through unchanged; callers announce changes.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/db.hpp"
#include "db/fts.hpp"
#include "db/task_json.hpp"
#include "model/args.hpp"
#include "model/error.hpp"
#include "model/ids.hpp"
#include "model/records.hpp"

namespace quillo {

// One task by id; NotFound when no row has it.
Result<Task> get_task(const Db& db, std::string_view id);
Result<Task> get_task(Tx& tx, std::string_view id);

// Sets status "done" and completed_at = now (also on a task already done) and reads the task
// back. Changes no other column; an unknown id changes nothing and the read-back is NotFound.
Result<Task> mark_task_done(const Db& db, Instant now, std::string_view id);
Result<Task> mark_task_done(Tx& tx, Instant now, std::string_view id);

// Stores a new task at the end of its day list (largest position + 1, 0 in an empty list) and
// reads it back. The position query and the insert share one write transaction. Values outside
// their ranges are BadInput (model/checks.hpp); a project, parent or rule that no row has is
// NotFound.
// The fields a new task takes from an existing one (its rule link included).
TaskCreate create_args_of(const Task& task);
Result<Task> insert_task(const Db& db, Instant now, const TaskCreate& input);
Result<Task> insert_task(Tx& tx, Instant now, const TaskCreate& input);


// Deletes the task; its sub-tasks (at every depth) and sessions go with it through the schema.
// NotFound when no task has the id.
Status delete_task_row(const Db& db, std::string_view id);
Status delete_task_row(Tx& tx, std::string_view id);

// Tasks matching the filter: pinned first, then dated before undated, by day, by position.
Result<std::vector<Task>> select_tasks(const Db& db, const TaskFilter& filter);
Stmt select_tasks_stmt(const TaskFilter& filter);
// The same list as the JSON text of its compact form (see db/task_json.hpp).
Result<std::string> select_tasks_json(const Db& db, const TaskFilter& filter, JsonRows form = JsonRows::Records);
// Rows offset .. offset+limit-1 of that list, in its order (ties by row), as JSON text.
Result<std::string> select_tasks_page_json(const Db& db, const TaskFilter& filter, std::int64_t offset,
                                           std::int64_t limit, JsonRows form = JsonRows::Records);

// Reads, merges and writes a task in one write transaction, then reads it back. A parent that is
// the task itself or one of its descendants is refused (BadInput), as are values outside their
// ranges; a task, project or parent that no row has is NotFound.
Result<Task> update_task_row(const Db& db, std::string_view id, const TaskPatch& patch);
Result<Task> update_task_row(Tx& tx, std::string_view id, const TaskPatch& patch);

// Writes back the notes and the completion time an earlier state of the task had (NULL included),
// which a patch cannot clear.
Status restore_task_notes_and_completion(Tx& tx, std::string_view id, const std::optional<std::string>& notes,
                                         const std::optional<std::string>& completed_at);

// Moves the task to `new_position` of the day list `day` (none: the backlog) and renumbers that
// list 0..n-1. A negative position places it last. NotFound when no task has the id; a day that
// is neither day text nor empty is BadInput.
Status reorder_task_rows(const Db& db, std::string_view id, std::int64_t new_position,
                         const std::optional<std::string>& day);
Status reorder_task_rows(Tx& tx, std::string_view id, std::int64_t new_position,
                         const std::optional<std::string>& day);

struct ProjectTaskCount {
  std::string project_id;
  std::int64_t count = 0;
  bool operator==(const ProjectTaskCount&) const = default;
};
// How many tasks match the filter in each project that has any (its per-project limit aside).
Result<std::vector<ProjectTaskCount>> count_task_rows_by_project(const Db& db, const TaskFilter& filter);

// Direct sub-tasks of a task, by position.
Result<std::vector<Task>> select_task_children(const Db& db, const std::string& parent_id);

struct ChildCount {
  std::string parent_id;
  std::int64_t total = 0;
  std::int64_t done = 0;
  bool operator==(const ChildCount&) const = default;
};
// For each task with sub-tasks: how many direct sub-tasks, how many of them done.
Result<std::vector<ChildCount>> count_task_children(const Db& db);

// Full-text search over title and notes; archived tasks are left out; in progress, to-do, done,
// then the rest; in each, the tasks titled exactly with the query, then the best matches (a
// title's words weighing above the notes'). An empty match text answers an empty list without a query.
Result<std::string> search_task_rows_json(const Db& db, const FtsQuery& query, std::int64_t limit,
                                          JsonRows form = JsonRows::Records);

// Open top-level tasks scheduled on `today` that were created before `cutoff`, oldest first.
Result<std::vector<Task>> select_stale_tasks(const Db& db, const std::string& today, const std::string& cutoff);

// Tasks with a deadline that are not archived, by deadline text.
Result<std::vector<Task>> select_tasks_with_deadline(const Db& db);

}  // namespace quillo
