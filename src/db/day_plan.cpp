/*
 * Reads one day's open tasks and a project's brief, and stores an accepted plan's order. The reads
 * each run one statement and decode its rows by column name; the write runs one update per item
 * inside a single transaction, so a failure part-way leaves the stored order as it was.
 */
#include "db/day_plan.hpp"

namespace quillo {

Result<std::vector<DayTask>> select_open_tasks_of_day(const Db& db, const std::string& day) {
  Stmt q("SELECT t.id, t.title, t.project_id, t.priority, t.estimated_minutes,\n"
         "                t.deadline_at, t.notes, p.name AS project_name\n"
         "         FROM tasks t JOIN projects p ON p.id = t.project_id\n"
         "         WHERE t.scheduled_for_date = ?1\n"
         "           AND t.status IN ('todo','in_progress')\n"
         "         ORDER BY t.priority ASC, t.position ASC");
  q.text(day);
  return db_fetch_all(db, q, [](const Row& r) {
    return DayTask{r.text("id"),         r.text("title"),  r.text("project_id"),
                   r.text("project_name"), r.i64("priority"), r.opt_i64("estimated_minutes"),
                   r.opt_text("deadline_at"), r.opt_text("notes")};
  });
}

Result<std::optional<ProjectBrief>> select_project_brief(const Db& db, const std::string& id) {
  return db_fetch_optional(db, Stmt("SELECT id, name, description, keywords FROM projects WHERE id = ?1").text(id),
                           [](const Row& r) {
                             return ProjectBrief{r.text("id"), r.text("name"), r.opt_text("description"),
                                                 r.opt_text("keywords")};
                           });
}

// A failed update returns before the commit, and the destructor of `tx` then rolls back the
// updates already made. An id that matches no task changes zero rows, which does not count as a
// failure here.
Status apply_plan_items(const Db& db, const std::vector<PrioritizationItem>& items) {
  auto tx = QTRY(db_begin_transaction(db));
  for (const auto& it : items) {
    QTRY(db_execute(tx, Stmt("UPDATE tasks SET priority = ?1, position = ?2 WHERE id = ?3")
                            .integer(it.priority)
                            .integer(it.position)
                            .text(it.task_id)));
  }
  return tx.commit();
}

}  // namespace quillo
