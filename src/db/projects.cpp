/*
 * Reads, adds, changes, deletes and counts by SQL on `projects`. Lookup and delete are templates
 * over the connection, so one piece of SQL serves both a plain Db and an open Tx. Insert and
 * update take several statements and are written against a Tx; their Db overloads open one, call
 * the Tx version and commit, and an error on the way drops the Tx, which rolls back. Both end by
 * reading the row again, so the caller gets what the table holds.
 */
#include "db/projects.hpp"

#include "db/rows.hpp"

namespace quillo {

namespace {

// A missing row becomes NotFound here, while a failed query passes on its own error, so callers
// can tell the two apart.
template <class Conn>
Result<Project> get_project_on(Conn& conn, std::string_view id) {
  auto found = QTRY(db_fetch_optional(conn, Stmt("SELECT * FROM projects WHERE id = ?1").text(std::string(id)),
                                      decode_project_row));
  if (!found) return AppError::not_found();
  return std::move(*found);
}

// Turns an empty text into an absent one, which is how update_project_row stores NULL.
// insert_project does not go through here, so an empty description given at creation is bound as
// it came.
OptText non_empty(const std::string& s) { return s.empty() ? OptText{} : OptText{s}; }

}  // namespace

Result<Project> get_project(const Db& db, std::string_view id) { return get_project_on(db, id); }
Result<Project> get_project(Tx& tx, std::string_view id) { return get_project_on(tx, id); }

Result<Project> insert_project(Tx& tx, Instant now, const ProjectCreate& input) {
  std::string id = new_id();
  std::string created_at = format_rfc3339(now);
  // On an empty table MAX is NULL and COALESCE makes it 0, so the first project gets 1. Gaps are
  // not filled: after positions 1, 2 and 5 comes 6.
  std::int64_t position = QTRY(db_fetch_scalar(tx, Stmt("SELECT COALESCE(MAX(position),0)+1 FROM projects")));
  std::string color;
  if (input.color) {
    color = *input.color;
  } else {
    // Counted before the insert, so the first project takes entry 0 and the thirteenth (12 % 12)
    // takes entry 0 again. Deleting lowers the count, so colours can repeat early: with three
    // projects, delete the first and the next one gets entry 2, which the third already has.
    auto count = static_cast<std::uint64_t>(QTRY(db_fetch_scalar(tx, Stmt("SELECT COUNT(*) FROM projects"))));
    color = kProjectPalette[count % kProjectPalette.size()];
  }
  // `archived` is a literal 0 in the SQL, so from there on the parameter numbers trail the columns
  // by one: ?5 is the position, the sixth column.
  QTRY(db_execute(tx, Stmt("INSERT INTO projects (id,name,color,client_name,archived,position,created_at,"
                           "description,keywords)\n"
                           "         VALUES (?1,?2,?3,?4,0,?5,?6,?7,?8)")
                          .text(id)
                          .text(input.name)
                          .text(color)
                          .opt_text(input.client_name)
                          .integer(position)
                          .text(created_at)
                          .opt_text(input.description)
                          .opt_text(input.keywords)));
  return get_project(tx, id);
}

Result<Project> insert_project(const Db& db, Instant now, const ProjectCreate& input) {
  // One transaction, so two projects created at once never share a position or a palette slot.
  auto tx = QTRY(db_begin_transaction(db));
  auto project = QTRY(insert_project(tx, now, input));
  QTRY(tx.commit());
  return project;
}

Result<std::vector<Project>> select_projects(const Db& db, bool include_archived) {
  return db_fetch_all(db,
                      Stmt(include_archived ? "SELECT * FROM projects ORDER BY position ASC"
                                            : "SELECT * FROM projects WHERE archived = 0 ORDER BY position ASC"),
                      decode_project_row);
}

namespace {
// The count of deleted rows tells whether the id existed, so no read is needed before the delete.
template <class Conn>
Status delete_project_on(Conn& conn, std::string_view id) {
  auto deleted = QTRY(db_execute(conn, Stmt("DELETE FROM projects WHERE id = ?1").text(std::string(id))));
  if (deleted == 0) return AppError::not_found();
  return {};
}
}  // namespace

Status delete_project_row(const Db& db, std::string_view id) { return delete_project_on(db, id); }

// One statement takes all three counts, so they describe the same moment, and the single bound id
// fills every ?1. An unknown id also answers 0.
Result<std::int64_t> project_content_count(Tx& tx, std::string_view id) {
  return db_fetch_scalar(tx, Stmt("SELECT (SELECT COUNT(*) FROM tasks WHERE project_id=?1)\n"
                                  "     + (SELECT COUNT(*) FROM recurring_rules WHERE project_id=?1)\n"
                                  "     + (SELECT COUNT(*) FROM notes WHERE project_id=?1)")
                                 .text(std::string(id)));
}
Status delete_project_row(Tx& tx, std::string_view id) { return delete_project_on(tx, id); }

// Members absent from the patch keep the stored value, and every column in the SET list is written
// back. The read and the write must therefore share one transaction, or a patch made in between
// would be overwritten with old values.
Result<Project> update_project_row(Tx& tx, std::string_view id, const ProjectPatch& patch) {
  Project p = QTRY(get_project(tx, id));
  if (patch.name) p.name = *patch.name;
  if (patch.color) p.color = *patch.color;
  if (patch.client_name) p.client_name = *patch.client_name;
  if (patch.archived) p.archived = *patch.archived ? 1 : 0;
  if (patch.position) p.position = *patch.position;
  if (patch.description) p.description = non_empty(*patch.description);
  if (patch.keywords) p.keywords = non_empty(*patch.keywords);
  QTRY(db_execute(tx, Stmt("UPDATE projects SET name=?1, color=?2, client_name=?3, archived=?4, position=?5, "
                           "description=?6, keywords=?7 WHERE id=?8")
                          .text(p.name)
                          .text(p.color)
                          .opt_text(p.client_name)
                          .integer(p.archived)
                          .integer(p.position)
                          .opt_text(p.description)
                          .opt_text(p.keywords)
                          .text(p.id)));
  return get_project(tx, id);
}

Result<Project> update_project_row(const Db& db, std::string_view id, const ProjectPatch& patch) {
  auto tx = QTRY(db_begin_transaction(db));
  auto project = QTRY(update_project_row(tx, id, patch));
  // Committed before answering: if the commit fails, the caller gets that error and not a row that
  // was never kept.
  QTRY(tx.commit());
  return project;
}

}  // namespace quillo
