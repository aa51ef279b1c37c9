#include "db/open.hpp"

#include <gtest/gtest.h>
#include <pwd.h>
#include <grp.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sqlite3.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>
#include <cstring>
#include <fstream>
#include <vector>

#include "db/db.hpp"
#include "db/file_lock.hpp"
#include "db/migrations.hpp"
#include "log/log.hpp"
#include "test_support.hpp"

extern char** environ;

namespace quillo {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::run_child;
using testing::TempDir;
using testing::test_instant;

TEST(OpenDatabase, AZeroByteFileIsKeptAsideWithItsJournalsAndANewOneMade) {
  TempDir dir;
  FixedClock clock(test_instant());
  { std::ofstream(dir.path() / "db.sqlite"); }
  { std::ofstream(dir.path() / "db.sqlite-wal") << "left over"; }
  log::Capture cap;
  auto opened = open_database(dir.path(), clock);
  ASSERT_TRUE(opened.ok()) << opened.error().to_string();

  const fs::path aside = dir.path() / "db.sqlite.empty-20250102T030405Z";
  EXPECT_TRUE(fs::exists(aside));
  EXPECT_EQ(fs::file_size(aside), 0u);
  EXPECT_EQ(read_file(dir.path() / "db.sqlite.empty-20250102T030405Z-wal"), "left over");
  EXPECT_GT(fs::file_size(dir.path() / "db.sqlite"), 0u);
  EXPECT_EQ(db_fetch_scalar(opened.value(), Stmt("SELECT COUNT(*) FROM projects")).value(), 1);

  bool logged = false;
  for (const auto& r : cap.records())
    logged |= r.level == log::Level::Warn && r.field("kept_as") == "\"" + aside.string() + "\"";
  EXPECT_TRUE(logged) << cap.text();

  // A second empty file in the same second gets a name of its own.
  opened = AppError::internal("closed");
  fs::remove(dir.path() / "db.sqlite");
  for (const char* j : {"db.sqlite-wal", "db.sqlite-shm"}) fs::remove(dir.path() / j);
  { std::ofstream(dir.path() / "db.sqlite"); }
  auto moved = set_aside_empty_database(dir.path(), test_instant());
  ASSERT_TRUE(moved.ok());
  EXPECT_EQ(moved.value(), dir.path() / "db.sqlite.empty-20250102T030405Z-2");
  EXPECT_FALSE(fs::exists(dir.path() / "db.sqlite"));
}

TEST(OpenDatabase, AFileWithContentOrNoFileIsLeftAlone) {
  TempDir dir;
  EXPECT_FALSE(set_aside_empty_database(dir.path(), test_instant()).value());
  { std::ofstream(dir.path() / "db.sqlite") << "x"; }
  EXPECT_FALSE(set_aside_empty_database(dir.path(), test_instant()).value());
  EXPECT_EQ(read_file(dir.path() / "db.sqlite"), "x");
}

// The checks run as a user without rights over the files; root may write anything, so as root
// they run in a copy of this test binary under the "nobody" ids.
constexpr uid_t kNobody = 65534;

struct Protected {
  fs::path folder;  // a folder this user cannot write
  fs::path file;    // a writable folder with a database file this user cannot write
};

void expect_refused(const Protected& p) {
  FixedClock clock(test_instant());
  auto folder = open_database(p.folder, clock);
  ASSERT_FALSE(folder.ok());
  const passwd* me = ::getpwuid(::geteuid());
  const std::string user = me ? me->pw_name : "user " + std::to_string(::geteuid());
  EXPECT_EQ(folder.error().to_string(), "database error: the data folder " + p.folder.string() +
                                            " is write-protected: Quillo could not keep its database there. Make the "
                                            "folder writable for this user (" + user +
                                            "), or start Quillo with XDG_DATA_HOME set to a folder that is");

  const std::string before = read_file(p.file / "db.sqlite");
  auto file = open_database(p.file, clock);
  ASSERT_FALSE(file.ok());
  EXPECT_EQ(file.error().to_string(),
            "database error: the database file " + (p.file / "db.sqlite").string() +
                " is write-protected: Quillo could not save anything in it. Make it writable for this user (" + user +
                "), then start Quillo again");
  EXPECT_EQ(read_file(p.file / "db.sqlite"), before);
}

// Every connection the pool hands out enforces the references, not only the one the upgrades ran
// on (they switch enforcement off and on again around a table's rebuild).
TEST(OpenDatabase, EveryConnectionEnforcesForeignKeys) {
  TempDir dir;
  FixedClock clock(test_instant());
  auto opened = open_database(dir.path(), clock);
  ASSERT_TRUE(opened.ok()) << opened.error().to_string();
  Db db = opened.value();
  // Held at once, the leases are as many connections as the pool keeps.
  std::vector<Lease> leases;
  for (int i = 0; i < PoolOptions{}.max_connections; ++i) {
    auto lease = db.acquire();
    ASSERT_TRUE(lease.ok()) << lease.error().to_string();
    leases.push_back(std::move(lease).value());
  }
  EXPECT_EQ(db.open_connections(), PoolOptions{}.max_connections);
  for (std::size_t i = 0; i < leases.size(); ++i) {
    std::int64_t on = -1;
    ASSERT_TRUE(db_run(*leases[i], Stmt("PRAGMA foreign_keys"), [&](const Row& row) { on = row.i64_at(0); }).ok());
    EXPECT_EQ(on, 1) << "connection " << i;
    auto dangling = db_run(*leases[i],
                           Stmt("INSERT INTO habit_checkins (id, habit_id, date, created_at) "
                                "VALUES (?1, 'no such habit', '2025-01-02', '2025-01-02T03:04:05Z')")
                               .text("c" + std::to_string(i)),
                           nullptr);
    ASSERT_FALSE(dangling.ok()) << "connection " << i << " took a check-in of a habit that does not exist";
    EXPECT_NE(dangling.error().to_string().find("FOREIGN KEY"), std::string::npos) << dangling.error().to_string();
  }
}

TEST(OpenDatabaseUnprivileged, WriteProtectedFolderOrFileIsRefusedByName) {
  const char* dirs = std::getenv("QUILLO_PROTECTED_DIRS");
  if (!dirs) GTEST_SKIP() << "runs in a child process without rights over the files";
  std::string both = dirs;
  auto colon = both.find(':');
  expect_refused(Protected{both.substr(0, colon), both.substr(colon + 1)});
}

TEST(OpenDatabase, WriteProtectedFolderOrFileIsRefusedByName) {
  TempDir dir;
  Protected p{dir.path() / "folder", dir.path() / "file"};
  {
    FixedClock clock(test_instant());
    ASSERT_TRUE(open_database(p.file, clock).ok());
  }
  for (const char* j : {"db.sqlite-wal", "db.sqlite-shm"}) fs::remove(p.file / j);
  fs::create_directories(p.folder);
  ::chmod(p.folder.c_str(), 0555);
  ::chmod((p.file / "db.sqlite").c_str(), 0444);

  if (::geteuid() != 0) {
    expect_refused(p);
    return;
  }
  ::chmod(dir.path().c_str(), 0755);
  ASSERT_EQ(::chown(p.file.c_str(), kNobody, kNobody), 0);
  ASSERT_EQ(::chown((p.file / "db.sqlite").c_str(), kNobody, kNobody), 0);

  const char* self = std::getenv("QUILLO_TEST_BIN");
  std::string bin = self && *self ? self : "/proc/self/exe";
  std::string filter = "--gtest_filter=OpenDatabaseUnprivileged.*";
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "GTEST_", 6)) env.emplace_back(*e);
  env.push_back("QUILLO_PROTECTED_DIRS=" + p.folder.string() + ":" + p.file.string());
  env.push_back("ASAN_OPTIONS=detect_leaks=0");  // LeakSanitizer needs ptrace rights nobody lacks
  std::vector<char*> envp, argv{bin.data(), filter.data(), nullptr};
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  pid_t pid = ::fork();
  if (pid == 0) {
    // Only calls that are safe between fork and exec.
    ::dup2(out[1], 1);
    ::dup2(out[1], 2);
    if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(90);
    ::execve(bin.c_str(), argv.data(), envp.data());
    ::_exit(91);
  }
  ::close(out[1]);
  std::string text;
  char buf[4096];
  for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) text.append(buf, std::size_t(n));
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text;
  EXPECT_NE(text.find("[  PASSED  ] 1 test"), std::string::npos) << text;
}

