/*
 * Runs the SQL over `note_attachments`: adding, reading, listing and deleting rows, and finding
 * the first image of many notes at once. It touches rows and not the files their paths name, so a
 * caller that removes attachments has to collect the id and path pairs before the rows go. The two
 * lookups meant for that take a `Tx`, which lets the reading and the deleting share one
 * transaction; the rest work straight on the `Db`.
 */
#include "db/note_attachments.hpp"

#include "db/rows.hpp"
#include "model/json.hpp"

namespace quillo {

namespace {
// Reads by position, so each SELECT that uses this decoder must list the id first and the file
// path second.
AttachmentFile decode_attachment_file(const Row& r) { return {r.text_at(0), r.text_at(1)}; }
}  // namespace

Result<NoteAttachment> insert_attachment_row(const Db& db, Instant now, std::string_view note_id,
                                             std::string_view filename, std::string_view mime_type,
                                             std::int64_t size_bytes, std::string_view file_path) {
  std::string id = new_id();
  QTRY(db_execute(db, Stmt("INSERT INTO note_attachments (id, note_id, filename, mime_type, size_bytes, file_path, "
                           "created_at)\n"
                           "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)")
                          .text(id)
                          .text(std::string(note_id))
                          .text(std::string(filename))
                          .text(std::string(mime_type))
                          .integer(size_bytes)
                          .text(std::string(file_path))
                          .text(format_rfc3339(now))));
  // The row is read back by its new id, so the caller gets the record as the table holds it,
  // decoded the same way as in any later read.
  return get_attachment_row(db, id);
}

Result<NoteAttachment> get_attachment_row(const Db& db, std::string_view id) {
  auto row = QTRY(db_fetch_optional(db, Stmt("SELECT * FROM note_attachments WHERE id = ?1").text(std::string(id)),
                                    decode_note_attachment_row));
  if (!row) return AppError::not_found();
  return std::move(*row);
}

Result<std::vector<NoteAttachment>> list_attachment_rows(const Db& db, std::string_view note_id) {
  return db_fetch_all(
      db, Stmt("SELECT * FROM note_attachments WHERE note_id = ?1 ORDER BY created_at ASC").text(std::string(note_id)),
      decode_note_attachment_row);
}

Status delete_attachment_row(const Db& db, std::string_view id) {
  // An id that matches no row still makes a valid DELETE, and the number of rows removed is not
  // looked at here.
  QTRY(db_execute(db, Stmt("DELETE FROM note_attachments WHERE id = ?1").text(std::string(id))));
  return {};
}

Result<std::vector<AttachmentFile>> note_attachment_files(Tx& tx, std::string_view note_id) {
  return db_fetch_all(tx, Stmt("SELECT id, file_path FROM note_attachments WHERE note_id = ?1").text(std::string(note_id)),
                      decode_attachment_file);
}

Result<std::vector<AttachmentFile>> all_attachment_files(const Db& db) {
  return db_fetch_all(db, Stmt("SELECT id, file_path FROM note_attachments"), decode_attachment_file);
}

Result<std::vector<AttachmentFile>> project_attachment_files(Tx& tx, std::string_view project_id) {
  // The project is known only through the note, so this has to run while the notes still exist:
  // once they are deleted the join finds nothing.
  return db_fetch_all(tx,
                      Stmt("SELECT a.id, a.file_path FROM note_attachments a JOIN notes n ON n.id = a.note_id "
                           "WHERE n.project_id = ?1")
                          .text(std::string(project_id)),
                      decode_attachment_file);
}

Result<std::vector<FirstImage>> select_first_images(const Db& db, const std::vector<std::string>& note_ids) {
  if (note_ids.empty()) return std::vector<FirstImage>{};
  // The ids travel as one JSON array: a list of every note of a large collection would pass the
  // number of parameters a statement may have.
  std::string ids = dump_json(Json(note_ids));
  // The inner query takes the earliest image time of each note, and the outer one fetches the rows
  // of that note with that very time. Two attachments stamped with the same first time therefore
  // both come back, and a note without an image gives no row. The rows have no set order, so match
  // them by `note_id`. `?1` stands in both places but is bound once.
  Stmt stmt("SELECT a.note_id, a.id, a.file_path FROM note_attachments a\n"
            "INNER JOIN (\n"
            "  SELECT note_id, MIN(created_at) AS first_at FROM note_attachments\n"
            "  WHERE mime_type LIKE 'image/%' AND note_id IN (SELECT value FROM json_each(?1))\n"
            "  GROUP BY note_id\n"
            ") f ON f.note_id = a.note_id AND f.first_at = a.created_at\n"
            "WHERE a.note_id IN (SELECT value FROM json_each(?1))");
  stmt.text(std::move(ids));
  return db_fetch_all(db, stmt, [](const Row& r) { return FirstImage{r.text_at(0), r.text_at(1), r.text_at(2)}; });
}

}  // namespace quillo
