#include "wiring/database_care.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <random>
#include <thread>

#include <fmt/format.h>

#include "commands/task_fixture.hpp"
#include "db/db_test_support.hpp"
#include "db/repair_support.hpp"
#include "db/repair/rebuild.hpp"
#include "db/repair/room.hpp"
#include "db/repair/swap.hpp"
#include "db/repair/words.hpp"
#include "db/open.hpp"
#include "db/repair/pages.hpp"
#include "media/attachment_files.hpp"
#include "log/log.hpp"
#include "model/ids.hpp"
#include "wiring/setup.hpp"

namespace quillo::testing {
namespace {

namespace fs = std::filesystem;

struct RecordingNotice final : DatabaseRepairNotice {
  void repaired(const RecoveryReport& report) override { rebuilt = report; }
  void not_repaired(const RepairFailed& failed) override {
    why = failed.why;
    failure = failed_recovery_message(failed);
  }
  std::optional<RecoveryReport> rebuilt;
  std::optional<RepairFailure> why;
  std::string failure;  // what the dialog says
};


class DamagedDatabase : public TaskCommands {
protected:
  void SetUp() override {
    TaskCommands::SetUp();
    notice = std::make_shared<RecordingNotice>();
    h.app().manage<DatabaseRepairNotice>(notice);
  }

  // Thousands of tasks, written as the page writes them, then the file left whole on its own.
  void fill(int tasks) {
    for (int i = 0; i < tasks; ++i)
      task("Task number " + std::to_string(i), {{"notes", "some words about task " + std::to_string(i)}});
    ASSERT_TRUE(h.app().db.close().ok());
  }

  // Bytes overwritten in the middle of the file, as a failing disk or a stray write leaves it.
  void damage_the_middle() {
    fs::path file = h.dir() / "db.sqlite";
    damage_middle(file);
    damaged_bytes = read_file(file);
    h.app().db.reopen();
  }

  fs::path kept_as() const {
    return h.dir() / ("db.sqlite.damaged-" + format_file_stamp(const_cast<DamagedDatabase*>(this)->h.clock().now()));
  }

