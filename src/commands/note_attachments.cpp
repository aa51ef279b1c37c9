#include "commands/note_attachments.hpp"

#include <sys/stat.h>

#include <set>

#include "ipc/args_reader.hpp"
#include "commands/new_file.hpp"
#include "commands/note_text.hpp"
#include "ipc/table.hpp"
#include "config/file_scope.hpp"
#include "log/log.hpp"
#include "media/thumbnails.hpp"
#include "model/json_forms.hpp"

namespace quillo {

namespace fs = std::filesystem;

namespace {

constexpr const char* kNoteAttachmentsTarget = "quillo_lib::commands::note_attachments";
constexpr const char* kAttachmentsFolder = "attachments";
constexpr const char* kThumbnailsFolder = "thumbnails";

// Row ids are our own UUID texts; anything else never names a thumbnail file.
bool plain_id(std::string_view id) {
  if (id.empty() || id.size() > 64) return false;
  for (char c : id)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || c == '-')) return false;
  return true;
}

fs::path thumbnail_path(const App& app, std::string_view attachment_id) {
  return attachments_dir(app) / kThumbnailsFolder / (std::string(attachment_id) + ".png");
}

AppError too_large(std::int64_t max_bytes) {
  constexpr std::int64_t kMiB = 1024 * 1024;
  return AppError::bad_input(max_bytes % kMiB == 0 ? "attachment larger than " + std::to_string(max_bytes / kMiB) + " MiB"
                                                   : "attachment larger than " + std::to_string(max_bytes) + " bytes");
}

void remove_quietly(const fs::path& path) {
  std::error_code ec;
  fs::remove(path, ec);
  if (ec) log::warn(kNoteAttachmentsTarget, "attachment file not removed", {{"path", path.string()}, {"error", ec.message()}});
}

}  // namespace

std::string sanitize_attachment_name(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (std::size_t i = 0; i < name.size(); ++i) {
    auto c = static_cast<unsigned char>(name[i]);
    bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                c == '.' || c == '_';
    if (keep) {
      out.push_back(static_cast<char>(c));
      continue;
    }
    out.push_back('_');
    // One "_" per character: skip the continuation bytes of a multi-byte one.
    if (c >= 0xC0)
      while (i + 1 < name.size() && (static_cast<unsigned char>(name[i + 1]) & 0xC0) == 0x80) ++i;
  }
  return out;
}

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

fs::path attachments_dir(const App& app) { return app.data_dir / kAttachmentsFolder; }

std::string shown_image_path(const App& app, std::string_view attachment_id, const std::string& file_path) {
  if (!plain_id(attachment_id)) return file_path;
  std::error_code ec;
  fs::path thumb = thumbnail_path(app, attachment_id);
  return fs::is_regular_file(thumb, ec) ? thumb.string() : file_path;
}

void remove_attachment_files(const App& app, const std::vector<AttachmentFile>& files) {
  fs::path root = attachments_dir(app);
  for (const auto& f : files) {
    if (plain_id(f.id)) {
      std::error_code ec;
      fs::remove(thumbnail_path(app, f.id), ec);
    }
    auto inside = resolve_scoped_file(root, f.file_path);
    if (!inside) {
      if (inside.error().kind() != AppError::Kind::NotFound)
        log::warn(kNoteAttachmentsTarget, "attachment path outside the folder left alone", {{"path", f.file_path}});
      continue;
    }
    remove_quietly(*inside);
  }
}

Status delete_with_attachment_files(const App& app, const std::function<Result<std::vector<AttachmentFile>>(Tx&)>& files,
                                    const std::function<Status(Tx&)>& remove) {
  auto tx = QTRY(db_begin_transaction(app.db));
  auto doomed = QTRY(files(tx));
  QTRY(remove(tx));
  QTRY(tx.commit());
  remove_attachment_files(app, doomed);
  return {};
}

