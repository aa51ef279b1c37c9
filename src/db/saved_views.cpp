/*
 * Lists, adds and deletes the stored views, which are ordered by a position number. Adding works
 * out the next position, inserts and reads back inside one transaction, and an error on the way
 * returns before the commit. Listing and deleting are single statements on the database itself.
 */
#include "db/saved_views.hpp"

#include "db/rows.hpp"

namespace quillo {

namespace {
// The connection is a template parameter so that insert_saved_view can pass its open transaction
// and see the row it has not committed yet.
template <class Conn>
Result<SavedView> get_saved_view_on(Conn& conn, const std::string& id) {
  auto row = QTRY(
      db_fetch_optional(conn, Stmt("SELECT * FROM saved_views WHERE id=?1").text(id), decode_saved_view_row));
  if (!row) return AppError::not_found();
  return std::move(*row);
}
}  // namespace

Result<std::vector<SavedView>> select_saved_views(const Db& db) {
  return db_fetch_all(db, Stmt("SELECT * FROM saved_views ORDER BY position ASC"), decode_saved_view_row);
}

Result<SavedView> insert_saved_view(const Db& db, Instant now, const std::string& name,
                                    const std::string& filter_json) {
  std::string id = new_id();
  std::string created_at = format_rfc3339(now);
  auto tx = QTRY(db_begin_transaction(db));
  // MAX over an empty table is NULL, so the first view gets -1+1 = 0. With positions 0, 1 and 4
  // the next is 5: gaps left by deletes are not filled.
  std::int64_t position = QTRY(db_fetch_scalar(tx, Stmt("SELECT COALESCE(MAX(position),-1)+1 FROM saved_views")));
  QTRY(db_execute(tx, Stmt("INSERT INTO saved_views (id, name, filter_json, position, created_at) "
                           "VALUES (?1,?2,?3,?4,?5)")
                          .text(id)
                          .text(name)
                          .text(filter_json)
                          .integer(position)
                          .text(created_at)));
  auto view = QTRY(get_saved_view_on(tx, id));
  QTRY(tx.commit());
  return view;
}

Status delete_saved_view_row(const Db& db, const std::string& id) {
  auto deleted = QTRY(db_execute(db, Stmt("DELETE FROM saved_views WHERE id=?1").text(id)));
  // The statement succeeds even when nothing matches, so the count of deleted rows is what tells
  // an unknown id.
  if (deleted == 0) return AppError::not_found();
  return {};
}

}  // namespace quillo
