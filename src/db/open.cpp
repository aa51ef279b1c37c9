#include "db/open.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "db/migrations.hpp"
#include "db/projects.hpp"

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

Result<Db> open_database(const std::filesystem::path& data_dir, Clock& clock, PoolOptions options) {
  std::error_code ignored;
  std::filesystem::create_directories(data_dir, ignored);
  Db db = QTRY(Db::open(data_dir / kDatabaseFileName, options));
  QTRY(run_migrations(db));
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
