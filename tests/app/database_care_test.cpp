/*
 * Exercises damage detection and repair on a real SQLite file. The fixture fills a database
 * through the commands, closes it, overwrites pages in its middle and reopens it; the tests then
 * run the start check or the rebuild and compare files, rows, notices and messages. The order
 * matters: the file must be closed before it is overwritten, and its damaged bytes are saved
 * before anything can repair it. Further tests cover releasing idle page caches and the wording of
 * the recovery message.
 */
#include "app/database_care.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <random>

#include "commands/task_fixture.hpp"
#include "db/health.hpp"
#include "log/log.hpp"
#include "model/ids.hpp"

namespace quillo::testing {
namespace {

namespace fs = std::filesystem;

// Stands in for the dialog and stores what it was told. An unset rebuilt and an empty failure
// together mean that the user was told nothing.
struct RecordingNotice final : DatabaseRepairNotice {
  void repaired(const RecoveryReport& report) override { rebuilt = report; }
  void not_repaired(const std::string& message) override { failure = message; }
  std::optional<RecoveryReport> rebuilt;
  std::string failure;
};

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class DamagedDatabase : public TaskCommands {
protected:
  void SetUp() override {
    TaskCommands::SetUp();
    notice = std::make_shared<RecordingNotice>();
    // Registered under the interface type, not the recording one, so that a lookup of
    // DatabaseRepairNotice finds it.
    h.app().manage<DatabaseRepairNotice>(notice);
  }

  // Thousands of tasks, written as the page writes them, then the file left whole on its own.
  void fill(int tasks) {
    for (int i = 0; i < tasks; ++i)
      task("Task number " + std::to_string(i), {{"notes", "some words about task " + std::to_string(i)}});
    // Closing leaves the file free to be edited from outside. A caller must reopen the database
    // before its next query, as damage_the_middle does.
    ASSERT_TRUE(h.app().db.close().ok());
  }

  // Bytes overwritten in the middle of the file, as a failing disk or a stray write leaves it.
  void damage_the_middle() {
    fs::path file = h.dir() / "db.sqlite";
    auto size = fs::file_size(file);
    // Guards the test itself: in a very small file the three overwritten pages could reach the
    // start or run past the end.
    ASSERT_GT(size, 100'000u);
    // A fixed seed makes the noise the same on every run.
    std::mt19937 noise(33);
    std::string junk(3 * 4096, '\0');
    for (auto& c : junk) c = static_cast<char>(noise());
    // Opening for both reading and writing keeps the existing contents; opening for output alone
    // would truncate the file.
    std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
    // Integer division rounds the middle down to a multiple of 4096. For a file of 1,003,520
    // bytes, half is 501,760, which becomes 122 * 4096 = 499,712.
    out.seekp(static_cast<std::streamoff>(size / 2 / 4096 * 4096));
    out.write(junk.data(), static_cast<std::streamsize>(junk.size()));
    out.close();
    // Read only after the stream is closed, so the noise is already in the file. Later checks
    // compare the kept or restored file with these bytes.
    damaged_bytes = read_file(file);
    h.app().db.reopen();
  }

  // Builds the expected name from the test clock, so it matches only while the clock still gives
  // the time the repair used. The cast is there because this method is const and reaches the clock
  // through the fixture.
  fs::path kept_as() const {
    return h.dir() / ("db.sqlite.damaged-" + format_file_stamp(const_cast<DamagedDatabase*>(this)->h.clock().now()));
  }

  std::shared_ptr<RecordingNotice> notice;
  std::string damaged_bytes;
};

TEST_F(DamagedDatabase, IsKeptAsideAndRebuiltFromWhatCanBeReadAndTheUserIsTold) {
  constexpr int kTasks = 3000;
  fill(kTasks);
  damage_the_middle();

  // Finding damage is a successful check with damaged set; an error result would mean that the
  // check could not be carried out.
  auto health = quick_check(h.app().db);
  ASSERT_TRUE(health.ok()) << health.error().to_string();
  EXPECT_TRUE(health->damaged);
  EXPECT_FALSE(health->findings.empty());

  ASSERT_EQ(check_database_at_start(h.app()), StartCheck::Repaired) << notice->failure;
  ASSERT_TRUE(notice->rebuilt);
  const RecoveryReport& report = *notice->rebuilt;
  EXPECT_EQ(report.file, h.dir() / "db.sqlite");
  EXPECT_EQ(report.kept_as, kept_as());
  // The damaged file is kept exactly as it was.
  EXPECT_EQ(read_file(kept_as()), damaged_bytes);

  // The pool runs on the new file, which is whole and holds what could be read.
  auto again = quick_check(h.app().db);
  ASSERT_TRUE(again.ok());
  EXPECT_FALSE(again->damaged) << again->findings.front();
  auto ok = db_fetch_optional_row(h.app().db, Stmt("PRAGMA integrity_check"));
  ASSERT_TRUE(ok.ok() && ok->has_value());
  EXPECT_EQ((*ok)->text_at(0), "ok");
  std::int64_t tasks = scalar("SELECT COUNT(*) FROM tasks");
  // Some rows are lost with the overwritten pages, so the count is a range: more than 2400 of the
  // 3000, and never more than were written, which would point to duplicates.
  EXPECT_GT(tasks, kTasks * 8 / 10);
  EXPECT_LE(tasks, kTasks);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM projects"), 1);

  // The report counts what came back, table by table, and the dialog says it.
  auto counted = std::find_if(report.tables.begin(), report.tables.end(), [](const auto& t) { return t.first == "tasks"; });
  // Stops the test before the iterator is used if the report has no line for tasks.
  ASSERT_NE(counted, report.tables.end());
  EXPECT_EQ(counted->second, tasks);
  std::string text = recovery_message(report);
  EXPECT_NE(text.find("Data file: " + (h.dir() / "db.sqlite").string() + "\n"), std::string::npos) << text;
  EXPECT_NE(text.find("The damaged file is kept as: " + kept_as().string() + "\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\ntasks: " + std::to_string(tasks) + " rows"), std::string::npos) << text;
  EXPECT_NE(text.find("\nprojects: 1 row\n"), std::string::npos) << text;

  // Commands read and write the new file; search finds recovered tasks again.
  auto sample = db_fetch_optional_row(h.app().db, Stmt("SELECT id, title FROM tasks ORDER BY rowid LIMIT 1 OFFSET 100"));
  // Any surviving row will do; its title is read back from the new file, so the search below
  // doesn't depend on which tasks were lost.
  ASSERT_TRUE(sample.ok() && sample->has_value());
  std::string id = (*sample)->text("id");
  Json found = h.ok("search_tasks", {{"query", (*sample)->text("title")}});
  EXPECT_TRUE(std::any_of(found.begin(), found.end(), [&](const Json& t) { return t["id"] == id; })) << found.dump();
  Json fresh = task("Written after the repair");
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM tasks WHERE id = '" + fresh["id"].get<std::string>() + "'"), 1);
  EXPECT_EQ(h.ok("search_tasks", {{"query", "repair"}}).size(), 1u);
  // The search indexes are made again as the migrations last left them.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM sqlite_schema WHERE name = 'notes_fts' AND sql LIKE '%prefix%'"), 1);
}

// Damage leaves bytes that are not UTF-8 as often as it loses rows; the rebuilt file holds each
// such text as it reads, so nothing after the repair stumbles on them.
TEST_F(DamagedDatabase, TheRebuiltFileHoldsOnlyValidText) {
  // This row is made invalid before fill, which closes the database. The FF byte can't occur in
  // UTF-8, and the cast stores it as text without any conversion.
  std::string bad = task_id("Call the bank");
  exec("UPDATE tasks SET title = CAST(X'43616C6C20FF7468652062616E6B' AS TEXT) WHERE id = '" + bad + "'");
  fill(2000);
  damage_the_middle();
  ASSERT_EQ(check_database_at_start(h.app()), StartCheck::Repaired) << notice->failure;

  // Compared as blobs, so the stored bytes themselves must hold U+FFFD (65533) where the bad byte
  // was; a replacement made only on reading would not pass.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM tasks WHERE id = '" + bad +
                   "' AND CAST(title AS BLOB) = CAST('Call ' || char(65533) || 'the bank' AS BLOB)"),
            1);
  // Capturing starts after the repair, so a warning about invalid text can come only from the
  // commands that follow.
  log::Capture logs("quillo_lib::db=warn");
  Json listed = h.ok("list_tasks", {{"filter", Json::object()}});
  EXPECT_EQ(static_cast<std::int64_t>(listed.size()), scalar("SELECT COUNT(*) FROM tasks"));
  EXPECT_EQ(titles(h.ok("search_tasks", {{"query", "bank"}})), std::vector<std::string>{"Call \xEF\xBF\xBDthe bank"});
  EXPECT_EQ(logs.text().find("not valid UTF-8"), std::string::npos) << logs.text();
}

TEST_F(DamagedDatabase, AFailedRebuildPutsTheDamagedFileBackAndSaysSo) {
  fill(1000);
  damage_the_middle();
  // The path names a program that does not exist, which makes the rebuild fail after real damage.
  // The three file checks then show that it was undone: original bytes back, no kept copy, no
  // half-made file.
  auto rebuilt = recover_database(h.app().db, h.clock().now(), (h.dir() / "no-such-sqlite3").string());
  ASSERT_FALSE(rebuilt.ok());
  EXPECT_EQ(read_file(h.dir() / "db.sqlite"), damaged_bytes);
  EXPECT_FALSE(fs::exists(kept_as()));
  EXPECT_FALSE(fs::exists(h.dir() / "db.sqlite.recovering"));
  // The program goes on with the file it has.
  EXPECT_GT(scalar("SELECT COUNT(*) FROM projects"), 0);
  std::string text = failed_recovery_message(h.dir() / "db.sqlite", rebuilt.error());
  EXPECT_NE(text.find("Quillo found damage in its data file " + (h.dir() / "db.sqlite").string() +
                      " but could not rebuild it: io: "),
            std::string::npos)
      << text;
}

TEST_F(DamagedDatabase, AWholeFileIsLeftAlone) {
  fill(20);
  // fill left the database closed; it is reopened before the bytes are taken, so the start check
  // runs on a usable pool.
  h.app().db.reopen();
  std::string before = read_file(h.dir() / "db.sqlite");
  EXPECT_EQ(check_database_at_start(h.app()), StartCheck::Whole);
  EXPECT_FALSE(notice->rebuilt);
  EXPECT_TRUE(notice->failure.empty());
  // A whole file must not leave a kept copy behind either, so each name in the directory is looked
  // at.
  for (const auto& e : fs::directory_iterator(h.dir()))
    EXPECT_EQ(e.path().filename().string().find("damaged"), std::string::npos) << e.path();
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM tasks"), 20);
}

using CacheShedding = TaskCommands;

// The return value of shed_idle_caches is the evidence: zero when no connection qualifies or
// nothing is left to free, and a large amount when cached pages are given back.
TEST_F(CacheShedding, ConnectionsLeftIdleHandTheirCachedPagesBackOncePerIdleSpell) {
  using std::chrono::hours;
  using std::chrono::milliseconds;
  const Db& db = h.app().db;
  for (int i = 0; i < 300; ++i) task("Task number " + std::to_string(i), {{"notes", std::string(200, 'n')}});
  const Json listed = h.ok("list_tasks", {{"filter", Json::object()}});
  ASSERT_EQ(listed.size(), 300u);

  EXPECT_EQ(db.shed_idle_caches(hours(1)), 0) << "used a moment ago";
  // The notes alone hold 300 * 200 = 60,000 characters, so 20,000 is a cautious lower bound and
  // not an exact size.
  EXPECT_GT(db.shed_idle_caches(milliseconds(0)), 20'000) << "300 tasks of 200-character notes span many pages";
  EXPECT_EQ(db.shed_idle_caches(milliseconds(0)), 0) << "not used since";
  // Dropping the cache costs only a new read: the list has to be equal to the one taken before.
  EXPECT_EQ(h.ok("list_tasks", {{"filter", Json::object()}}), listed);
  {
    // A connection in use keeps its cache.
    auto leased = db.acquire();
    ASSERT_TRUE(leased.ok());
    // Reads the notes through the leased connection itself, so that its cache is filled while it
    // is out of the pool.
    EXPECT_EQ(sqlite3_exec(db_handle(*leased.value()), "SELECT COUNT(*) FROM tasks WHERE length(notes) > 0", nullptr, nullptr, nullptr), SQLITE_OK);
    db.shed_idle_caches(milliseconds(0));
  }
  // Had the call during the lease emptied that cache, little would be left to free now. The large
  // amount shows that the pages stayed until the connection was returned at the end of the block.
  EXPECT_GT(db.shed_idle_caches(milliseconds(0)), 20'000) << "the leased connection's pages, once it is back";
}

// Tables with rows are listed one per line, with "row" for 1 and "rows" for 6210, while those with
// 0 are gathered in a sentence of their own.
TEST(RecoveryMessage, ListsTheTablesThatCameBackAndThoseThatCameBackEmpty) {
  RecoveryReport r{"/d/db.sqlite", "/d/db.sqlite.damaged-20260101T000000Z", {{"habits", 0}, {"notes", 1}, {"tasks", 6210}, {"vault_entries", 0}}};
  EXPECT_EQ(recovery_message(r),
            "Quillo found damage in its data file and rebuilt it from what could still be read.\n\n"
            "Data file: /d/db.sqlite\n"
            "The damaged file is kept as: /d/db.sqlite.damaged-20260101T000000Z\n\n"
            "Rows that came back:\nnotes: 1 row\ntasks: 6210 rows\n\n"
            "Tables that came back empty: habits, vault_entries.\n\n"
            "Look over your recent tasks and notes. Anything missing may still be in a backup copy of the data file.");
}

}  // namespace
}  // namespace quillo::testing
