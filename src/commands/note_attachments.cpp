/*
 * Keeps files attached to notes: the bytes go to a file in the attachments folder, and a database
 * row ties that file to its note. An upload writes the file first and the row second, and discards
 * the file if the row is refused. A deletion removes the row first and the files after it. With
 * this order, a stop between two steps leaves a file without a row rather than a row that points
 * at nothing.
 */
#include "commands/note_attachments.hpp"

#include "commands/new_file.hpp"
#include "commands/note_text.hpp"
#include "db/notes.hpp"
#include "ipc/args_reader.hpp"
#include "ipc/call_args.hpp"
#include "ipc/table.hpp"
#include "log/log.hpp"
#include "media/thumbnails.hpp"
#include "model/json_forms.hpp"
#include "model/utf8.hpp"

namespace quillo {

namespace fs = std::filesystem;

namespace {

constexpr const char* kNoteAttachmentsTarget = "quillo_lib::commands::note_attachments";

// Limits of whole MiB are told in MiB, others in bytes: 5242880 gives "5 MiB", 5000000 gives
// "5000000 bytes".
AppError too_large(std::int64_t max_bytes) {
  constexpr std::int64_t kMiB = 1024 * 1024;
  return AppError::bad_input(max_bytes % kMiB == 0 ? "attachment larger than " + std::to_string(max_bytes / kMiB) + " MiB"
                                                   : "attachment larger than " + std::to_string(max_bytes) + " bytes");
}

}  // namespace

// "../é.png" becomes ".._" followed by "_.png". Dots are kept, so a name of ".." comes through
// unchanged; the id and "_" that upload_attachment puts in front keep it from meaning the parent
// folder.
std::string sanitize_attachment_name(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  // One "_" per character that is not kept, however many bytes it takes.
  for (std::size_t i = 0; i < name.size();) {
    // Lossy decoding also gives a length for malformed bytes. The loop moves on by that length, so
    // it must be at least 1.
    const std::size_t len = utf8::decode(name, i, utf8::Lossy).length;
    const char c = name[i];
    const bool keep = len == 1 && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                                   c == '-' || c == '.' || c == '_');
    out.push_back(keep ? c : '_');
    i += len;
  }
  return out;
}

// Goes by the name alone and does not look at the content. The result is stored in the row and
// also decides whether upload_attachment tries to make a thumbnail.
std::string attachment_mime_type(std::string_view name) {
  std::string lower = unicode_lower(name);
  static const std::pair<const char*, const char*> kTypes[] = {
      {".png", "image/png"},       {".jpg", "image/jpeg"},       {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},       {".webp", "image/webp"},      {".svg", "image/svg+xml"},
      {".pdf", "application/pdf"}, {".txt", "text/plain"},       {".md", "text/plain"}};
  for (const auto& [ending, type] : kTypes)
    if (lower.ends_with(ending)) return type;
  return "application/octet-stream";
}

struct UploadAttachmentArgs {
  std::string note_id;
  std::string filename;
  // Its length is checked before its bytes are decoded.
  ReadByHand<std::vector<std::uint8_t>> data;
};
QUILLO_DESCRIBE_CALL(UploadAttachmentArgs, QUILLO_ARG(UploadAttachmentArgs, note_id, "noteId"),
                     QUILLO_ARG(UploadAttachmentArgs, filename, "filename"), QUILLO_ARG(UploadAttachmentArgs, data, "data"));

