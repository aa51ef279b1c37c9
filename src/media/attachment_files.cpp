/*
 * Keeps the attachments folder in step with the database rows. Deleting goes through a transaction
 * that reads the doomed files, deletes their rows and commits before a file is touched. Left-over
 * files are found the other way round: the folder is listed and compared with the names and ids
 * read from the rows, then files without a row are moved aside after a repair or removed by the
 * age-bound sweep. When the rows cannot be read, both stop without touching a file.
 */
#include "media/attachment_files.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <optional>
#include <set>

#include "config/file_scope.hpp"
#include "log/log.hpp"

namespace quillo {

namespace fs = std::filesystem;

namespace {

constexpr const char* kAttachmentFilesTarget = "quillo_lib::commands::note_attachments";
constexpr const char* kAttachmentsFolder = "attachments";
constexpr const char* kThumbnailsFolder = "thumbnails";

// Row ids are our own UUID texts; anything else never names a thumbnail file.
bool plain_id(std::string_view id) {
  // Without '/' or '.' an id cannot lead out of the thumbnails folder: "../x" is refused. Capital
  // hex digits are refused too.
  if (id.empty() || id.size() > 64) return false;
  for (char c : id)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || c == '-')) return false;
  return true;
}

}  // namespace

fs::path attachments_dir(const App& app) { return app.data_dir / kAttachmentsFolder; }

fs::path attachment_thumbnail_path(const App& app, std::string_view attachment_id) {
  return attachments_dir(app) / kThumbnailsFolder / (std::string(attachment_id) + ".png");
}

void discard_attachment_file(const fs::path& path) {
  std::error_code ec;
  // Removing a path that is already gone is no error, so that is not logged.
  fs::remove(path, ec);
  if (ec) log::warn(kAttachmentFilesTarget, "attachment file not removed", {{"path", path.string()}, {"error", ec.message()}});
}

std::string shown_image_path(const App& app, std::string_view attachment_id, const std::string& file_path) {
  if (!plain_id(attachment_id)) return file_path;
  std::error_code ec;
  fs::path thumb = attachment_thumbnail_path(app, attachment_id);
  return fs::is_regular_file(thumb, ec) ? thumb.string() : file_path;
}

void remove_attachment_files(const App& app, const std::vector<AttachmentFile>& files) {
  fs::path root = attachments_dir(app);
  for (const auto& f : files) {
    if (plain_id(f.id)) {
      std::error_code ec;
      fs::remove(attachment_thumbnail_path(app, f.id), ec);
    }
    // A file already gone is skipped silently; any other refusal is logged and the file stays.
    auto inside = resolve_scoped_file(root, f.file_path);
    if (!inside) {
      if (inside.error().kind() != AppError::Kind::NotFound)
        log::warn(kAttachmentFilesTarget, "attachment path outside the folder left alone", {{"path", f.file_path}});
      continue;
    }
    discard_attachment_file(*inside);
  }
}

Status delete_with_attachment_files(const App& app, const std::function<Result<std::vector<AttachmentFile>>(Tx&)>& files,
                                    const std::function<Status(Tx&)>& remove) {
  auto tx = QTRY(db_begin_transaction(app.db));
  auto doomed = QTRY(files(tx));
  QTRY(remove(tx));
  // Files go only after the commit, as a removed file cannot be rolled back with the rows.
  QTRY(tx.commit());
  remove_attachment_files(app, doomed);
  return {};
}

namespace {

// The file names and ids the rows name, or none when the rows cannot be read.
std::optional<std::pair<std::set<std::string>, std::set<std::string>>> named_files(const App& app) {
  // An unreadable table must not look like an empty one: with empty sets every file would seem
  // unnamed. Callers stop on none.
  auto rows = all_attachment_files(app.db);
  if (!rows) {
    log::warn(kAttachmentFilesTarget, "attachment files left alone: the rows could not be read", {{"error", rows.error().to_string()}});
    return std::nullopt;
  }
  std::set<std::string> names, ids;
  for (const auto& row : *rows) {
    // Only the last path component is kept, so a row still matches when its stored folder differs
    // from the present one.
    names.insert(fs::path(row.file_path).filename().string());
    ids.insert(row.id);
  }
  return std::pair(std::move(names), std::move(ids));
}

// When the last repair kept a damaged file aside (the time its dated name was given), or never.
std::time_t last_repair(const App& app) {
  // Stays 0 when no such file is found, which sets no lower bound for files dated 1970 or later.
  std::time_t last = 0;
  std::error_code ec;
  for (fs::directory_iterator it(app.data_dir, ec), end; !ec && it != end; it.increment(ec)) {
    struct stat st {};
    if (it->path().filename().string().starts_with("db.sqlite.damaged-") && ::lstat(it->path().c_str(), &st) == 0)
      last = std::max(last, st.st_ctime);
  }
  return last;
}

}  // namespace

