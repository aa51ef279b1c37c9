/*
 * Marks a task skipped by a single UPDATE, without reading it first.
 */
#include "db/task_time.hpp"

namespace quillo {

Status set_task_skipped(const Db& db, const std::string& id) {
  auto changed = QTRY(db_execute(db, Stmt("UPDATE tasks SET status='skipped' WHERE id=?1").text(id)));
  // SQLite counts matched rows, so skipping an already skipped task still succeeds.
  if (changed == 0) return AppError::not_found();
  return {};
}

}  // namespace quillo
