#include "db/repair/swap.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include <fmt/format.h>

#include "db/pool.hpp"
#include "db/repair/counts.hpp"
#include "db/repair/raw_file.hpp"
#include "log/log.hpp"
#include "model/ids.hpp"

namespace quillo {

namespace fs = std::filesystem;

namespace {

bool same_file(const fs::path& a, const fs::path& b) {
  struct stat sa {}, sb {};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// "db.sqlite.damaged-<time>[-n]" files beside `file` (not their journals), newest name last.
std::vector<fs::path> kept_damaged_files(const fs::path& file) {
  std::vector<fs::path> out;
  std::string prefix = file.filename().string() + ".damaged-";
  std::error_code ec;
  for (fs::directory_iterator it(file.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (!name.starts_with(prefix)) continue;
    bool journal = false;
    for (const char* suffix : kJournalSuffixes) journal = journal || name.ends_with(suffix);
    if (!journal) out.push_back(it->path());
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::optional<std::chrono::system_clock::time_point> stamp_of(const fs::path& kept) {
  std::string name = kept.filename().string();
  auto at = name.find(".damaged-");
  if (at == std::string::npos) return std::nullopt;
  std::tm tm{};
  const char* end = ::strptime(name.c_str() + at + 9, "%Y%m%dT%H%M%SZ", &tm);
  if (!end) return std::nullopt;
  return std::chrono::system_clock::from_time_t(::timegm(&tm));
}

// Whether a file holds no task and no note (a new database made where the user's was missing).
bool holds_nothing_of_the_user(const fs::path& file) {
  std::error_code ec;
  if (!fs::exists(file, ec)) return true;
  if (fs::file_size(file, ec) == 0) return true;
  repair::RawFile f(file, true);
  if (!f.handle()) return false;
  auto n = f.scalar("SELECT (SELECT COUNT(*) FROM tasks) + (SELECT COUNT(*) FROM notes)");
  return n && *n == 0;
}

}  // namespace

fs::path rebuilt_path(const fs::path& file) { return file.string() + ".rebuilt"; }

std::vector<fs::path> partial_rebuilds(const fs::path& file) {
  std::vector<fs::path> out;
  std::string prefix = file.filename().string() + ".recovering";
  std::error_code ec;
  for (fs::directory_iterator it(file.parent_path(), ec), end; !ec && it != end; it.increment(ec))
    if (it->path().filename().string().starts_with(prefix)) out.push_back(it->path());
  std::sort(out.begin(), out.end());
  return out;
}

void remove_partial_rebuilds(const fs::path& file) {
  std::error_code ec;
  for (const auto& partial : partial_rebuilds(file)) fs::remove(partial, ec);
}

Result<std::optional<RecoveryReport>> finish_interrupted_repair(const fs::path& file, std::chrono::system_clock::time_point now) {
  using namespace repair;
  std::error_code ec;
  const fs::path rebuilt = rebuilt_path(file);
  if (fs::exists(rebuilt, ec)) {
    // Complete and synced, only not yet in place: "db.sqlite" is still the damaged file.
    RecoveryReport report;
    report.file = file;
    report.resumed = true;
    auto kept = kept_damaged_files(file);
    auto same = std::find_if(kept.begin(), kept.end(), [&](const fs::path& k) { return same_file(k, file); });
    report.kept_as = same != kept.end() ? *same : dated_aside_name(file, now);
    Attempt counting(file, RepairStop());
    report.tables = count_before(file, counting);
    {
      RawFile f(rebuilt);
      if (f.handle()) (void)count_after(f, report.tables);
    }
    remove_partial_rebuilds(file);
    QTRY(put_in_place(file, rebuilt, report.kept_as));
    log::warn(repair::kRepairTarget, "a repair an earlier run completed was put in place",
              {{"file", file.string()}, {"kept_as", report.kept_as.string()}});
    return std::optional<RecoveryReport>(std::move(report));
  }
  // An earlier version moved the damaged file aside before its rebuild: one cut short left no
  // "db.sqlite" (or a new, empty one made in its absence), the user's data only under the dated
  // name. The damaged file goes back, and the check after the open rebuilds it.
  auto partial = partial_rebuilds(file);
  if (partial.empty()) return std::optional<RecoveryReport>();
  auto kept = kept_damaged_files(file);
  if (kept.empty() || !holds_nothing_of_the_user(file)) return std::optional<RecoveryReport>();
  const fs::path newest = kept.back();
  struct stat st {};
  auto stamp = stamp_of(newest);
  auto partial_at = ::stat(partial.front().c_str(), &st) == 0
                        ? std::optional(std::chrono::system_clock::from_time_t(st.st_mtime))
                        : std::nullopt;
  // Only the damaged file that rebuild was made from: one of an older repair stays where it is. A
  // file's time comes from the kernel's coarse clock, a few milliseconds behind the one the name
  // was read from, so across a second's turn the rebuild may seem a second older than its source.
  if (!stamp || !partial_at || *partial_at + std::chrono::seconds(2) < *stamp || *partial_at - *stamp > std::chrono::hours(1))
    return std::optional<RecoveryReport>();
  if (fs::exists(file, ec)) {
    std::string aside = file.string() + ".empty-" + format_file_stamp(now);
    for (const char* suffix : kJournalSuffixes)
      if (fs::exists(file.string() + suffix, ec)) QTRY(rename_path(file.string() + suffix, aside + suffix));
    QTRY(rename_path(file, aside));
  }
  for (const char* suffix : kJournalSuffixes)
    if (fs::exists(newest.string() + suffix, ec)) QTRY(rename_path(newest.string() + suffix, file.string() + suffix));
  QTRY(rename_path(newest, file));
  QTRY(sync_path(file.parent_path(), true));
  log::warn(repair::kRepairTarget, "a repair an earlier run began was cut short; the damaged file is back in place to be repaired again",
            {{"file", file.string()}, {"was_kept_as", newest.string()}});
  return std::optional<RecoveryReport>();
}

namespace repair {

fs::path dated_aside_name(const fs::path& file, std::chrono::system_clock::time_point now) {
  std::error_code ec;
  std::string base = file.string() + ".damaged-" + format_file_stamp(now);
  std::string aside = base;
  for (int n = 2; fs::exists(aside, ec) || fs::exists(aside + "-wal", ec); ++n) aside = base + "-" + std::to_string(n);
  return aside;
}

Status put_in_place(const fs::path& file, const fs::path& rebuilt, const fs::path& kept_as) {
  std::error_code ec;
  if (fs::exists(file, ec) && !fs::exists(kept_as, ec)) {
    if (::link(file.c_str(), kept_as.c_str()) != 0) {
      // A file system without hard links: a copy, synced, does as well.
      if (!fs::copy_file(file, kept_as, ec))
        return AppError::io(fmt::format("could not keep the damaged file as {}: {}", kept_as.string(), ec.message()));
      QTRY(sync_path(kept_as, false));
    }
  }
  // A journal left beside the new file would be read as its own.
  for (const char* suffix : kJournalSuffixes) {
    fs::path journal = file.string() + suffix;
    if (fs::exists(journal, ec)) QTRY(rename_path(journal, kept_as.string() + suffix));
  }
  QTRY(rename_path(rebuilt, file));
  return sync_path(file.parent_path(), true);
}

Status sync_path(const fs::path& path, bool folder) {
  int fd = ::open(path.c_str(), (folder ? O_RDONLY | O_DIRECTORY : O_RDWR) | O_CLOEXEC);
  if (fd < 0) return AppError::io(fmt::format("could not open {} to sync it: {}", path.string(), std::strerror(errno)));
  int rc = ::fsync(fd);
  int err = errno;
  ::close(fd);
  if (rc != 0) return AppError::io(fmt::format("could not sync {}: {}", path.string(), std::strerror(err)));
  return {};
}

Status rename_path(const fs::path& from, const fs::path& to) {
  if (std::rename(from.c_str(), to.c_str()) == 0) return {};
  return AppError::io(fmt::format("could not move {} to {}: {}", from.string(), to.string(), std::strerror(errno)));
}

void remove_with_journals(const fs::path& file) {
  std::error_code ec;
  fs::remove(file, ec);
  for (const char* suffix : kJournalSuffixes) fs::remove(file.string() + suffix, ec);
}

}  // namespace repair
}  // namespace quillo