// Another start's journals are made and removed while this one looks at the folder: one gone
// between the look at its kind and the look at its rights is absent, never "cannot be read".
TEST(OpenDatabase, AJournalThatComesAndGoesDuringTheCheckIsNotRefused) {
  for (const char* suffix : {"-journal", "-wal", "-shm"}) {
    TempDir dir;
    {
      FixedClock clock(test_instant());
      ASSERT_TRUE(open_database(dir.path(), clock).ok());
    }
    const std::string journal = (dir.path() / "db.sqlite").string() + suffix;
    std::atomic<bool> stop{false};
    std::atomic<int> flips{0};
    std::thread other([&] {
      while (!stop) {
        int fd = ::open(journal.c_str(), O_CREAT | O_WRONLY, 0644);
        if (fd >= 0) ::close(fd);
        ::unlink(journal.c_str());
        ++flips;
      }
    });
    int refused = 0;
    std::string first;
    // Until the other side has come and gone often enough for the window to be met.
    for (int i = 0; i < 200000 && (i < 2000 || flips < 20000); ++i)
      if (auto checked = check_database_writable(dir.path()); !checked.ok() && refused++ == 0)
        first = checked.error().to_string();
    stop = true;
    other.join();
    EXPECT_EQ(refused, 0) << suffix << ": " << first;
  }
}