  std::shared_ptr<RecordingNotice> notice;
  std::string damaged_bytes;
};

TEST_F(DamagedDatabase, IsKeptAsideAndRebuiltFromWhatCanBeReadAndTheUserIsTold) {
  constexpr int kTasks = 2000;
  fill(kTasks);
  damage_the_middle();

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
  EXPECT_GT(tasks, kTasks * 8 / 10);
  EXPECT_LE(tasks, kTasks);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM projects"), 1);

  // The report counts what came back, table by table, and the dialog says it.
  // The report counts what came back, table by table, beside what the damaged file still
  // counted, and the dialog says what shrank.
  auto counted = std::find_if(report.tables.begin(), report.tables.end(), [](const TableRows& t) { return t.table == "tasks"; });
  ASSERT_NE(counted, report.tables.end());
  EXPECT_EQ(counted->after, tasks);
  ASSERT_TRUE(counted->before);
  EXPECT_EQ(*counted->before, kTasks);
  std::string text = recovery_message(report);
  EXPECT_NE(text.find("Data file: " + (h.dir() / "db.sqlite").string() + "\n"), std::string::npos) << text;
  EXPECT_NE(text.find("The damaged file is kept as: " + kept_as().string() + "\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nTasks: " + std::to_string(tasks) + " of " + std::to_string(kTasks) + " came back\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("Projects"), std::string::npos) << text;
  EXPECT_FALSE(report.resumed);

  // Commands read and write the new file; search finds recovered tasks again.
  auto sample = db_fetch_optional_row(h.app().db, Stmt("SELECT id, title FROM tasks ORDER BY rowid LIMIT 1 OFFSET 100"));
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
  std::string bad = task_id("Call the bank");
  exec("UPDATE tasks SET title = CAST(X'43616C6C20FF7468652062616E6B' AS TEXT) WHERE id = '" + bad + "'");
  fill(2000);
  damage_the_middle();
  ASSERT_EQ(check_database_at_start(h.app()), StartCheck::Repaired) << notice->failure;

  EXPECT_EQ(scalar("SELECT COUNT(*) FROM tasks WHERE id = '" + bad +
                   "' AND CAST(title AS BLOB) = CAST('Call ' || char(65533) || 'the bank' AS BLOB)"),
            1);
  log::Capture logs("quillo_lib::db=warn");
  Json listed = h.ok("list_tasks", {{"filter", Json::object()}});
  EXPECT_EQ(static_cast<std::int64_t>(listed.size()), scalar("SELECT COUNT(*) FROM tasks"));
  EXPECT_EQ(titles(h.ok("search_tasks", {{"query", "bank"}})), std::vector<std::string>{"Call \xEF\xBF\xBDthe bank"});
  EXPECT_EQ(logs.text().find("not valid UTF-8"), std::string::npos) << logs.text();
}

TEST_F(DamagedDatabase, AFailedRebuildPutsTheDamagedFileBackAndSaysSo) {
  fill(1000);
  damage_the_middle();
  auto rebuilt = recover_database(h.app().db, h.clock().now(), {.sqlite3_program = (h.dir() / "no-such-sqlite3").string()});
  ASSERT_TRUE(std::holds_alternative<RepairFailed>(rebuilt));
  EXPECT_EQ(read_file(h.dir() / "db.sqlite"), damaged_bytes);
  EXPECT_FALSE(fs::exists(kept_as()));
  EXPECT_FALSE(fs::exists(h.dir() / "db.sqlite.recovering"));
  // The program goes on with the file it has.
  EXPECT_GT(scalar("SELECT COUNT(*) FROM projects"), 0);
  EXPECT_EQ(std::get<RepairFailed>(rebuilt).why, RepairFailure::NotRebuilt);
  std::string text = failed_recovery_message(std::get<RepairFailed>(rebuilt));
  EXPECT_NE(text.find("Quillo found damage in its data file " + (h.dir() / "db.sqlite").string() +
                      " but Quillo could not rebuild it from what can still be read (the log says why).\n\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("keep a copy of the file"), std::string::npos) << text;

  // Without the program that reads it, the user is told which to install, and that the next
  // start repairs the file then.
  const std::string path = std::getenv("PATH");
  setenv("PATH", (h.dir() / "empty").c_str(), 1);
  struct RestorePath {
    std::string path;
    ~RestorePath() { setenv("PATH", path.c_str(), 1); }
  } restore{path};
  rebuilt = recover_database(h.app().db, h.clock().now());
  ASSERT_TRUE(std::holds_alternative<RepairFailed>(rebuilt));
  EXPECT_EQ(std::get<RepairFailed>(rebuilt).why, RepairFailure::ProgramMissing);
  EXPECT_EQ(read_file(h.dir() / "db.sqlite"), damaged_bytes);
  text = failed_recovery_message(std::get<RepairFailed>(rebuilt));
  EXPECT_NE(text.find("the program that reads what is left of it, sqlite3, is not installed (it comes in the package "
                      "\"sqlite3\").\n\nThe damaged file stays in place as it is. Once it is installed, restart Quillo: "
                      "it repairs the file at the next start."),
            std::string::npos)
      << text;
}

TEST_F(DamagedDatabase, AWholeFileIsLeftAlone) {
  fill(20);
  h.app().db.reopen();
  std::string before = read_file(h.dir() / "db.sqlite");
  EXPECT_EQ(check_database_at_start(h.app()), StartCheck::Whole);
  EXPECT_FALSE(notice->rebuilt);
  EXPECT_TRUE(notice->failure.empty());
  for (const auto& e : fs::directory_iterator(h.dir()))
    EXPECT_EQ(e.path().filename().string().find("damaged"), std::string::npos) << e.path();
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM tasks"), 20);
}


// A start of the program on the harness's folder, once the harness's own pool is closed: the
// open (which may finish or make a repair) and the check that follows it.
struct Restart {
  App app;
  std::shared_ptr<RecordingNotice> notice = std::make_shared<RecordingNotice>();
  Status opened;
  StartCheck check = StartCheck::NotChecked;
};

std::unique_ptr<Restart> restart(CommandHarness& h, const fs::path& dir = {}) {
  auto r = std::make_unique<Restart>();
  r->app.data_dir = dir.empty() ? h.dir() : dir;
  r->app.clock = h.app().clock;
  r->app.events = h.app().events;
  r->app.manage<DatabaseRepairNotice>(r->notice);
  auto db = open_database(r->app.data_dir, *r->app.clock);
  if (!db) {
    r->opened = db.error();
    return r;
  }
  r->app.db = std::move(db).value();
  watch_for_damage(r->app);
  r->check = check_database_at_start(r->app);
  return r;
}



// A quit or a kill while the rebuild runs leaves "db.sqlite" the damaged file and the rebuild's
// pieces beside it; the next start rebuilds it again and says so.
TEST_F(DamagedDatabase, ARebuildCutShortIsDoneAgainAtTheNextStartAndSaysSo) {
  fill(1500);
  damage_the_middle();
  const fs::path file = h.dir() / "db.sqlite";
  ASSERT_TRUE(h.app().db.close().ok());
  write_file(file.string() + ".recovering.sql", "PRAGMA foreign_keys=OFF;\nBEGIN TRANSACTION;\nCREATE TABLE half(");
  write_file(file.string() + ".recovering", std::string(8192, 'x'));
  EXPECT_EQ(read_file(file), damaged_bytes);

  auto next = restart(h);
  ASSERT_TRUE(next->opened.ok()) << next->opened.error().to_string();
  ASSERT_EQ(next->check, StartCheck::Repaired) << next->notice->failure;
  ASSERT_TRUE(next->notice->rebuilt);
  EXPECT_TRUE(next->notice->rebuilt->resumed);
  EXPECT_NE(recovery_message(*next->notice->rebuilt).find("An earlier repair was cut short"), std::string::npos);
  EXPECT_GT(count_in(next->app.db, "SELECT COUNT(*) FROM tasks"), 1200);
  EXPECT_EQ(partial_rebuilds(file), std::vector<fs::path>{});
  EXPECT_FALSE(fs::exists(rebuilt_path(file)));
  EXPECT_EQ(read_file(next->notice->rebuilt->kept_as), damaged_bytes);
}

// Cut short after the rebuilt file was complete and synced, but before it took the damaged one's
// place: the next start puts it in place before anything opens the file.
TEST_F(DamagedDatabase, ARebuiltFileNotYetInPlaceIsPutInPlaceAtTheNextStart) {
  fill(400);
  const fs::path file = h.dir() / "db.sqlite";
  fs::copy_file(file, rebuilt_path(file));
  const std::string whole = read_file(file);
  damage_the_middle();
  ASSERT_TRUE(h.app().db.close().ok());

  auto next = restart(h);
  ASSERT_TRUE(next->opened.ok()) << next->opened.error().to_string();
  ASSERT_EQ(next->check, StartCheck::Repaired);
  ASSERT_TRUE(next->notice->rebuilt);
  const RecoveryReport& report = *next->notice->rebuilt;
  EXPECT_TRUE(report.resumed);
  EXPECT_EQ(read_file(report.kept_as), damaged_bytes);
  EXPECT_FALSE(fs::exists(rebuilt_path(file)));
  EXPECT_EQ(count_in(next->app.db, "SELECT COUNT(*) FROM tasks"), 400);
  auto checked = quick_check(next->app.db);
  ASSERT_TRUE(checked.ok());
  EXPECT_FALSE(checked->damaged);
}

// An earlier version moved the damaged file aside before rebuilding it: cut short, it left no
// "db.sqlite" (or the next start made a new, empty one), and the data only under the dated name.
TEST_F(DamagedDatabase, ADamagedFileAnEarlierVersionLeftAsideIsPutBackAndRebuilt) {
  fill(800);
  damage_the_middle();
  const fs::path file = h.dir() / "db.sqlite";
  ASSERT_TRUE(h.app().db.close().ok());
  for (bool empty_one_made : {false, true}) {
    SCOPED_TRACE(empty_one_made ? "with a new empty file" : "with no file");
    const fs::path aside = h.dir() / ("db.sqlite.damaged-" + format_file_stamp(std::chrono::system_clock::now()));
    fs::rename(file, aside);
    write_file(file.string() + ".recovering", std::string(4096, 'x'));
    if (empty_one_made) {
      sqlite3* made = nullptr;
      ASSERT_EQ(sqlite3_open(file.c_str(), &made), SQLITE_OK);
      sqlite3_exec(made, "CREATE TABLE tasks (id TEXT); CREATE TABLE notes (id TEXT);", nullptr, nullptr, nullptr);
      sqlite3_close(made);
    }

    auto next = restart(h);
    ASSERT_TRUE(next->opened.ok()) << next->opened.error().to_string();
    ASSERT_EQ(next->check, StartCheck::Repaired) << next->notice->failure;
    EXPECT_TRUE(next->notice->rebuilt->resumed);
    EXPECT_GT(count_in(next->app.db, "SELECT COUNT(*) FROM tasks"), 600);
    bool kept_empty = false;
    for (const auto& e : fs::directory_iterator(h.dir())) kept_empty = kept_empty || e.path().filename().string().starts_with("db.sqlite.empty-");
    EXPECT_EQ(kept_empty, empty_one_made);
    // The next round starts from the damaged file again.
    ASSERT_TRUE(next->app.db.close().ok());
    fs::remove(file);
    fs::rename(next->notice->rebuilt->kept_as, file);
    for (const auto& e : fs::directory_iterator(h.dir()))
      if (e.path().filename().string().starts_with("db.sqlite.damaged-")) fs::remove(e.path());
  }
}

// The cut-short rebuild's time is the kernel's coarse clock, a few milliseconds behind the clock the
// dated name was read from: across a second's turn the rebuild reads as a second older than its
// source, and it is still that source's rebuild.
TEST_F(DamagedDatabase, ARebuildWhoseTimeReadsASecondBeforeTheDamagedFilesNameIsStillItsOwn) {
  fill(300);
  damage_the_middle();
  const fs::path file = h.dir() / "db.sqlite";
  ASSERT_TRUE(h.app().db.close().ok());
  const auto moved_at = std::chrono::system_clock::now();
  fs::rename(file, h.dir() / ("db.sqlite.damaged-" + format_file_stamp(moved_at)));
  const fs::path partial = file.string() + ".recovering";
  write_file(partial.string(), std::string(4096, 'x'));
  const auto file_time = fs::file_time_type::clock::from_sys(
      std::chrono::floor<std::chrono::seconds>(moved_at) - std::chrono::milliseconds(3));
  fs::last_write_time(partial, file_time);

  auto next = restart(h);
  ASSERT_TRUE(next->opened.ok()) << next->opened.error().to_string();
  ASSERT_EQ(next->check, StartCheck::Repaired) << next->notice->failure;
  EXPECT_GT(count_in(next->app.db, "SELECT COUNT(*) FROM tasks"), 200);
}

// A file that cannot be opened at all is rebuilt from what can be read of it (here the first
// third of it); only one with nothing readable is refused.
TEST_F(DamagedDatabase, AFileThatCannotBeOpenedIsRebuiltFromWhatCanBeRead) {
  fill(3000);
  const fs::path file = h.dir() / "db.sqlite";
  fs::resize_file(file, fs::file_size(file) / 3);

  auto next = restart(h);
  ASSERT_TRUE(next->opened.ok()) << next->opened.error().to_string();
  ASSERT_EQ(next->check, StartCheck::Repaired) << next->notice->failure;
  std::int64_t tasks = count_in(next->app.db, "SELECT COUNT(*) FROM tasks");
  EXPECT_GT(tasks, 0);
  EXPECT_LT(tasks, 3000);
  EXPECT_EQ(count_in(next->app.db, "SELECT COUNT(*) FROM projects"), 1);
  EXPECT_TRUE(db_fetch_all_rows(next->app.db, Stmt("SELECT id FROM tasks")).ok());
  // Search finds every task that came back.
  EXPECT_EQ(count_in(next->app.db, "SELECT COUNT(*) FROM tasks_fts WHERE tasks_fts MATCH 'number'"), tasks);
  // The cut file still counts what is on the pages left: what was empty is not called lost.
  ASSERT_TRUE(next->notice->rebuilt);
  const std::string told = recovery_message(*next->notice->rebuilt);
  EXPECT_NE(told.find(fmt::format("Tasks: {} came back", tasks)), std::string::npos) << told;
  for (const char* empty_before : {"Projects", "Vault entries", "Chats", "Habits", "Notes:"})
    EXPECT_EQ(told.find(empty_before), std::string::npos) << empty_before << " in " << told;

  // Nothing readable: every page overwritten. The refusal says the data may still be in the
  // file and to keep it, before any word of an empty database.
  ASSERT_TRUE(next->app.db.close().ok());
  const auto size = fs::file_size(file);
  std::string noise(size, '\0');
  for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 7919 + 13) % 251);
  write_file(file, noise);
  for (const char* suffix : kJournalSuffixes) fs::remove(file.string() + suffix);
  auto refused = restart(h);
  ASSERT_FALSE(refused->opened.ok());
  const std::string said = refused->opened.error().to_string();
  EXPECT_NE(said.find("Your data may still be in that file: keep it"), std::string::npos) << said;
  EXPECT_LT(said.find("keep it"), said.find("empty database")) << said;
  EXPECT_EQ(read_file(file), noise);
  EXPECT_EQ(partial_rebuilds(file), std::vector<fs::path>{});
  EXPECT_FALSE(fs::exists(rebuilt_path(file)));
}

// A search index that comes back without what it is kept in (its settings' rows were on lost
// pages) cannot be opened, nor dropped: it is made anew, and what is written later is found too.
TEST_F(DamagedDatabase, ASearchIndexThatCameBackBrokenIsMadeAnew) {
  task("Call the bank");
  const fs::path file = h.dir() / "db.sqlite";
  ASSERT_TRUE(h.app().db.close().ok());
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &raw), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(raw, "DELETE FROM tasks_fts_config", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(raw);
  std::ofstream(needs_repair_marker(file)) << "(11) database disk image is malformed\n";
  h.app().db.reopen();
  EXPECT_FALSE(h.call("search_tasks", {{"query", "bank"}}).contains("ok"));

  ASSERT_EQ(check_database_at_start(h.app()), StartCheck::Repaired) << notice->failure;
  EXPECT_EQ(titles(h.ok("search_tasks", {{"query", "bank"}})), std::vector<std::string>{"Call the bank"});
  task("Water the plants");
  EXPECT_EQ(titles(h.ok("search_tasks", {{"query", "plants"}})), std::vector<std::string>{"Water the plants"});
}

// A repair that lost rows of attachments keeps their files for the user, and no later sweep
// removes a file that was there at the repair.
TEST_F(DamagedDatabase, AttachmentFilesWhoseRowsWereLostAreKeptAndListed) {
  Json note = h.ok("create_note", {{"input", {{"project_id", project}, {"title", "Receipts"}, {"content", ""}}}});
  std::vector<Json> uploaded;
  for (int i = 0; i < 5; ++i)
    uploaded.push_back(h.ok("upload_attachment", {{"noteId", note["id"]}, {"filename", "scan" + std::to_string(i) + ".pdf"}, {"data", {1, 2, 3}}}));
  // Two rows lost to the damage; a statement found it, so the next start repairs the file.
  for (int i : {1, 3}) exec("DELETE FROM note_attachments WHERE id = '" + uploaded[i]["id"].get<std::string>() + "'");
  std::ofstream(needs_repair_marker(h.dir() / "db.sqlite")) << "(11) database disk image is malformed\n";
  ASSERT_TRUE(h.app().db.close().ok());
  h.app().db.reopen();

  ASSERT_EQ(check_database_at_start(h.app()), StartCheck::Repaired) << notice->failure;
  ASSERT_TRUE(notice->rebuilt);
  const fs::path kept = h.dir() / "recovered attachments";
  std::vector<std::string> expected;
  for (int i : {1, 3}) expected.push_back(fs::path(uploaded[i]["file_path"].get<std::string>()).filename().string());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(notice->rebuilt->kept_attachment_files, expected);
  for (const auto& name : expected) EXPECT_TRUE(fs::exists(kept / name)) << name;
  std::string text = recovery_message(*notice->rebuilt);
  EXPECT_NE(text.find("Attachment files that no note names any more were kept in " + kept.string() + ":\n" + expected[0]), std::string::npos) << text;
  EXPECT_FALSE(fs::exists(needs_repair_marker(h.dir() / "db.sqlite")));

  // One the move missed, from before the repair, is never swept; the named ones stay too.
  fs::path missed = h.dir() / "attachments" / "0198aaaa-0000-7000-8000-000000000009_missed.pdf";
  std::ofstream(missed) << "x";
  fs::last_write_time(missed, fs::last_write_time(missed) - std::chrono::hours(72));
  EXPECT_EQ(sweep_unnamed_attachment_files(h.app(), std::chrono::system_clock::now() + std::chrono::hours(48)), 0u);
  EXPECT_TRUE(fs::exists(missed));
  for (int i : {0, 2, 4}) EXPECT_TRUE(fs::exists(uploaded[i]["file_path"].get<std::string>()));
}

// Damage a statement meets while the program runs is said once, the file is marked, and the next
// start repairs it even where the quick check would pass it.
TEST_F(DamagedDatabase, DamageFoundWhileRunningIsToldOnceAndRepairedAtTheNextStart) {
  fill(300);
  h.app().db.reopen();
  watch_for_damage(h.app());
  ASSERT_EQ(check_database_at_start(h.app()), StartCheck::Whole);
  h.events().clear();
  Json state = h.ok("get_database_state");
  EXPECT_EQ(state, (Json{{"repairing", false}, {"damaged", false}}));

  // The index of the titles spoilt under a running program: its pages read as garbage.
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open((h.dir() / "db.sqlite").c_str(), &raw), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(raw, "SELECT rootpage FROM sqlite_schema WHERE name = 'tasks'", -1, &st, nullptr);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  int root = sqlite3_column_int(st, 0);
  sqlite3_finalize(st);
  sqlite3_close(raw);
  {
    std::fstream out(h.dir() / "db.sqlite", std::ios::in | std::ios::out | std::ios::binary);
    out.seekp(static_cast<std::streamoff>(root - 1) * 4096);
    std::string junk(4096, '\x5a');
    out.write(junk.data(), static_cast<std::streamsize>(junk.size()));
  }
  h.app().db.close();
  h.app().db.reopen();
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(h.call("list_tasks", {{"filter", Json::object()}}).contains("ok"));
  EXPECT_EQ(h.events().names(), std::vector<std::string>{"database:damaged"});
  EXPECT_EQ(h.ok("get_database_state"), (Json{{"repairing", false}, {"damaged", true}}));
  EXPECT_TRUE(fs::exists(needs_repair_marker(h.dir() / "db.sqlite")));

  (void)h.app().db.close();
  auto next = restart(h);
  ASSERT_TRUE(next->opened.ok()) << next->opened.error().to_string();
  EXPECT_EQ(next->check, StartCheck::Repaired) << next->notice->failure;
  EXPECT_FALSE(fs::exists(needs_repair_marker(h.dir() / "db.sqlite")));
  // The tasks' top page was lost, its leaves whole: our reader finds the rows on them.
  EXPECT_EQ(count_in(next->app.db, "SELECT COUNT(*) FROM tasks"), 300);
  ASSERT_TRUE(next->notice->rebuilt);
  const std::string told = recovery_message(*next->notice->rebuilt);
  EXPECT_NE(told.find("Nothing is missing"), std::string::npos) << told;
}



// Short of room, the damaged file stays "db.sqlite" as it was, the user hears how much to free
// and where, what is written meanwhile goes into that file, and the next start with room repairs
// it with that too.
TEST_F(DamagedDatabase, WithoutRoomTheDamagedFileStaysAndTheNextStartWithRoomRepairsIt) {
  fill(2000);
  damage_the_middle();
  const fs::path file = h.dir() / "db.sqlite";
  const std::uint64_t need = room_for_rebuild(file);
  EXPECT_GT(need, 2 * fs::file_size(file));
  {
    FreeRoom small([&](const fs::path& folder) {
      EXPECT_EQ(folder, h.dir());
      return std::optional<std::uint64_t>(need / 3);
    });
    ASSERT_EQ(check_database_at_start(h.app()), StartCheck::NotRepaired);
  }
  EXPECT_FALSE(notice->rebuilt);
  EXPECT_EQ(read_file(file), damaged_bytes);
  EXPECT_FALSE(fs::exists(kept_as()));
  EXPECT_EQ(partial_rebuilds(file), std::vector<fs::path>{});
  EXPECT_FALSE(fs::exists(rebuilt_path(file)));
  EXPECT_TRUE(fs::exists(needs_repair_marker(file)));
  const std::string told = notice->failure;
  EXPECT_NE(told.find("there is not enough free room to rebuild it: it needs about " + megabytes(need) + " free in " +
                      h.dir().string() + ", and " + megabytes(need / 3) + " are free. Free at least " +
                      megabytes(need - need / 3) + " there."),
            std::string::npos)
      << told;
  EXPECT_NE(told.find("The damaged file stays in place as it is. Once there is room, restart Quillo: it repairs the file"), std::string::npos) << told;
  EXPECT_EQ(told.find("io:"), std::string::npos) << told;

  Json meanwhile = task("Written while short of room");
  ASSERT_TRUE(h.app().db.close().ok());
  auto next = restart(h);
  ASSERT_TRUE(next->opened.ok()) << next->opened.error().to_string();
  ASSERT_EQ(next->check, StartCheck::Repaired) << next->notice->failure;
  EXPECT_EQ(count_in(next->app.db, "SELECT COUNT(*) FROM tasks WHERE id = '" + meanwhile["id"].get<std::string>() + "'"), 1);
  EXPECT_GT(count_in(next->app.db, "SELECT COUNT(*) FROM tasks"), 1600);
  EXPECT_FALSE(fs::exists(needs_repair_marker(file)));
}

// A file that cannot be opened at all, short of room: the start is refused with what to free and
// where, the file left as it was; the next start with room opens it repaired.
TEST_F(DamagedDatabase, AFileThatCannotBeOpenedWithoutRoomIsLeftAsItWasUntilThereIsRoom) {
  fill(3000);
  const fs::path file = h.dir() / "db.sqlite";
  fs::resize_file(file, fs::file_size(file) / 3);
  const std::string cut = read_file(file);
  {
    FreeRoom small([](const fs::path&) { return std::optional<std::uint64_t>(1u << 20); });
    auto refused = restart(h);
    ASSERT_FALSE(refused->opened.ok());
    const std::string said = refused->opened.error().to_string();
    EXPECT_NE(said.find("the database file " + file.string() + " is damaged, and there is not enough free room to rebuild it"), std::string::npos) << said;
    EXPECT_NE(said.find("once there is room, start Quillo again and it repairs the file"), std::string::npos) << said;
  }
  EXPECT_EQ(read_file(file), cut);
  EXPECT_EQ(partial_rebuilds(file), std::vector<fs::path>{});
  auto next = restart(h);
  ASSERT_TRUE(next->opened.ok()) << next->opened.error().to_string();
  ASSERT_EQ(next->check, StartCheck::Repaired) << next->notice->failure;
  EXPECT_GT(count_in(next->app.db, "SELECT COUNT(*) FROM tasks"), 0);
}

// The rebuilt file is put in place only when every statement of the rebuild ran: one that failed
// (as a full disk fails the last of them) leaves the damaged file where it is. A damaged row that
// its table's checks refuse is only left out.
TEST_F(DamagedDatabase, ARebuildWhoseStatementsFailedIsNotPutInPlace) {
  fill(1000);
  damage_the_middle();
  const fs::path fake = h.dir() / "sqlite3-that-says-so";
  auto writer_says = [&](const std::string& line) {
    write_file(fake, "#!/bin/sh\ncase \" $* \" in *\" -readonly \"*) exec sqlite3 \"$@\";; esac\n"
                     "sqlite3 \"$@\"\necho '" + line + "' >&2\nexit 1\n");
    fs::permissions(fake, fs::perms::owner_all);
  };
  writer_says("Runtime error near line 9: database or disk is full (13)");
  auto rebuilt = recover_database(h.app().db, h.clock().now(), {.sqlite3_program = fake.string()});
  ASSERT_TRUE(std::holds_alternative<RepairFailed>(rebuilt));
  EXPECT_EQ(std::get<RepairFailed>(rebuilt).why, RepairFailure::DiskFilled);
  EXPECT_EQ(std::get<RepairFailed>(rebuilt).detail,
            "io: statements of the rebuild failed (Runtime error near line 9: database or disk is full (13))");
  EXPECT_EQ(read_file(h.dir() / "db.sqlite"), damaged_bytes);
  EXPECT_FALSE(fs::exists(kept_as()));
  EXPECT_EQ(partial_rebuilds(h.dir() / "db.sqlite"), std::vector<fs::path>{});
  EXPECT_GT(scalar("SELECT COUNT(*) FROM projects"), 0);

  writer_says("Runtime error near line 1274: NOT NULL constraint failed: tasks.project_id (19)");
  rebuilt = recover_database(h.app().db, h.clock().now(), {.sqlite3_program = fake.string()});
  ASSERT_TRUE(std::holds_alternative<RecoveryReport>(rebuilt)) << std::get<RepairFailed>(rebuilt).detail;
  EXPECT_EQ(read_file(std::get<RecoveryReport>(rebuilt).kept_as), damaged_bytes);
}

// A quit while the rebuild's sqlite3 runs ends it at once, says what happened (not a full disk),
// and leaves the damaged file in place for the next start.
TEST_F(DamagedDatabase, AQuitDuringARepairEndsItsChildAndSaysSo) {
  fill(300);
  damage_the_middle();
  const fs::path bin = h.dir() / "bin", pid_file = h.dir() / "child.pid";
  fs::create_directories(bin);
  write_file(bin / "sqlite3", "#!/bin/sh\necho $$ > '" + pid_file.string() + "'\nexec sleep 600\n");
  fs::permissions(bin / "sqlite3", fs::perms::owner_all);
  const std::string path = std::getenv("PATH");
  setenv("PATH", (bin.string() + ":" + path).c_str(), 1);
  struct RestorePath {
    std::string path;
    ~RestorePath() { setenv("PATH", path.c_str(), 1); }
  } restore{path};
  watch_for_damage(h.app());
  std::ofstream(needs_repair_marker(h.dir() / "db.sqlite")) << "(11) database disk image is malformed\n";

  StartCheck check = StartCheck::Whole;
  std::thread repair([&] { check = check_database_at_start(h.app()); });
  ASSERT_TRUE(eventually([&] { return fs::exists(pid_file) && fs::file_size(pid_file) > 0; }, std::chrono::seconds(30)));
  const pid_t child = std::stoi(read_file(pid_file));
  log::Capture cap;
  close_database_at_quit(h.app());
  repair.join();
  EXPECT_EQ(check, StartCheck::NotRepaired);
  EXPECT_NE(::kill(child, 0), 0) << "the rebuild's sqlite3 outlived the quit";
  EXPECT_NE(cap.text().find("the quit came while the data file was being repaired"), std::string::npos) << cap.text();
  EXPECT_NE(cap.text().find("the repair was stopped by the quit"), std::string::npos) << cap.text();
  EXPECT_EQ(cap.text().find("disk"), std::string::npos) << cap.text();
  EXPECT_TRUE(notice->failure.empty()) << notice->failure;
  EXPECT_EQ(read_file(h.dir() / "db.sqlite"), damaged_bytes);
  EXPECT_EQ(partial_rebuilds(h.dir() / "db.sqlite"), std::vector<fs::path>{});
}




// A header overwritten, a first page overwritten (the schema's root, whose leaves then name the
// tables), and the first page with every other page of the schema: each time every row comes back
// and search finds it. The figures go to the test's output.
void lost_header_or_first_page_brings_every_row_back(CommandHarness& h, int tasks, int notes) {
  const fs::path file = h.dir() / "db.sqlite";
  generate(h.app().db, tasks, notes);
  h.app().db.reopen();
  const auto before = counts_of(h.app().db);
  ASSERT_TRUE(h.app().db.close().ok());
  const fs::path whole = h.dir() / "whole.sqlite";
  fs::copy_file(file, whole);
  std::cout << "[ figures  ] a file of " << megabytes(fs::file_size(whole)) << std::endl;
  // The schema's pages: the first, an interior page, and the leaves it names.
  const std::vector<std::uint32_t> schema = schema_pages(read_file(whole));
  std::string junk(4096, '\0');
  for (std::size_t i = 0; i < junk.size(); ++i) junk[i] = static_cast<char>((i * 7919 + 13) % 251);
  struct Damage {
    const char* what;
    std::function<void(std::fstream&)> spoil;
    // The schema's own rows still on their pages: they name each table's root, an empty one too.
    bool schema_rows_left = true;
  };
  const std::vector<Damage> damages = {
      {"the header zeroed", [](std::fstream& f) { f.write(std::string(100, '\0').data(), 100); }},
      {"the first page overwritten after its header", [&](std::fstream& f) { f.seekp(100); f.write(junk.data(), 3996); }},
      {"the first page zeroed", [](std::fstream& f) { f.write(std::string(4096, '\0').data(), 4096); }},
      {"the first page and every page of the schema overwritten", [&](std::fstream& f) {
         for (auto page : schema) {
           f.seekp(static_cast<std::streamoff>(page - 1) * 4096);
           f.write(junk.data(), 4096);
         }
       }, false},
  };
  for (const auto& damage : damages) {
    SCOPED_TRACE(damage.what);
    for (const auto& e : fs::directory_iterator(h.dir()))
      if (e.path().filename().string().starts_with("db.sqlite")) fs::remove(e.path());
    fs::copy_file(whole, file);
    {
      std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
      damage.spoil(f);
    }
    auto next = restart(h);
    ASSERT_TRUE(next->opened.ok()) << next->opened.error().to_string();
    ASSERT_EQ(next->check, StartCheck::Repaired) << next->notice->failure;
    const auto after = counts_of(next->app.db);
    std::cout << "[ figures  ] " << damage.what << ": before: " << figures(before) << "\n[ figures  ] " << damage.what
              << ": after:  " << figures(after) << std::endl;
    EXPECT_EQ(after, before);
    auto ok = db_fetch_optional_row(next->app.db, Stmt("PRAGMA integrity_check"));
    ASSERT_TRUE(ok.ok() && ok->has_value());
    EXPECT_EQ((*ok)->text_at(0), "ok");
    // Every row came back, and a table the pages show was empty is not said to be missing.
    const std::string told = recovery_message(*next->notice->rebuilt);
    EXPECT_EQ(told.find("What is missing"), std::string::npos) << told;
    if (damage.schema_rows_left) {
      EXPECT_NE(told.find("Nothing is missing"), std::string::npos) << told;
      EXPECT_EQ(told.find("may be missing"), std::string::npos) << told;
    }
    ASSERT_TRUE(next->app.db.close().ok());
  }
}

TEST_F(DamagedDatabase, AZeroedHeaderOrALostFirstPageBringsEveryRowBack) {
  lost_header_or_first_page_brings_every_row_back(h, 3000, 5000);
}

TEST_F(DamagedDatabase, ALargeFileWithAZeroedHeaderOrALostFirstPageComesBackWhole) {
  lost_header_or_first_page_brings_every_row_back(h, 20000, 50000);
}

// On a real small disk: short of room before it begins, or the disk filling while the rebuild
// writes (its free room misread at first), the damaged file stays as it was and the user is told
// how much to free and where, and that the next start repairs the file; once room is made, it does.
TEST_F(DamagedDatabase, OnASmallDiskTheDamagedFileStaysUntilThereIsRoom) {
  const fs::path data = h.dir() / "small";
  SmallDisk disk(data, "48m");
  if (!disk.mounted) GTEST_SKIP() << "no small file system can be mounted here (mount needs root): " << disk.why_not;
  const fs::path file = data / "db.sqlite", filler = data / "filler", whole = h.dir() / "whole.sqlite";
  {
    auto opened = open_database(data, h.clock());
    ASSERT_TRUE(opened.ok()) << opened.error().to_string();
    ASSERT_TRUE(db_execute(*opened, Stmt(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
        "INSERT INTO tasks (id, project_id, title, notes, position, created_at) "
        "SELECT printf('0198%04x-0000-7000-8000-%012x', i, i), (SELECT id FROM projects LIMIT 1), "
        "'On a small disk ' || i, hex(randomblob(300)), i, '2026-01-05T09:00:00+00:00' FROM n")).ok());
    ASSERT_TRUE(opened->close().ok());
  }
  fs::copy_file(file, whole);
  const std::uint64_t size = fs::file_size(whole);

  struct Case {
    const char* what;
    bool first_page;          // else the middle: the file opens, and the start's check repairs it
    double left;              // what is left free, in the file's sizes
    bool misread;             // the room check is told there is room
    RepairFailure why;
    std::optional<RepairPhase> filled_during;  // none: no step began
  };
  const Case cases[] = {
      {"short of room before it begins", false, 0.5, false, RepairFailure::ShortOfRoom, std::nullopt},
      {"the disk fills while sqlite3 reads the damaged file", false, 0.5, true, RepairFailure::DiskFilled, RepairPhase::Dump},
      {"the disk fills while the statements run", false, 1.5, true, RepairFailure::DiskFilled, RepairPhase::Statements},
      {"the disk fills while our reader copies the rows at the open", true, 1.5, true, RepairFailure::DiskFilled,
       RepairPhase::PageReader},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& e : fs::directory_iterator(data)) fs::remove_all(e.path());
    fs::copy_file(whole, file);
    if (c.first_page) {
      damage_first_page(file);
    } else {
      damage_middle(file);
      std::ofstream(needs_repair_marker(file)) << "(11) database disk image is malformed\n";
    }
    const std::string damaged = read_file(file);
    const std::uint64_t need = room_for_rebuild(file);
    leave_free(data, filler, static_cast<std::uint64_t>(c.left * static_cast<double>(size)));
    std::vector<RepairPhase> began;
    set_repair_phase_listener([&](RepairPhase p) { began.push_back(p); });
    std::optional<FreeRoom> misread;
    if (c.misread)
      misread.emplace([asked = 0](const fs::path& folder) mutable -> std::optional<std::uint64_t> {
        if (asked++ == 0) return std::uint64_t{1} << 40;
        return fs::space(folder).available;
      });
    auto next = restart(h, data);
    misread.reset();
    set_repair_phase_listener({});

    // What the user reads: how much to free, where, and that the next start repairs the file.
    std::string told;
    if (c.first_page) {
      ASSERT_FALSE(next->opened.ok());
      told = db_init_failure_words(next->opened.error());
      EXPECT_NE(told.find("start Quillo again and it repairs the file"), std::string::npos) << told;
    } else {
      ASSERT_TRUE(next->opened.ok()) << next->opened.error().to_string();
      EXPECT_EQ(next->check, StartCheck::NotRepaired);
      EXPECT_EQ(next->notice->why, c.why);
      told = next->notice->failure;
      EXPECT_NE(told.find("Once there is room, restart Quillo: it repairs the file at the next start."), std::string::npos) << told;
      ASSERT_TRUE(next->app.db.close().ok());
    }
    std::cout << "[ figures  ] " << c.what << ": " << told << std::endl;
    EXPECT_EQ(began.empty() ? std::nullopt : std::optional(began.back()), c.filled_during);
    const std::string said_room = c.why == RepairFailure::ShortOfRoom
                                      ? "there is not enough free room to rebuild it: it needs about " + megabytes(need)
                                      : "the disk filled up while Quillo rebuilt it: it needs about ";
    EXPECT_NE(told.find(said_room), std::string::npos) << told;
    EXPECT_NE(told.find(" free in " + data.string() + ", and "), std::string::npos) << told;
    EXPECT_NE(told.find(" are free. Free at least "), std::string::npos) << told;
    for (const char* internal : {"io:", "database error", "statements of the rebuild", "(13)", "keep a copy"})
      EXPECT_EQ(told.find(internal), std::string::npos) << internal << " in " << told;
    EXPECT_EQ(read_file(file), damaged);
    EXPECT_EQ(partial_rebuilds(file), std::vector<fs::path>{});
    EXPECT_FALSE(fs::exists(rebuilt_path(file)));

    fs::remove(filler);
    auto repaired = restart(h, data);
    ASSERT_TRUE(repaired->opened.ok()) << repaired->opened.error().to_string();
    ASSERT_EQ(repaired->check, StartCheck::Repaired) << repaired->notice->failure;
    EXPECT_GT(count_in(repaired->app.db, "SELECT COUNT(*) FROM tasks WHERE title LIKE 'On a small disk %'"), 2500);
    ASSERT_TRUE(repaired->app.db.close().ok());
  }
}

using CacheShedding = TaskCommands;

TEST_F(CacheShedding, ConnectionsLeftIdleHandTheirCachedPagesBackOncePerIdleSpell) {
  using std::chrono::hours;
  using std::chrono::milliseconds;
  const Db& db = h.app().db;
  for (int i = 0; i < 300; ++i) task("Task number " + std::to_string(i), {{"notes", std::string(200, 'n')}});
  const Json listed = h.ok("list_tasks", {{"filter", Json::object()}});
  ASSERT_EQ(listed.size(), 300u);

  EXPECT_EQ(db.shed_idle_caches(hours(1)), 0) << "used a moment ago";
  EXPECT_GT(db.shed_idle_caches(milliseconds(0)), 20'000) << "300 tasks of 200-character notes span many pages";
  EXPECT_EQ(db.shed_idle_caches(milliseconds(0)), 0) << "not used since";
  EXPECT_EQ(h.ok("list_tasks", {{"filter", Json::object()}}), listed);
  {
    // A connection in use keeps its cache.
    auto leased = db.acquire();
    ASSERT_TRUE(leased.ok());
    EXPECT_EQ(sqlite3_exec(db_handle(*leased.value()), "SELECT COUNT(*) FROM tasks WHERE length(notes) > 0", nullptr, nullptr, nullptr), SQLITE_OK);
    db.shed_idle_caches(milliseconds(0));
  }
  EXPECT_GT(db.shed_idle_caches(milliseconds(0)), 20'000) << "the leased connection's pages, once it is back";
}

// The disk failing to flush the write log while commands run through the dispatcher.
class FailingFlush : public TaskCommands {
protected:
  void SetUp() override {
    TaskCommands::SetUp();
    PoolOptions options;
    options.flush_log = [fails = fails](const fs::path&) { return !fails->load(); };
    reopen(std::move(options));
    watch_for_damage(h.app());
  }
  // Closed as at a quit and opened again as at the next start.
  void reopen(PoolOptions options = {}) {
    ASSERT_TRUE(h.app().db.close().ok());
    auto db = open_database(h.dir(), h.clock(), std::move(options));
    ASSERT_TRUE(db.ok()) << db.error().to_string();
    h.app().db = db.value();
  }
  // What the windows were told of failed flushes since the last call.
  std::vector<std::string> told() {
    std::vector<std::string> texts;
    for (const auto& e : h.events().events())
      if (e.name == "database:flush_failed") texts.push_back(e.json().get<std::string>());
    h.events().clear();
    return texts;
  }
  std::shared_ptr<std::atomic<bool>> fails = std::make_shared<std::atomic<bool>>(false);
};

// The commit is in the log before its flush fails, where every read and the file after a restart
// find it; so the caller is answered with the change, and the windows are told what it risks.
// A change answered as made is not sent again: the file holds it once, a transaction's and a
// single statement's write alike.
TEST_F(FailingFlush, AWriteWhoseFlushFailedIsAnsweredAsMadeAndTheFileHoldsItOnce) {
  const std::string habit = h.ok("create_habit", {{"input", {{"name", "Read"}}}})["id"];
  told();
  *fails = true;
  Json created = h.call("create_task", {{"input", {{"project_id", project}, {"title", "Call the bank"}}}});
  ASSERT_TRUE(created.contains("ok")) << created.dump();
  EXPECT_EQ(created["ok"]["title"], "Call the bank");
  const std::vector<std::string> said = told();
  ASSERT_FALSE(said.empty());
  EXPECT_EQ(said.front(), kFlushFailedText);
  Json checked = h.call("checkin_habit", {{"habitId", habit}, {"date", "2026-03-02"}});
  EXPECT_TRUE(checked.contains("ok")) << checked.dump();
  EXPECT_FALSE(told().empty());
  *fails = false;
  EXPECT_TRUE(h.ok("update_task", {{"id", created["ok"]["id"]}, {"patch", {{"priority", 2}}}}).is_object());
  EXPECT_TRUE(told().empty()) << "a flush that reached the disk is not told";

  reopen();
  Json tasks = h.ok("list_tasks", {{"filter", Json::object()}});
  std::vector<Json> banks;
  for (const auto& t : tasks)
    if (t["title"] == "Call the bank") banks.push_back(t);
  ASSERT_EQ(banks.size(), 1u) << tasks.dump();
  EXPECT_EQ(banks[0]["id"], created["ok"]["id"]);
  EXPECT_EQ(banks[0]["priority"], 2);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM habit_checkins WHERE habit_id = '" + habit + "' AND date = '2026-03-02'"), 1);
}

// Every quit ends with this step: the tasks written since the last fold are in "db.sqlite" alone
// afterwards, as a backup that copies the one file takes them.
class DatabaseAtQuit : public TaskCommands {};

TEST_F(DatabaseAtQuit, FoldsTheWriteLogSoTheFileAloneHoldsEveryTask) {
  for (int i = 0; i < 50; ++i) task("Written before the quit " + std::to_string(i));
  const fs::path file = h.dir() / "db.sqlite";
  const std::string written = "SELECT COUNT(*) FROM tasks WHERE title LIKE 'Written before the quit %'";
  EXPECT_LT(count_in_file_alone(file, h.dir() / "before.sqlite", written), 50) << "the tasks are still in the log";
  log::Capture cap;
  close_database_at_quit(h.app());
  EXPECT_EQ(count_in_file_alone(file, h.dir() / "after.sqlite", written), 50);
  std::error_code ec;
  EXPECT_EQ(fs::exists(h.dir() / "db.sqlite-wal", ec) ? fs::file_size(h.dir() / "db.sqlite-wal") : 0u, 0u);
  EXPECT_NE(cap.text().find("database closed"), std::string::npos) << cap.text();
  EXPECT_EQ(cap.text().find("not folded"), std::string::npos) << cap.text();
  // A quit closes early and again at the very end: the second call finds nothing to do.
  close_database_at_quit(h.app());
  EXPECT_EQ(count_in_file_alone(file, h.dir() / "again.sqlite", written), 50);
}

// A quit on a full disk cannot fold the log: the line says so, where the rest is and what to do,
// no clean close follows it, and the next start, with room again, folds the log in first.
TEST(DatabaseOnAFullDisk, TheQuitSaysTheLogIsNotFoldedAndTheNextStartFoldsItFirst) {
  TempDir dir;
  const fs::path data = dir.path() / "data";
  SmallDisk disk(data, "8m");
  if (!disk.mounted) GTEST_SKIP() << "no small file system can be mounted here: " << disk.why_not;
  const fs::path file = data / "db.sqlite";
  const std::string written = "SELECT COUNT(*) FROM tasks WHERE title LIKE 'Before the full disk %'";
  constexpr int kTasks = 2000;
  FixedClock clock(test_instant());
  {
    App app;
    app.data_dir = data;
    auto opened = open_database(data, clock);
    ASSERT_TRUE(opened.ok()) << opened.error().to_string();
    app.db = std::move(opened).value();
    ASSERT_TRUE(db_execute(app.db, Stmt(fmt::format(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < {}) "
        "INSERT INTO tasks (id, project_id, title, notes, position, created_at) "
        "SELECT printf('0198%04x-0000-7000-8000-%012x', i, i), (SELECT id FROM projects LIMIT 1), "
        "'Before the full disk ' || i, hex(randomblob(200)), i, '2026-01-05T09:00:00+00:00' FROM n", kTasks))).ok());
    {
      std::ofstream filler(data / "filler", std::ios::binary);
      const std::string block(1 << 16, 'x');
      while (filler.write(block.data(), static_cast<std::streamsize>(block.size()))) {}
    }
    log::Capture cap;
    close_database_at_quit(app);
    close_database_at_quit(app);
    const auto lines = cap.lines();
    int told = 0;
    for (const auto& line : lines) {
      EXPECT_EQ(line.find("database closed"), std::string::npos) << "a clean close after a failed one: " << line;
      if (line.find("could not fold the write log") != std::string::npos) {
        ++told;
        EXPECT_NE(line.find(file.string() + "-wal, so keep the two together"), std::string::npos) << line;
        EXPECT_NE(line.find("The next start folds the log in first"), std::string::npos) << line;
      }
    }
    EXPECT_EQ(told, 1) << cap.text();
  }
  EXPECT_NE(count_in_file_alone(file, dir.path() / "alone.sqlite", written), kTasks) << "the file alone was current";
  fs::remove(data / "filler");

  log::Capture cap;
  auto next = open_database(data, clock);
  ASSERT_TRUE(next.ok()) << next.error().to_string();
  EXPECT_NE(cap.text().find("the write log the last run left was folded into the database file first"), std::string::npos)
      << cap.text();
  EXPECT_EQ(count_in_file_alone(file, dir.path() / "folded.sqlite", written), kTasks);
  EXPECT_EQ(count(*next, written), kTasks);
}

// In the user's words, only what shrank under "What is missing", apart from it what could not
// be counted before (some of it may be missing), never the tables of the program's own
// bookkeeping, nor those that were empty before and are now.
TEST(RecoveryMessage, SaysWhatShrankInTheUsersWords) {
  RecoveryReport r;
  r.file = "/d/db.sqlite";
  r.kept_as = "/d/db.sqlite.damaged-20260101T000000Z";
  r.tables = {{"applied_actions", 40, 12}, {"chat_threads", 0, 0}, {"habits", 3, 3}, {"keychain_entries", 0, 0},
              {"note_tags", 9, 2}, {"notes", std::nullopt, 1}, {"tasks", 6400, 6210}, {"sessions", 12, 0}};
  EXPECT_EQ(recovery_message(r),
            "Quillo found damage in its data file and rebuilt it from what could still be read.\n"
            "\nWhat is missing:\n"
            "Tasks: 6210 of 6400 came back\n"
            "Focus sessions: 0 of 12 came back\n"
            "Tags on notes: 2 of 9 came back\n"
            "\nHow many rows these had before could not be read, so some of them may be missing:\n"
            "Notes: 1 came back\n"
            "\nData file: /d/db.sqlite\n"
            "The damaged file is kept as: /d/db.sqlite.damaged-20260101T000000Z\n"
            "\nLook over your recent tasks and notes. Anything missing may still be in a backup copy of the data file.");

  r.tables = {{"habits", 3, 3}, {"tasks", 6400, 6400}};
  r.resumed = true;
  r.recovered_attachments = "/d/recovered attachments";
  r.kept_attachment_files = {"0190-a.png", "0190-b.pdf"};
  EXPECT_EQ(recovery_message(r),
            "Quillo found damage in its data file and rebuilt it from what could still be read.\n"
            "An earlier repair was cut short (Quillo was quit or stopped while it ran); it was done again.\n"
            "\nNothing is missing: everything the damaged file still counted came back.\n"
            "\nAttachment files that no note names any more were kept in /d/recovered attachments:\n"
            "0190-a.png\n0190-b.pdf\n"
            "\nData file: /d/db.sqlite\n"
            "The damaged file is kept as: /d/db.sqlite.damaged-20260101T000000Z\n"
            "\nLook over your recent tasks and notes. Anything missing may still be in a backup copy of the data file.");
}

}  // namespace
}  // namespace quillo::testing