Result<Json> upload_attachment(CallContext& ctx, const Json& args) {
  const Db& db = required_db(ctx);
  auto [note_id, filename, unread] = read_call_args<UploadAttachmentArgs>(ctx, args);
  // A second reader over the same arguments: read_call_args leaves data undecoded, and this one
  // decodes it once the early size checks have passed.
  ArgsReader reader(ctx, args);
  auto limits = ctx.app.state<AttachmentLimits>();
  std::int64_t max_bytes = limits ? limits->max_bytes : AttachmentLimits{}.max_bytes;
  // Refused before the bytes are decoded: a huge array is not worth reading to say no.
  const Json* data_arg = args.is_object() && args.contains("data") ? &args["data"] : nullptr;
  // Both forms the bytes come in: an array of numbers, or the bridge's bytes sent beside the text.
  if (data_arg && data_arg->is_array() && std::ssize(*data_arg) > max_bytes) return too_large(max_bytes);
  if (data_arg && data_arg->is_binary() && std::ssize(data_arg->get_binary()) > max_bytes) return too_large(max_bytes);
  auto data = reader.required<std::vector<std::uint8_t>>("data");
  // Applies the limit to the decoded bytes too, whatever form they came in. A file of exactly
  // max_bytes is accepted.
  if (std::ssize(data) > max_bytes) return too_large(max_bytes);

  // A note that is not there gets no file written for it.
  QTRY(get_note(db, note_id));
  if (ctx.app.data_dir.empty()) return AppError::internal("app_data_dir: the data folder is unknown");
  fs::path dir = attachments_dir(ctx.app);
  // With an error code, create_directories reports a failure here instead of throwing, and a
  // folder that exists already is no error.
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return AppError::io(ec.message());

  // The caller's name never becomes a path: only its cleaned form, after a fresh id, in the folder.
  fs::path path = dir / (new_id() + "_" + sanitize_attachment_name(filename));
  std::string_view bytes(reinterpret_cast<const char*>(data.data()), data.size());
  // False means the path is taken, which a fresh id should rule out. The file there is not this
  // upload's, so it is neither overwritten nor discarded.
  if (!QTRY(write_new_file(path, bytes))) return AppError::io("attachment file exists already");
  std::string mime = attachment_mime_type(filename);
  // The row keeps the caller's name as given; only the path holds the cleaned one.
  auto row = insert_attachment_row(db, ctx.app.now(), note_id, filename, mime, static_cast<std::int64_t>(data.size()),
                                   path.string());
  if (!row) {
    // Without a row nothing would refer to the file just written, so it is removed before the
    // error is returned.
    discard_attachment_file(path);
    return std::move(row).error();
  }
  if (mime.starts_with("image/")) {
    // Made after the insert because the thumbnail's path is built from the row's id. A failure is
    // only logged: the attachment is already stored, and the upload still succeeds.
    auto made = write_thumbnail(path, attachment_thumbnail_path(ctx.app, row->id));
    if (!made) log::debug(kNoteAttachmentsTarget, "no thumbnail", {{"attachment_id", row->id}, {"reason", made.error().to_string()}});
  }
  return Json(std::move(row).value());
}

Result<Json> list_attachments(CallContext& ctx, const Json& args) {
  const Db& db = required_db(ctx);
  auto note_id = read_call_args<NoteRefArgs>(ctx, args).note_id;
  return Json(QTRY(list_attachment_rows(db, note_id)));
}

Result<Json> get_attachment(CallContext& ctx, const Json& args) {
  const Db& db = required_db(ctx);
  auto id = read_call_args<IdArgs>(ctx, args).id;
  return Json(QTRY(get_attachment_row(db, id)));
}

Result<Json> delete_attachment(CallContext& ctx, const Json& args) {
  const Db& db = required_db(ctx);
  auto id = read_call_args<IdArgs>(ctx, args).id;
  // Read before the delete, since the file's path is known only from the row. An error here ends
  // the call with nothing removed.
  NoteAttachment row = QTRY(get_attachment_row(db, id));
  // If this fails, QTRY returns before any file is touched, so the row that remains still has its
  // file.
  QTRY(delete_attachment_row(db, row.id));
  // The id goes along with the path because the thumbnail is found by id, not by the attachment's
  // file name.
  remove_attachment_files(ctx.app, {{row.id, row.file_path}});
  return Json();
}

void register_note_attachment_commands(CommandTable& table) {
  table.add("upload_attachment", RunMode::Task, upload_attachment).takes<UploadAttachmentArgs>().answers<NoteAttachment>();
  table.add("list_attachments", RunMode::Task, list_attachments).takes<NoteRefArgs>().answers<std::vector<NoteAttachment>>();
  table.add("get_attachment", RunMode::Task, get_attachment).takes<IdArgs>().answers<NoteAttachment>();
  table.add("delete_attachment", RunMode::Task, delete_attachment).takes<IdArgs>().answers<std::nullptr_t>();
}

}  // namespace quillo
