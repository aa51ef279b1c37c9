#include "db/tasks.hpp"

namespace quillo {

Result<Task> get_task(const Db& db, std::string_view id) {
  auto found =
      QTRY(db_fetch_optional(db, Stmt("SELECT * FROM tasks WHERE id = ?1").text(std::string(id)), decode_task_row));
  if (!found) return AppError::not_found();
  return std::move(*found);
}

Result<Task> mark_task_done(const Db& db, Instant now, std::string_view id) {
  QTRY(db_execute(db, Stmt("UPDATE tasks SET status='done', completed_at=?1 WHERE id=?2")
                          .text(format_rfc3339(now))
                          .text(std::string(id))));
  return get_task(db, id);
}

}  // namespace quillo
