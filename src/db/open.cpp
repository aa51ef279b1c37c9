#include "db/open.hpp"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "db/file_lock.hpp"
#include "db/migrations.hpp"
#include "db/projects.hpp"
#include "db/repair/pages.hpp"
#include "db/repair/swap.hpp"
#include "db/repair/words.hpp"
#include "log/log.hpp"
#include "model/ids.hpp"

namespace quillo {

namespace {
struct Account {
  std::string name, home;
};

std::optional<Account> account_of(uid_t uid) {
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buf(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd pw{};
  passwd* found = nullptr;
  if (getpwuid_r(uid, &pw, buf.data(), buf.size(), &found) != 0 || !found) return std::nullopt;
  return Account{found->pw_name ? found->pw_name : "", found->pw_dir ? found->pw_dir : ""};
}

std::filesystem::path home_dir() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  auto account = account_of(getuid());
  return account ? account->home : std::string();
}

std::string user_name(uid_t uid) {
  auto account = account_of(uid);
  return account && !account->name.empty() ? account->name : "user " + std::to_string(uid);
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

// The library's own words in one of the layer's texts, without its codes: "disk I/O error".
std::string library_words(const AppError& error) {
  std::string text = error.detail();
  if (auto at = text.rfind(") "); at != std::string::npos && text.find('(') < at) text = text.substr(at + 2);
  return text;
}

// What an earlier run's quit could not fold (a full disk) goes into "db.sqlite" before anything
// else, so the file alone is current again; if it still cannot, the log keeps it meanwhile.
void fold_left_log(const Db& db, const std::filesystem::path& file) {
  std::error_code ec;
  std::filesystem::path wal = file.string() + "-wal";
  auto size = std::filesystem::file_size(wal, ec);
  if (ec || size == 0) return;
  auto folded = db.fold_whole_log();
  if (!folded)
    log::error("quillo_lib::db", "the write log the last run left could not be folded into the database file yet",
               {{"file", file.string()}, {"error", folded.error().to_string()}});
  else if (*folded)
    log::info("quillo_lib::db", "the write log the last run left was folded into the database file first",
              {{"file", file.string()}, {"bytes", static_cast<std::int64_t>(size)}});
}

}  // namespace

namespace {
// Any of these SQLite codes in the text: a migration's error carries the statement's after its own words.
bool sqlite_code_found(const AppError& error, std::initializer_list<int> codes) {
  const std::string& text = error.detail();
  for (auto at = text.find('('); at != std::string::npos; at = text.find('(', at + 1)) {
    int code = std::atoi(text.c_str() + at + 1) & 0xff;
    for (int c : codes)
      if (code == c) return true;
  }
  return false;
}
}  // namespace

bool damage_found(const AppError& error) { return sqlite_code_found(error, {26, 11}); }  // NOTADB, CORRUPT

AppError open_refusal(const std::filesystem::path& file, const AppError& error) {
  std::string folder = file.parent_path().string();
  if (sqlite_code_found(error, {5, 6}))  // SQLITE_BUSY, SQLITE_LOCKED
    return AppError::db(fmt::format(
        "the database file {} is locked by another program that has it open (a database tool, or Quillo run by "
        "another user?). Close that program, then start Quillo again",
        file.string()));
  switch (sqlite_code_in(error)) {
    case 26:  // SQLITE_NOTADB
      return AppError::db(fmt::format(
          "the file {} is not a Quillo database (another program may have overwritten it) and was left as it was. "
          "Your data may still be in that file: keep it. Then put a copy of your data back in its place, or move it "
          "out of {} to start with an empty database",
          file.string(), folder));
    case 11:  // SQLITE_CORRUPT
      return AppError::db(refused_start_message({RepairFailure::NothingReadable, file, {}, error.detail()}));
    default:
      return AppError::db(fmt::format("the database file {} could not be opened ({}). Check that the disk it is on is "
                                      "there and working, then start Quillo again",
                                      file.string(), library_words(error)));
  }
}

namespace {

const char* kind_of(mode_t mode) {
  if (S_ISFIFO(mode)) return "a named pipe";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  return "not a regular file";
}

// What is wrong with one of the database's files, where, and what to do; none when it is absent
// or a plain file this process may read and write.
std::optional<AppError> refusal_for(const std::filesystem::path& f, bool main_file) {
  const std::string folder = f.parent_path().string();
  const std::string what = main_file ? fmt::format("the database file {}", f.string())
                                     : fmt::format("the file {} (a journal of the database)", f.string());
  const std::string move_out = main_file ? fmt::format("out of {} to start with an empty database, or put your database "
                                                       "file in its place",
                                                       folder)
                                        : fmt::format("out of {}, then start Quillo again", folder);
  struct stat st {};
  if (::lstat(f.c_str(), &st) != 0) return std::nullopt;
  if (S_ISLNK(st.st_mode)) {
    std::error_code ec;
    auto target = std::filesystem::read_symlink(f, ec);
    if (::stat(f.c_str(), &st) != 0)
      return AppError::db(fmt::format("{} is a link to {}, which is not there (a disk not mounted, or a file moved "
                                      "away?). Put the file back there, or remove the link to start with an empty database",
                                      what, ec ? std::string("a missing file") : target.string()));
  }
  if (S_ISDIR(st.st_mode)) return AppError::db(fmt::format("{} is a folder, not a file. Move the folder {}", what, move_out));
  if (!S_ISREG(st.st_mode))
    return AppError::db(fmt::format("{} is {}, not a file. Move it {}", what, kind_of(st.st_mode), move_out));
  // A journal another start is writing comes and goes: gone between the two looks, it is absent.
  if (::euidaccess(f.c_str(), R_OK) != 0) {
    if (errno == ENOENT) return std::nullopt;
    const std::string owner = user_name(st.st_uid), me = user_name(::geteuid());
    if (st.st_uid != ::geteuid())
      return AppError::db(fmt::format("{} cannot be read by this user ({}): it belongs to {} with permissions {:04o}. "
                                      "Start Quillo as {}, or make the file this user's (chown {} {})",
                                      what, me, owner, st.st_mode & 07777, owner, me, f.string()));
    return AppError::db(fmt::format("{} cannot be read: its permissions ({:04o}) do not let its owner read it. "
                                    "Let the owner read and write it (chmod u+rw {})",
                                    what, st.st_mode & 07777, f.string()));
  }
  if (!writable(f, false) && errno != ENOENT)
    return AppError::db(fmt::format("{} is write-protected: Quillo could not save anything in it. Make it writable for "
                                    "this user ({}), then start Quillo again",
                                    what, user_name(::geteuid())));
  return std::nullopt;
}

}  // namespace

Status check_database_writable(const std::filesystem::path& data_dir) {
  if (!writable(data_dir, true))
    return AppError::db(fmt::format("the data folder {} is write-protected: Quillo could not keep its database there. "
                                    "Make the folder writable for this user ({}), or start Quillo with XDG_DATA_HOME "
                                    "set to a folder that is",
                                    data_dir.string(), user_name(::geteuid())));
  std::filesystem::path file = data_dir / kDatabaseFileName;
  if (auto refused = refusal_for(file, true)) return std::move(*refused);
  for (const char* suffix : kJournalSuffixes)
    if (auto refused = refusal_for(file.string() + suffix, false)) return std::move(*refused);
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

std::filesystem::path open_lock_file(const std::filesystem::path& data_dir) { return data_dir / "db.sqlite.open-lock"; }

Result<Db> open_database(const std::filesystem::path& data_dir, Clock& clock, PoolOptions options,
                         const UpgradeStarting& on_upgrade, const RepairProgress& on_repair) {
  std::error_code ec;
  std::filesystem::create_directories(data_dir, ec);
  // A parent that cannot be entered makes the question itself fail: that is an answer, not a throw.
  std::error_code dir_ec;
  if (ec && !std::filesystem::is_directory(data_dir, dir_ec))
    return AppError::db(fmt::format("the data folder {} could not be made: {}", data_dir.string(), ec.message()));
  QTRY(check_database_writable(data_dir));
  std::filesystem::path file = data_dir / kDatabaseFileName;
  // One process at a time from here to the first project: a second start (on another session bus,
  // at the same instant) waits until the first has upgraded the file, then finds nothing to do.
  auto opening = FileLock::take(
      open_lock_file(data_dir),
      [&] { log::info("quillo_lib::db", "another process is opening the database file; waiting for it", {{"file", file.string()}}); },
      lock_waits_stopped);
  if (!opening) return AppError::db(opening.error().detail());
  if (!opening->held()) return AppError::db(kOpenStopped);
  if (auto finished = finish_interrupted_repair(file, clock.now()); !finished)
    log::error("quillo_lib::db", "an interrupted repair could not be finished", {{"error", finished.error().to_string()}});
  else if (*finished)
    keep_repair_done_at_open(std::move(**finished));
  QTRY(set_aside_empty_database(data_dir, clock.now()));
  auto opened = Db::open(file, options);
  if (opened) fold_left_log(*opened, file);
  Status migrated = opened ? run_migrations(*opened, builtin_migrations(), on_upgrade) : Status{};
  const AppError* damage = !opened ? &opened.error() : !migrated.ok() ? &migrated.error() : nullptr;
  if (damage && damage_found(*damage)) {
    // A file too damaged to open (or to read its schema's bookkeeping) is rebuilt from what can
    // be read of it, if anything can.
    AppError first = *damage;
    log::error("quillo_lib::db", "the database file cannot be opened; rebuilding it", {{"file", file.string()}, {"error", first.to_string()}});
    opened = AppError::db("closed for its rebuild");  // its connections closed: nothing may hold the file
    if (on_repair) on_repair(0.0);
    RepairOptions repair{.progress = on_repair, .stop = RepairStop(lock_waits_stopped)};
    auto outcome = rebuild_database_file(file, clock.now(), repair);
    if (auto* failed = std::get_if<RepairFailed>(&outcome)) {
      log::error("quillo_lib::db", "the database file could not be rebuilt", {{"error", failed->detail}});
      switch (failed->why) {
        case RepairFailure::Stopped:
          return AppError::db(kOpenStopped);
        case RepairFailure::ShortOfRoom:
        case RepairFailure::DiskFilled:
        case RepairFailure::ProgramMissing:
          return AppError::db(refused_start_message(*failed));
        case RepairFailure::NothingReadable:
        case RepairFailure::NotRebuilt: {
          // Pages of a database that did not come back: the data may still be in them.
          auto pages = pages::PageFile::open(file);
          if (pages && pages->header()) return AppError::db(refused_start_message(*failed));
          return open_refusal(file, first);
        }
      }
    }
    keep_repair_done_at_open(std::get<RecoveryReport>(std::move(outcome)));
    opened = Db::open(file, options);
    migrated = opened ? run_migrations(*opened, builtin_migrations(), on_upgrade) : Status{};
  }
  if (!opened) return open_refusal(file, opened.error());
  if (!migrated.ok() && sqlite_code_found(migrated.error(), {5, 6})) return open_refusal(file, migrated.error());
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
