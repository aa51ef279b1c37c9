#pragma once
// The attachment rows of notes. The files themselves are the attachment commands' business.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "db/db.hpp"
#include "model/ids.hpp"
#include "model/records.hpp"

namespace quillo {

Result<NoteAttachment> insert_attachment_row(const Db& db, Instant now, std::string_view note_id,
                                             std::string_view filename, std::string_view mime_type,
                                             std::int64_t size_bytes, std::string_view file_path);
Result<NoteAttachment> get_attachment_row(const Db& db, std::string_view id);
// Oldest first.
Result<std::vector<NoteAttachment>> list_attachment_rows(const Db& db, std::string_view note_id);
Status delete_attachment_row(const Db& db, std::string_view id);

// Enough of a row to remove its files: the row id and the stored path.
struct AttachmentFile {
  std::string id;
  std::string file_path;
};
// The attachments of one note, or of every note of one project, read inside the transaction that
// deletes them.
Result<std::vector<AttachmentFile>> note_attachment_files(Tx& tx, std::string_view note_id);
Result<std::vector<AttachmentFile>> project_attachment_files(Tx& tx, std::string_view project_id);
// Every attachment row's id and path.
Result<std::vector<AttachmentFile>> all_attachment_files(const Db& db);

// Of each listed note that has an image attachment, the attachment rows created at the moment of
// its first image: (note id, attachment id, file path).
struct FirstImage {
  std::string note_id;
  std::string attachment_id;
  std::string file_path;
};
Result<std::vector<FirstImage>> select_first_images(const Db& db, const std::vector<std::string>& note_ids);

}  // namespace quillo
