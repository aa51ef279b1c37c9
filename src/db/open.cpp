#include "db/open.hpp"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cstdlib>
#include <ctime>
#include <vector>

#include <fmt/format.h>

#include "db/health.hpp"
#include "db/migrations.hpp"
#include "db/projects.hpp"
#include "log/log.hpp"
#include "model/ids.hpp"

namespace quillo {

namespace {
std::filesystem::path home_dir() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buf(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd pw{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir && *found->pw_dir)
    return found->pw_dir;
  return {};
}
}  // namespace

std::filesystem::path default_data_dir() {
  // A relative XDG_DATA_HOME is invalid and ignored.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/')
    return std::filesystem::path(xdg) / kAppIdentifier;
  auto home = home_dir();
  if (home.empty()) return {};
  return home / ".local" / "share" / kAppIdentifier;
}

namespace {

// Whether this process (its effective ids) may write `path`; a read-only file system counts too.
bool writable(const std::filesystem::path& path, bool folder) {
  return ::euidaccess(path.c_str(), folder ? (W_OK | X_OK) : W_OK) == 0;
}

// SQLite's primary result code in one of the layer's texts: "error returned from database: (26) …".
int sqlite_code_in(const AppError& error) {
  const std::string& text = error.detail();
  auto at = text.find('(');
  if (at == std::string::npos) return 0;
  int code = std::atoi(text.c_str() + at + 1);
  return code & 0xff;
}

}  // namespace

bool damage_found(const AppError& error) {
  // Any SQLite code in the text: a migration's error carries the statement's after its own words.
  const std::string& text = error.detail();
  for (auto at = text.find('('); at != std::string::npos; at = text.find('(', at + 1)) {
    int code = std::atoi(text.c_str() + at + 1) & 0xff;
    if (code == 26 || code == 11) return true;  // SQLITE_NOTADB, SQLITE_CORRUPT
  }
  return false;
}

AppError open_refusal(const std::filesystem::path& file, const AppError& error) {
  std::string folder = file.parent_path().string();
  switch (sqlite_code_in(error)) {
    case 26:  // SQLITE_NOTADB
      return AppError::db(fmt::format(
          "the file {} is not a Quillo database (another program may have overwritten it) and was left as it was. "
          "Move it out of {} to start with an empty database, or put a copy of your data back in its place",
          file.string(), folder));
    case 11:  // SQLITE_CORRUPT
      return AppError::db(fmt::format(
          "the database file {} is too damaged to open and was left as it was. Keep a copy of it, then move it out "
          "of {} to start with an empty database, or put a copy of your data back in its place",
          file.string(), folder));
    default:
      return error;
  }
}

Status check_database_writable(const std::filesystem::path& data_dir) {
  if (!writable(data_dir, true))
    return AppError::db(fmt::format("the data folder {} is write-protected", data_dir.string()));
  std::filesystem::path file = data_dir / kDatabaseFileName;
  std::vector<std::filesystem::path> files{file};
  for (const char* suffix : kJournalSuffixes) files.emplace_back(file.string() + suffix);
  std::error_code ec;
  for (const auto& f : files)
    if (std::filesystem::exists(f, ec) && !writable(f, false))
      return AppError::db(fmt::format("the database file {} is write-protected", f.string()));
  return {};
}

Result<std::optional<std::filesystem::path>> set_aside_empty_database(const std::filesystem::path& data_dir,
                                                                      std::chrono::system_clock::time_point now) {
  namespace fs = std::filesystem;
  fs::path file = data_dir / kDatabaseFileName;
  struct stat st {};
  if (::lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != 0) return std::optional<fs::path>();

  std::string base = file.string() + ".empty-" + format_file_stamp(now);
  std::string aside = base;
  std::error_code ec;
  for (int n = 2; fs::exists(aside, ec) || fs::exists(aside + "-wal", ec); ++n) aside = base + "-" + std::to_string(n);
  // The journals first: a main file moved alone could be paired with a stale journal.
  for (const char* suffix : kJournalSuffixes) {
    fs::path journal = file.string() + suffix;
    if (fs::exists(journal, ec) && std::rename(journal.c_str(), (aside + suffix).c_str()) != 0)
      return AppError::db(fmt::format("could not move {} aside: {}", journal.string(), std::strerror(errno)));
  }
  if (std::rename(file.c_str(), aside.c_str()) != 0)
    return AppError::db(fmt::format("could not move the empty database file {} aside: {}", file.string(),
                                    std::strerror(errno)));
  log::warn("quillo_lib::db", "the database file was empty; kept aside and starting a new one",
            {{"file", file.string()}, {"kept_as", aside}});
  return std::optional<fs::path>(aside);
}

Result<Db> open_database(const std::filesystem::path& data_dir, Clock& clock, PoolOptions options,
                         const UpgradeStarting& on_upgrade, const RepairProgress& on_repair) {
  std::error_code ec;
  std::filesystem::create_directories(data_dir, ec);
  // A parent that cannot be entered makes the question itself fail: that is an answer, not a throw.
  std::error_code dir_ec;
  if (ec && !std::filesystem::is_directory(data_dir, dir_ec))
    return AppError::db(fmt::format("could not create the data folder {}: {}", data_dir.string(), ec.message()));
  QTRY(check_database_writable(data_dir));
  std::filesystem::path file = data_dir / kDatabaseFileName;
  if (auto finished = finish_interrupted_repair(file, clock.now()); !finished)
    log::error("quillo_lib::db", "an interrupted repair could not be finished", {{"error", finished.error().to_string()}});
  else if (*finished)
    keep_repair_done_at_open(std::move(**finished));
  QTRY(set_aside_empty_database(data_dir, clock.now()));
  auto opened = Db::open(file, options);
  Status migrated = opened ? run_migrations(*opened, builtin_migrations(), on_upgrade) : Status{};
  const AppError* damage = !opened ? &opened.error() : !migrated.ok() ? &migrated.error() : nullptr;
  if (damage && damage_found(*damage)) {
    // A file too damaged to open (or to read its schema's bookkeeping) is rebuilt from what can
    // be read of it, if anything can.
    AppError first = *damage;
    log::error("quillo_lib::db", "the database file cannot be opened; rebuilding it", {{"file", file.string()}, {"error", first.to_string()}});
    opened = AppError::db("closed for its rebuild");  // its connections closed: nothing may hold the file
    if (on_repair) on_repair(0.0);
    auto rebuilt = rebuild_database_file(file, clock.now(), {}, on_repair);
    if (!rebuilt) {
      log::error("quillo_lib::db", "the database file could not be rebuilt", {{"error", rebuilt.error().to_string()}});
      return open_refusal(file, first);
    }
    keep_repair_done_at_open(std::move(rebuilt).value());
    opened = Db::open(file, options);
    migrated = opened ? run_migrations(*opened, builtin_migrations(), on_upgrade) : Status{};
  }
  if (!opened) return open_refusal(file, opened.error());
  QTRY(std::move(migrated));
  Db db = std::move(opened).value();
  std::int64_t projects = QTRY(db_fetch_scalar(db, Stmt("SELECT COUNT(*) FROM projects")));
  if (projects == 0) {
    ProjectCreate inbox;
    inbox.name = "Inbox";
    inbox.color = "#7C5CFF";
    QTRY(insert_project(db, clock.now(), inbox));
  }
  return db;
}

}  // namespace quillo