Result<Json> upload_attachment(CallContext& ctx, const Json& args) {
  const Db& db = required_db(ctx);
  ArgsReader reader(ctx, args);
  auto note_id = reader.required<std::string>("noteId");
  auto filename = reader.required<std::string>("filename");
  auto limits = ctx.app.state<AttachmentLimits>();
  std::int64_t max_bytes = limits ? limits->max_bytes : AttachmentLimits{}.max_bytes;
  // Refused before the bytes are decoded: a huge array is not worth reading to say no.
  const Json* data_arg = args.is_object() && args.contains("data") ? &args["data"] : nullptr;
  // Both forms the bytes come in: an array of numbers, or the bridge's bytes sent beside the text.
  if (data_arg && data_arg->is_array() && std::ssize(*data_arg) > max_bytes) return too_large(max_bytes);
  if (data_arg && data_arg->is_binary() && std::ssize(data_arg->get_binary()) > max_bytes) return too_large(max_bytes);
  auto data = reader.required<std::vector<std::uint8_t>>("data");
  if (std::ssize(data) > max_bytes) return too_large(max_bytes);

  if (ctx.app.data_dir.empty()) return AppError::internal("app_data_dir: the data folder is unknown");
  fs::path dir = attachments_dir(ctx.app);
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return AppError::io(ec.message());

  // The caller's name never becomes a path: only its cleaned form, after a fresh id, in the folder.
  fs::path path = dir / (new_id() + "_" + sanitize_attachment_name(filename));
  std::string_view bytes(reinterpret_cast<const char*>(data.data()), data.size());
  if (!QTRY(write_new_file(path, bytes))) return AppError::io("attachment file exists already");
  std::string mime = attachment_mime_type(filename);
  auto row = insert_attachment_row(db, ctx.app.now(), note_id, filename, mime, static_cast<std::int64_t>(data.size()),
                                   path.string());
  if (!row) {
    remove_quietly(path);
    return std::move(row).error();
  }
  if (mime.starts_with("image/")) {
    auto made = write_thumbnail(path, thumbnail_path(ctx.app, row->id));
    if (!made) log::debug(kNoteAttachmentsTarget, "no thumbnail", {{"attachment_id", row->id}, {"reason", made.error().to_string()}});
  }
  return Json(std::move(row).value());
}

Result<Json> list_attachments(CallContext& ctx, const Json& args) {
  const Db& db = required_db(ctx);
  auto note_id = ArgsReader(ctx, args).required<std::string>("noteId");
  return Json(QTRY(list_attachment_rows(db, note_id)));
}

Result<Json> get_attachment(CallContext& ctx, const Json& args) {
  const Db& db = required_db(ctx);
  auto id = ArgsReader(ctx, args).required<std::string>("id");
  return Json(QTRY(get_attachment_row(db, id)));
}

Result<Json> delete_attachment(CallContext& ctx, const Json& args) {
  const Db& db = required_db(ctx);
  auto id = ArgsReader(ctx, args).required<std::string>("id");
  NoteAttachment row = QTRY(get_attachment_row(db, id));
  QTRY(delete_attachment_row(db, row.id));
  remove_attachment_files(ctx.app, {{row.id, row.file_path}});
  return Json();
}

std::size_t sweep_unnamed_attachment_files(const App& app, Instant now, std::chrono::seconds min_age) {
  fs::path root = attachments_dir(app);
  std::error_code ec;
  if (!app.db || !fs::is_directory(root, ec)) return 0;
  auto rows = all_attachment_files(app.db);
  if (!rows) {
    log::warn(kNoteAttachmentsTarget, "attachment sweep skipped: the rows could not be read", {{"error", rows.error().to_string()}});
    return 0;
  }
  std::set<std::string> names, ids;
  for (const auto& row : *rows) {
    names.insert(fs::path(row.file_path).filename().string());
    ids.insert(row.id);
  }
  auto cutoff = std::chrono::system_clock::to_time_t(now - min_age);
  auto old = [&](const fs::path& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_mtime < cutoff;
  };
  std::size_t removed = 0;
  auto sweep = [&](const fs::path& dir, const std::function<bool(const fs::path&)>& named) {
    std::vector<fs::path> doomed;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
      if (old(it->path()) && !named(it->path())) doomed.push_back(it->path());
    for (const auto& p : doomed) {
      if (fs::remove(p, ec)) ++removed;
      else log::warn(kNoteAttachmentsTarget, "attachment file not removed", {{"path", p.string()}, {"error", ec.message()}});
    }
  };
  sweep(root, [&](const fs::path& p) { return names.contains(p.filename().string()); });
  if (fs::is_directory(root / kThumbnailsFolder, ec))
    sweep(root / kThumbnailsFolder, [&](const fs::path& p) {
      return p.extension() != ".png" || ids.contains(p.stem().string());
    });
  if (removed > 0) log::info(kNoteAttachmentsTarget, "attachment files no row names were removed", {{"count", removed}});
  return removed;
}

void register_note_attachment_commands(CommandTable& table) {
  table.add("upload_attachment", RunMode::Task, upload_attachment);
  table.add("list_attachments", RunMode::Task, list_attachments);
  table.add("get_attachment", RunMode::Task, get_attachment);
  table.add("delete_attachment", RunMode::Task, delete_attachment);
}

}  // namespace quillo