std::vector<std::string> keep_unnamed_attachment_files(const App& app) {
  std::vector<std::string> kept;
  fs::path root = attachments_dir(app);
  std::error_code ec;
  if (!app.db || !fs::is_directory(root, ec)) return kept;
  auto named = named_files(app);
  if (!named) return kept;
  fs::path folder = app.data_dir / kRecoveredAttachmentsFolder;
  for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    struct stat st {};
    // lstat does not follow links, so symbolic links and the thumbnails folder are skipped as not
    // regular.
    if (::lstat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode) || named->first.contains(it->path().filename().string()))
      continue;
    std::error_code made;
    fs::create_directories(folder, made);
    fs::path to = folder / it->path().filename();
    // rename would replace an existing file, so a taken name gets a number: a.pdf, then a.pdf-2,
    // a.pdf-3.
    for (int n = 2; fs::exists(to, made); ++n) to = folder / (it->path().filename().string() + "-" + std::to_string(n));
    if (std::rename(it->path().c_str(), to.c_str()) == 0) kept.push_back(to.filename().string());
    else log::warn(kAttachmentFilesTarget, "an attachment file no row names was not moved; it stays where it is", {{"path", it->path().string()}});
  }
  std::sort(kept.begin(), kept.end());
  if (!kept.empty())
    log::warn(kAttachmentFilesTarget, "attachment files no row names after the repair were kept", {{"folder", folder.string()}, {"count", kept.size()}});
  return kept;
}

std::size_t sweep_unnamed_attachment_files(const App& app, Instant now, std::chrono::seconds min_age) {
  fs::path root = attachments_dir(app);
  std::error_code ec;
  if (!app.db || !fs::is_directory(root, ec)) return 0;
  auto rows = named_files(app);
  if (!rows) return 0;
  const auto& [names, ids] = *rows;
  auto cutoff = std::chrono::system_clock::to_time_t(now - min_age);
  // A file that was there at the last repair may have lost its row to the damage: never removed.
  const std::time_t repaired_at = last_repair(app);
  // Modified from the repair on but before the cutoff. With now 200000, min_age 86400 and a repair
  // at 50000 the cutoff is 113600: a file of 60000 may go, those of 40000 and 150000 stay.
  auto old = [&](const fs::path& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_mtime < cutoff && st.st_mtime >= repaired_at;
  };
  std::size_t removed = 0;
  auto sweep = [&](const fs::path& dir, const std::function<bool(const fs::path&)>& named) {
    // Collected first and removed afterwards, so the folder does not change while it is being
    // listed.
    std::vector<fs::path> doomed;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
      if (old(it->path()) && !named(it->path())) doomed.push_back(it->path());
    for (const auto& p : doomed) {
      if (fs::remove(p, ec)) ++removed;
      else log::warn(kAttachmentFilesTarget, "attachment file not removed", {{"path", p.string()}, {"error", ec.message()}});
    }
  };
  sweep(root, [&](const fs::path& p) { return names.contains(p.filename().string()); });
  if (fs::is_directory(root / kThumbnailsFolder, ec))
    sweep(root / kThumbnailsFolder, [&](const fs::path& p) {
      // A file without the .png ending counts as named and so stays; otherwise the name before
      // .png must be a row's id.
      return p.extension() != ".png" || ids.contains(p.stem().string());
    });
  if (removed > 0) log::info(kAttachmentFilesTarget, "attachment files no row names were removed", {{"count", removed}});
  return removed;
}

}  // namespace quillo