// Two starts at the same instant on a new data folder (two log-ins of one user, each with its own
// session bus): one opens, upgrades and seeds the file, the other waits for it and then finds the
// work done. Neither is refused, and there is one "Inbox".
TEST(OpenDatabaseChild, OpensTheFolderItIsGiven) {
  const char* dir = std::getenv("QUILLO_OPEN_CHILD_DIR");
  if (!dir) GTEST_SKIP() << "runs in a child process";
  const fs::path go = fs::path(dir).parent_path() / "go";
  std::ofstream(fs::path(dir).parent_path() / ("ready-" + std::string(std::getenv("QUILLO_OPEN_CHILD_NAME"))));
  while (!fs::exists(go)) std::this_thread::sleep_for(std::chrono::microseconds(200));
  FixedClock clock(test_instant());
  log::Capture cap;
  auto opened = open_database(dir, clock);
  ASSERT_TRUE(opened.ok()) << opened.error().to_string();
  EXPECT_EQ(db_fetch_scalar(opened.value(), Stmt("SELECT COUNT(*) FROM projects")).value(), 1);
  if (cap.text().find("another process is opening the database file") != std::string::npos) std::printf("waited for the other\n");
}

TEST(OpenDatabase, TwoProcessesStartingTogetherOnANewFolderBothOpenIt) {
  constexpr int kRounds = 20;
  TempDir dir;
  int waited = 0;
  for (int round = 0; round < kRounds; ++round) {
    const fs::path parent = dir.path() / ("round-" + std::to_string(round));
    fs::create_directories(parent);
    const fs::path data = parent / "co.vem.corvel";  // not there yet: both make it
    std::string out[2];
    int status[2] = {-1, -1};
    std::vector<std::thread> children;
    for (int c = 0; c < 2; ++c)
      children.emplace_back([&, c] {
        out[c] = run_child({testing::test_binary(), "--gtest_filter=OpenDatabaseChild.OpensTheFolderItIsGiven"},
                           {"QUILLO_OPEN_CHILD_DIR=" + data.string(), "QUILLO_OPEN_CHILD_NAME=" + std::to_string(c)},
                           &status[c]);
      });
    // Both are up and waiting: they are let go at once.
    bool ready = testing::eventually(
        [&] { return fs::exists(parent / "ready-0") && fs::exists(parent / "ready-1"); }, std::chrono::seconds(60));
    std::ofstream(parent / "go");
    for (auto& t : children) t.join();
    ASSERT_TRUE(ready) << out[0] << out[1];
    for (int c = 0; c < 2; ++c) {
      ASSERT_TRUE(WIFEXITED(status[c]) && WEXITSTATUS(status[c]) == 0) << "round " << round << ":\n" << out[c];
      ASSERT_NE(out[c].find("[  PASSED  ] 1 test"), std::string::npos) << out[c];
      waited += out[c].find("waited for the other") != std::string::npos;
    }
    FixedClock clock(test_instant());
    auto opened = open_database(data, clock);
    ASSERT_TRUE(opened.ok()) << opened.error().to_string();
    EXPECT_EQ(db_fetch_scalar(opened.value(), Stmt("SELECT COUNT(*) FROM projects WHERE name = 'Inbox'")).value(), 1);
    EXPECT_EQ(db_fetch_scalar(opened.value(), Stmt("SELECT COUNT(*) FROM schema_migrations WHERE success = 1")).value(),
              static_cast<std::int64_t>(builtin_migrations().size()));
  }
  // How often the two met at the lock (they start at the same instant, so most rounds).
  std::printf("the second start waited for the first in %d of %d rounds\n", waited, kRounds);
}

// A quit while the start waits, for another process's open or for a file another program holds
// locked, ends the wait at once rather than after it (here a wait that would outlast the test).
TEST(OpenDatabase, AQuitEndsTheWaitsOfTheStart) {
  TempDir dir;
  FixedClock clock(test_instant());
  {
    auto other = FileLock::try_take(open_lock_file(dir.path()));
    ASSERT_TRUE(other.ok() && other->held());
    log::Capture cap;
    auto opening = std::async(std::launch::async, [&] { return open_database(dir.path(), clock); });
    ASSERT_TRUE(testing::eventually([&] { return cap.text().find("another process is opening") != std::string::npos; }));
    // A file no process holds was made beside the database: the lock is its own file.
    EXPECT_FALSE(fs::exists(dir.path() / "db.sqlite"));

    // A program holding the database file itself is waited for in SQLite's busy wait.
    TempDir locked;
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open((locked.path() / "db.sqlite").c_str(), &holder), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(holder, "CREATE TABLE mine (x); PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; "
                                   "INSERT INTO mine VALUES (1);",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    PoolOptions patient;
    patient.busy_timeout = std::chrono::hours(1);
    auto blocked = std::async(std::launch::async, [&] { return open_database(locked.path(), clock, patient); });

    stop_lock_waits();
    auto stopped = opening.get();
    ASSERT_FALSE(stopped.ok());
    EXPECT_EQ(stopped.error(), AppError::db(kOpenStopped));
    auto refused = blocked.get();
    ASSERT_FALSE(refused.ok());
    EXPECT_NE(refused.error().to_string().find("is locked by another program"), std::string::npos) << refused.error().to_string();
    sqlite3_close(holder);
  }
}

}  // namespace
}  // namespace quillo
