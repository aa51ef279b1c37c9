/*
 * Exercises database opening from end to end: a fresh file, a reopened one, unusable ones, and
 * files left at an older schema version. The upgrade tests share one path: db_at_version applies
 * the first few migrations, raw SQL plants rows as an older build would have left them, the inner
 * block drops that Db, and open_ok runs the remaining migrations on the same file. Other tests
 * hand run_migrations their own short lists to reach failures that the built-in list does not
 * produce. The last test pins the seeded skill texts.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "db/db_test_support.hpp"
#include "db/projects.hpp"
#include "db/rows.hpp"
#include "db/skills_seed.hpp"
#include "model/ids.hpp"
#include "test_support.hpp"

namespace quillo::testing {
namespace {

// Holds the full bookkeeping row, with installed_on and execution_time, so that comparing two
// lists also reveals a migration that was run or recorded again.
struct MigrationRow {
  std::int64_t version;
  std::string description;
  std::string installed_on;
  std::int64_t success;
  std::vector<std::uint8_t> checksum;
  std::int64_t execution_time;
  bool operator==(const MigrationRow&) const = default;
};

// A failed query is reported and gives an empty list, so the caller's size check fails instead of
// the process stopping on a missing value.
std::vector<MigrationRow> migration_rows(const Db& db) {
  auto rows = db_fetch_all(db, Stmt("SELECT * FROM schema_migrations ORDER BY version"), [](const Row& r) {
    return MigrationRow{r.i64("version"), r.text("description"), r.text("installed_on"),
                        r.i64("success"), r.blob("checksum"),    r.i64("execution_time")};
  });
  EXPECT_TRUE(rows.ok()) << rows.error().to_string();
  return rows.ok() ? rows.value() : std::vector<MigrationRow>{};
}

// Sorted by position, so index 0 is the project with the lowest one. The result is unwrapped
// unchecked: the projects table must already exist.
std::vector<Project> all_projects(const Db& db) {
  return db_fetch_all(db, Stmt("SELECT * FROM projects ORDER BY position"), decode_project_row).value();
}

// Sorted by key, which lets a test compare the whole table with a literal list.
std::vector<std::pair<std::string, std::string>> all_settings(const Db& db) {
  return db_fetch_all(db, Stmt("SELECT key, value FROM settings ORDER BY key"),
                      [](const Row& r) { return std::pair{r.text("key"), r.text("value")}; })
      .value();
}

TEST(OpenDatabase, FreshFileIsMigratedAndSeeded) {
  TempDir dir;
  FixedClock clock(test_instant());
  // Neither folder exists yet, so opening has to create both levels before it can create the file.
  auto data_dir = dir.path() / "nested" / "co.vem.corvel";
  auto opened = open_database(data_dir, clock);
  ASSERT_TRUE(opened.ok()) << opened.error().to_string();
  const Db& db = opened.value();
  EXPECT_TRUE(std::filesystem::exists(data_dir / "db.sqlite"));

  // The journal mode is stored in the file, but SQLite keeps foreign key enforcement per
  // connection, so the second check is about the connection that open_database hands out.
  EXPECT_EQ(fetch_optional_text(db, Stmt("PRAGMA journal_mode")).value(), "wal");
  EXPECT_EQ(db_fetch_scalar(db, Stmt("PRAGMA foreign_keys")).value(), 1);

  // In version order: the entry at index i belongs to version i + 1, so "fts" at index 8 is
  // version 9. A new migration needs its description added at the end.
  const char* descriptions[] = {"init",
                                "subtasks",
                                "pin",
                                "notes",
                                "attachments",
                                "note tags",
                                "notes nullable project",
                                "notes pin",
                                "fts",
                                "saved views",
                                "habits",
                                "skills",
                                "more skills",
                                "fix gemini model",
                                "multi provider",
                                "default gemini 3",
                                "project triage",
                                "keychain",
                                "notification triage",
                                "fts by rowid",
                                "tasks by project and position",
                                "pin attempts",
                                "notes list",
                                "tasks in list order",
                                "notes by word beginnings"};
  auto rows = migration_rows(db);
  ASSERT_EQ(rows.size(), std::size(descriptions));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].version);
    EXPECT_EQ(rows[i].version, static_cast<std::int64_t>(i + 1));
    EXPECT_EQ(rows[i].description, descriptions[i]);
    EXPECT_EQ(rows[i].success, 1);
    // The stored checksum must be the one computed from the built-in SQL at the same index.
    // Editing the text of a migration that has been applied therefore makes existing files fail to
    // open, as the "changed checksum" case below shows.
    EXPECT_EQ(rows[i].checksum, migration_checksum(builtin_migrations()[i].sql));
    EXPECT_EQ(rows[i].checksum.size(), 48u);
    EXPECT_GE(rows[i].execution_time, 0);
    EXPECT_FALSE(rows[i].installed_on.empty());
  }

  auto projects = all_projects(db);
  ASSERT_EQ(projects.size(), 1u);
  EXPECT_EQ(projects[0].name, "Inbox");
  EXPECT_EQ(projects[0].color, "#7C5CFF");
  EXPECT_EQ(projects[0].position, 1);
  EXPECT_EQ(projects[0].archived, 0);
  // Comes from the fixed clock, not from the time of the test run.
  EXPECT_EQ(projects[0].created_at, "2025-01-02T03:04:05+00:00");
  EXPECT_EQ(projects[0].client_name, std::nullopt);
  EXPECT_EQ(projects[0].description, std::nullopt);
  EXPECT_EQ(projects[0].keywords, std::nullopt);
  // The 36 characters of a UUID in text form. Index 14 follows 8 digits, a dash, 4 digits and a
  // dash, and holds the version digit, here 7.
  EXPECT_EQ(projects[0].id.size(), 36u);
  EXPECT_EQ(projects[0].id[14], '7');

  // The end state after the full list has run. An upgraded file may end with another model, as
  // ModelSettingsAreRewrittenOnlyFromRetiredValues shows.
  EXPECT_EQ(all_settings(db), (std::vector<std::pair<std::string, std::string>>{
                                  {"ai.model", "gemini-2.5-flash"}, {"ai.provider", "gemini"}}));
  EXPECT_EQ(count(db, "SELECT COUNT(*) FROM skills"), 21);
}

TEST(OpenDatabase, SecondOpenChangesNothing) {
  TempDir dir;
  FixedClock clock(test_instant());
  std::vector<MigrationRow> migrations;
  std::vector<Project> projects;
  {
    Db db = open_ok(dir, clock);
    migrations = migration_rows(db);
    projects = all_projects(db);
  }
  // Moves the time on, so a project seeded or stamped again by the second open would differ in
  // created_at.
  clock.advance(std::chrono::hours(5));
  Db db = open_ok(dir, clock);
  EXPECT_EQ(migration_rows(db), migrations);
  EXPECT_EQ(all_projects(db), projects);
  EXPECT_EQ(count(db, "SELECT COUNT(*) FROM skills"), 21);
  EXPECT_EQ(all_settings(db).size(), 2u);
}

// Opens the same file three times: fresh, with its projects deleted, and with one renamed and
// archived project. Only the first two may add an Inbox.
TEST(OpenDatabase, InboxIsSeededOnlyWhenNoProjectExists) {
  TempDir dir;
  FixedClock clock(test_instant());
  std::string first_inbox;
  {
    Db db = open_ok(dir, clock);
    first_inbox = all_projects(db).at(0).id;
    exec_ok(db, Stmt("DELETE FROM projects"));
  }
  {
    Db db = open_ok(dir, clock);
    auto projects = all_projects(db);
    ASSERT_EQ(projects.size(), 1u);
    EXPECT_EQ(projects[0].name, "Inbox");
    // A new id shows that a new Inbox was made rather than the deleted one brought back.
    EXPECT_NE(projects[0].id, first_inbox);
    // Any project, archived or not and whatever its name, counts.
    exec_ok(db, Stmt("UPDATE projects SET name = 'Work', archived = 1"));
  }
  Db db = open_ok(dir, clock);
  auto projects = all_projects(db);
  ASSERT_EQ(projects.size(), 1u);
  EXPECT_EQ(projects[0].name, "Work");
}

TEST(OpenDatabase, FileThatIsNotADatabaseFailsWithDbAndStaysUnchanged) {
  TempDir dir;
  FixedClock clock(test_instant());
  auto file = dir.path() / "db.sqlite";
  // One 4096-byte block whose start is not SQLite's file header. The replaced text is exactly 20
  // characters, so the length stays the same.
  std::string junk(4096, 'x');
  junk.replace(0, 20, "this is no database\n");
  { std::ofstream(file, std::ios::binary) << junk; }
  auto opened = open_database(dir.path(), clock);
  ASSERT_FALSE(opened.ok());
  EXPECT_EQ(opened.error().kind(), AppError::Kind::Db) << opened.error().to_string();
  // What is wrong, where, and what to do: not SQLite's bare "(26) file is not a database".
  EXPECT_EQ(opened.error().to_string(),
            "database error: the file " + file.string() +
                " is not a Quillo database (another program may have overwritten it) and was left as it was. Your data "
                "may still be in that file: keep it. Then put a copy of your data back in its place, or move it out of " +
                dir.path().string() + " to start with an empty database");
  // The refusal must come before anything is written, since the message promises that the file was
  // left as it was.
  EXPECT_EQ(read_file(file), junk);
}

TEST(OpenDatabase, FolderBlockedByAFileFailsWithDb) {
  TempDir dir;
  FixedClock clock(test_instant());
  // A plain file stands where the data folder should be, so the folder cannot be created. That
  // must come back as an error value of kind Db, not as an exception from the filesystem library.
  auto blocked = dir.path() / "co.vem.corvel";
  { std::ofstream(blocked) << "a file, not a folder"; }
  auto opened = open_database(blocked, clock);
  ASSERT_FALSE(opened.ok());
  EXPECT_EQ(opened.error().kind(), AppError::Kind::Db);
}

// A file left by an older build with notes, their versions, attachments and tags: rebuilding the
// notes table must not cascade into any of them.
TEST(Migrations, UpgradeFromVersion6KeepsNotesAndEverythingOnThem) {
  TempDir dir;
  FixedClock clock(test_instant());
  {
    // Version 6 is the last one before "notes nullable project", the migration that rebuilds the
    // notes table. Each note gets one version, one attachment and one tag, so a cascade during the
    // rebuild would show as a count below 2.
    Db db = db_at_version(dir, 6);
    exec_ok(db, Stmt("INSERT INTO projects (id,name,color,position,created_at) VALUES ('p1','P','#000',1,'t')"));
    for (const char* n : {"n1", "n2"}) {
      exec_ok(db, Stmt("INSERT INTO notes (id,project_id,title,content,created_at,updated_at) "
                       "VALUES (?1,'p1','title','body #tag','t','t')")
                      .text(n));
      exec_ok(db, Stmt("INSERT INTO note_versions (id,note_id,content,title,created_at) VALUES (?1,?2,'old','o','t')")
                      .text(std::string("v-") + n)
                      .text(n));
      exec_ok(db, Stmt("INSERT INTO note_attachments (id,note_id,filename,file_path,created_at) "
                       "VALUES (?1,?2,'a.png','/x/a.png','t')")
                      .text(std::string("a-") + n)
                      .text(n));
      exec_ok(db, Stmt("INSERT INTO note_tags (note_id,tag) VALUES (?1,'tag')").text(n));
    }
  }
  Db db = open_ok(dir, clock);
  EXPECT_EQ(migration_rows(db).size(), builtin_migrations().size());
  EXPECT_EQ(count(db, "SELECT COUNT(*) FROM notes"), 2);
  EXPECT_EQ(count(db, "SELECT COUNT(*) FROM note_versions"), 2);
  EXPECT_EQ(count(db, "SELECT COUNT(*) FROM note_attachments"), 2);
  EXPECT_EQ(count(db, "SELECT COUNT(*) FROM note_tags"), 2);
  // The full-text table arrives with version 9, after the rebuild, so these two rows show that the
  // notes were still there to be indexed.
  EXPECT_EQ(count(db, "SELECT COUNT(*) FROM notes_fts"), 2);
  // Enforcement has to be on again once the upgrade is over, or the cascade and the refused insert
  // below would not happen.
  EXPECT_EQ(db_fetch_scalar(db, Stmt("PRAGMA foreign_keys")).value(), 1);

  // Notes may now belong to no project, and the rebuilt table still cascades to its children.
  exec_ok(db, Stmt("INSERT INTO notes (id,project_id,created_at,updated_at) VALUES ('g',NULL,'t','t')"));
  exec_ok(db, Stmt("DELETE FROM notes WHERE id = 'n1'"));
  // Each count drops from 2 to 1: the rows of n1 go with it, those of n2 stay, and the new note
  // 'g' has none.
  EXPECT_EQ(count(db, "SELECT COUNT(*) FROM note_versions"), 1);
  EXPECT_EQ(count(db, "SELECT COUNT(*) FROM note_attachments"), 1);
  EXPECT_EQ(count(db, "SELECT COUNT(*) FROM note_tags"), 1);
  auto orphan = db_execute(db, Stmt("INSERT INTO note_tags (note_id,tag) VALUES ('missing','x')"));
  ASSERT_FALSE(orphan.ok());
  EXPECT_NE(orphan.error().detail().find("FOREIGN KEY"), std::string::npos);
}

TEST(Migrations, FullTextTablesAreFilledFromExistingRows) {
  TempDir dir;
  FixedClock clock(test_instant());
  {
    // Version 8 is the last one without full-text tables, so these rows are written before
    // anything could index them. Only the migrations can put them there.
    Db db = db_at_version(dir, 8);
    exec_ok(db, Stmt("INSERT INTO projects (id,name,color,position,created_at) VALUES ('p1','P','#000',1,'t')"));
    exec_ok(db, Stmt("INSERT INTO notes (id,project_id,title,content,created_at,updated_at) "
                     "VALUES ('n1','p1','Groceries','milk','t','t')"));
    exec_ok(db, Stmt("INSERT INTO tasks (id,project_id,title,notes,position,created_at) "
                     "VALUES ('t1','p1','Call Bob',NULL,0,'t'), ('t2','p1','Email',  'draft',1,'t')"));
  }
  Db db = open_ok(dir, clock);
  EXPECT_EQ(count(db, "SELECT COUNT(*) FROM notes_fts WHERE id = 'n1'"), 1);
  EXPECT_EQ(count(db, "SELECT COUNT(*) FROM tasks_fts"), 2);
  // Task t1 has NULL notes, which the index holds as an empty string.
  EXPECT_EQ(fetch_optional_text(db, Stmt("SELECT notes FROM tasks_fts WHERE id = 't1'")).value(), "");
  // The stored word is 'draft' and the query is 'drafts' without a star, so the match depends on
  // the index reducing words to their stem.
  EXPECT_EQ(fetch_optional_text(db, Stmt("SELECT id FROM tasks_fts WHERE tasks_fts MATCH 'drafts'")).value(), "t2");
}

TEST(Migrations, LaterSkillsRespectRowsTheUserChanged) {
  TempDir dir;
  FixedClock clock(test_instant());
  {
    // Version 12 brings the first skills and later versions add to them. The test deletes one
    // seeded skill and gives a user's skill an id that a later migration wants to use.
    Db db = db_at_version(dir, 12);
    EXPECT_EQ(fetch_optional_text(db, Stmt("SELECT icon FROM skills WHERE name = 'Summarize'")).value(),
              "\u2728");
    exec_ok(db, Stmt("DELETE FROM skills WHERE name = 'Improve writing'"));
    exec_ok(db, Stmt("INSERT INTO skills (id,name,system_prompt,position,created_at) "
                     "VALUES ('00000000-0000-7000-8000-000000000010','Mine','my prompt',99,'t')"));
  }
  Db db = open_ok(dir, clock);
  // A new database has 21. The deleted skill does not return, and 'Mine' keeps its id, so the
  // seeded skill with that id is left out: 21 - 1 - 1 + 1 = 20.
  EXPECT_EQ(count(db, "SELECT COUNT(*) FROM skills"), 20);
  EXPECT_EQ(count(db, "SELECT COUNT(*) FROM skills WHERE id = '00000000-0000-7000-8000-000000000003'"), 0);
  auto mine = db_fetch_optional(db, Stmt("SELECT * FROM skills WHERE id = '00000000-0000-7000-8000-000000000010'"),
                                decode_skill_row)
                  .value();
  ASSERT_TRUE(mine);
  EXPECT_EQ(mine->name, "Mine");
  // The insert named no icon, so this is the column's default, the same old value that 'Summarize'
  // had. Only the seeded row is changed to "Sparkles", so the old icon alone must not decide which
  // rows are rewritten.
  EXPECT_EQ(mine->icon, "\u2728");
  EXPECT_EQ(fetch_optional_text(db, Stmt("SELECT icon FROM skills WHERE name = 'Summarize'")).value(), "Sparkles");
}

TEST(Migrations, ModelSettingsAreRewrittenOnlyFromRetiredValues) {
  struct Case {
    std::size_t at_version;
    std::optional<std::string> model_before;
    std::string model_after;
  };
  // The starting version decides the outcome. From 13, an empty model becomes gemini-2.5-flash,
  // which the later default change leaves alone. From 15 the earlier rewrites are already behind,
  // so the same empty value becomes gemini-3.1-flash-lite. A model the user chose is kept, and a
  // missing row is filled in.
  const Case cases[] = {
      {13, "gemini-3-flash", "gemini-2.5-flash"},
      {13, "gemini-flash-lite-latest", "gemini-2.5-flash"},
      {13, "", "gemini-2.5-flash"},
      {13, "my-own-model", "my-own-model"},
      {13, std::nullopt, "gemini-2.5-flash"},
      {15, "", "gemini-3.1-flash-lite"},
      {15, "gemini-3-flash", "gemini-3.1-flash-lite"},
      {15, "gemini-2.5-flash", "gemini-2.5-flash"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.at_version);
    SCOPED_TRACE(c.model_before.value_or("(none)"));
    TempDir dir;
    FixedClock clock(test_instant());
    {
      Db db = db_at_version(dir, c.at_version);
      // Removes what the earlier migrations stored, so that each case starts from its own values.
      // Without a model_before the row is absent, which is a different case from an empty value.
      exec_ok(db, Stmt("DELETE FROM settings"));
      exec_ok(db, Stmt("INSERT INTO settings (key,value) VALUES ('ai.provider','openai')"));
      if (c.model_before)
        exec_ok(db, Stmt("INSERT INTO settings (key,value) VALUES ('ai.model',?1)").text(*c.model_before));
    }
    Db db = open_ok(dir, clock);
    EXPECT_EQ(fetch_optional_text(db, Stmt("SELECT value FROM settings WHERE key='ai.model'")).value(),
              c.model_after);
    // The model is rewritten whatever the provider is, but the provider the user chose must stay.
    EXPECT_EQ(fetch_optional_text(db, Stmt("SELECT value FROM settings WHERE key='ai.provider'")).value(), "openai");
  }
}

// Each case takes a good version 6 file, spoils one thing in schema_migrations and expects
// open_database to refuse it with kind Migrate and a fitting message.
TEST(Migrations, BookkeepingThatDoesNotMatchFailsBeforeAnythingRuns) {
  struct Case {
    const char* name;
    const char* tamper;
    const char* says;  // a piece of the refusal
  };
  const Case cases[] = {
      {"unknown version", "INSERT INTO schema_migrations (version,description,success,checksum,execution_time) "
                          "VALUES (1000,'from a newer build',1,x'00',5)",
       "was written by a newer version of Quillo (it holds data upgrade 1000, which this version does not know) and "
       "was left as it was. Start the newer version again, or move the file out of "},
      {"changed checksum", "UPDATE schema_migrations SET checksum = x'0102' WHERE version = 3",
       "migration 3 was changed after it was applied"},
      {"partly applied", "UPDATE schema_migrations SET success = 0 WHERE version = 5", "migration 5 is partially applied"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    FixedClock clock(test_instant());
    {
      Db db = db_at_version(dir, 6);
      exec_ok(db, Stmt(c.tamper));
    }
    auto opened = open_database(dir.path(), clock);
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ(opened.error().kind(), AppError::Kind::Migrate) << opened.error().to_string();
    EXPECT_NE(opened.error().to_string().find(c.says), std::string::npos) << opened.error().to_string();
    // Only this refusal is about the file as a whole, so it must begin with the file's path;
    // position 0 means the text starts there.
    if (std::string(c.name) == "unknown version") {
      EXPECT_EQ(opened.error().to_string().find("migration error: the database file " + db_file(dir).string() + " was"), 0u)
          << opened.error().to_string();
    }

    // Db::open runs no migrations, so the file is seen just as the refused open left it.
    Db db = Db::open(db_file(dir)).value();
    // The range leaves out the six applied versions and the planted 1000, so it counts only
    // migrations run by the refused open. The next two checks cover their effects: no later table,
    // and no seeded Inbox.
    EXPECT_EQ(count(db, "SELECT COUNT(*) FROM schema_migrations WHERE version BETWEEN 7 AND 999"), 0);
    EXPECT_EQ(count(db, "SELECT COUNT(*) FROM sqlite_schema WHERE name = 'saved_views'"), 0);
    EXPECT_EQ(count(db, "SELECT COUNT(*) FROM projects"), 0);
  }
}

// The upgrade window hears of an existing file about to be migrated, before the first migration,
// and of nothing else.
TEST(Migrations, AnUpgradeOfAnExistingFileIsAnnouncedBeforeItRuns) {
  TempDir dir;
  FixedClock clock(test_instant());
  std::vector<std::size_t> heard;
  std::int64_t applied_when_heard = -1;
  // Makes a listener that notes the number of pending migrations. Given a Db, it also counts the
  // migrations recorded at that moment; a null one skips this, because open_database returns its
  // Db only after the listener could have been called.
  auto listen = [&](const Db* db) {
    return [&, db](std::size_t pending) {
      heard.push_back(pending);
      if (db) applied_when_heard = count(*db, "SELECT COUNT(*) FROM schema_migrations");
    };
  };
  {
    // A new file is made, not upgraded.
    ASSERT_TRUE(open_database(dir.path(), clock, {}, listen(nullptr)).ok());
    EXPECT_TRUE(heard.empty());
    // Nothing left to run.
    ASSERT_TRUE(open_database(dir.path(), clock, {}, listen(nullptr)).ok());
    EXPECT_TRUE(heard.empty());
  }
  TempDir old;
  Db db = db_at_version(old, 6);
  const auto& all = builtin_migrations();
  // Calls run_migrations directly, since the listener needs a usable Db before the upgrade starts.
  ASSERT_TRUE(run_migrations(db, all, listen(&db)).ok());
  // One call, with the 25 built-in migrations less the 6 applied: 19. The count of 6 on the next
  // line shows that none of those had been recorded yet.
  EXPECT_EQ(heard, std::vector<std::size_t>{all.size() - 6});
  EXPECT_EQ(applied_when_heard, 6);
  EXPECT_EQ(count(db, "SELECT COUNT(*) FROM schema_migrations"), static_cast<std::int64_t>(all.size()));
}

TEST(Migrations, FailingMigrationIsRolledBackAndEarlierOnesStay) {
  TempDir dir;
  Db db = Db::open(db_file(dir)).value();
  // The second migration fails at its third statement, after it has created b and added a row to
  // a. Both changes have to be undone with it.
  const std::vector<Migration> list = {
      {1, "one", "CREATE TABLE a (x INTEGER);"},
      {2, "two", "CREATE TABLE b (x INTEGER);\nINSERT INTO a VALUES (1);\nINSERT INTO nowhere VALUES (1);"},
  };
  auto st = run_migrations(db, list);
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().kind(), AppError::Kind::Migrate);
  EXPECT_NE(st.error().to_string().find("migration 2"), std::string::npos) << st.error().to_string();
  EXPECT_NE(st.error().to_string().find("no such table: nowhere"), std::string::npos);

  // Migration 1 stays recorded with its table a, while a is empty and b is gone: each migration
  // stands or falls as a whole.
  EXPECT_EQ(count(db, "SELECT COUNT(*) FROM schema_migrations"), 1);
  EXPECT_EQ(count(db, "SELECT COUNT(*) FROM sqlite_schema WHERE name = 'b'"), 0);
  EXPECT_EQ(count(db, "SELECT COUNT(*) FROM a"), 0);

  // The next run retries migration 2 once it is fixed.
  const std::vector<Migration> fixed = {list[0], {2, "two", "CREATE TABLE b (x INTEGER);"}};
  ASSERT_TRUE(run_migrations(db, fixed).ok());
  EXPECT_EQ(count(db, "SELECT COUNT(*) FROM schema_migrations"), 2);
}

TEST(Migrations, RebuildThatWouldLeaveDanglingReferencesIsRefused) {
  TempDir dir;
  Db db = Db::open(db_file(dir)).value();
  // The rebuild never copies the old rows into parent_new, so the child row 'a' would be left
  // pointing at a parent that no longer exists.
  const std::vector<Migration> list = {
      {1, "parents", "CREATE TABLE parent (id TEXT PRIMARY KEY);\n"
                     "CREATE TABLE child (pid TEXT REFERENCES parent(id) ON DELETE CASCADE);\n"
                     "INSERT INTO parent VALUES ('a');\nINSERT INTO child VALUES ('a');"},
      {2, "lossy rebuild",
       "CREATE TABLE parent_new (id TEXT PRIMARY KEY);\nDROP TABLE parent;\nALTER TABLE parent_new RENAME TO parent;",
       true},
  };
  auto st = run_migrations(db, list);
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().kind(), AppError::Kind::Migrate);
  // Both tables keep their row. With enforcement on, SQLite's DROP TABLE would first delete the
  // parent rows and cascade into child, leaving no dangling reference to detect. A rebuild thus
  // needs enforcement off and a check of the references before it is committed.
  EXPECT_EQ(count(db, "SELECT COUNT(*) FROM parent"), 1);
  EXPECT_EQ(count(db, "SELECT COUNT(*) FROM child"), 1);
  EXPECT_EQ(count(db, "SELECT COUNT(*) FROM schema_migrations"), 1);
  // The connection went back to the pool with enforcement on.
  EXPECT_EQ(db_fetch_scalar(db, Stmt("PRAGMA foreign_keys")).value(), 1);
}

TEST(SeededSkills, NewDatabaseHoldsTheStarterSkills) {
  TempDir dir;
  FixedClock clock(test_instant());
  Db db = open_ok(dir, clock);
  auto skills = db_fetch_all(db, Stmt("SELECT * FROM skills ORDER BY position"), decode_skill_row).value();
  ASSERT_EQ(skills.size(), 21u);

  std::vector<std::int64_t> positions;
  std::vector<std::string> popover;
  for (const auto& s : skills) {
    positions.push_back(s.position);
    if (s.in_popover) popover.push_back(s.name);
    // A fixed date written with the seed data; the test clock stands at 2025-01-02, so it plays no
    // part here.
    EXPECT_EQ(s.created_at, "2026-05-15T00:00:00Z");
  }
  // Positions 5 to 9 are unused: 5 skills at 0 to 4 and 16 at 10 to 25 make the 21. An index in
  // the list is therefore not a position: skills[20] is the one at position 25.
  EXPECT_EQ(positions, (std::vector<std::int64_t>{0, 1, 2, 3, 4, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
                                                  22, 23, 24, 25}));
  EXPECT_EQ(popover, (std::vector<std::string>{"Summarize", "Translate to English"}));

  EXPECT_EQ(skills[0].id, "00000000-0000-7000-8000-000000000001");
  EXPECT_EQ(skills[0].icon, "Sparkles");
  EXPECT_EQ(skills[4].name, "Explain like I'm 5");
  EXPECT_EQ(skills[4].icon, "Baby");
  EXPECT_EQ(skills[20].id, "00000000-0000-7000-8000-000000000025");
  EXPECT_EQ(skills[20].icon, "GitGraph");

  // An unknown name gives an empty string, so a renamed skill fails the checks below instead of
  // being passed over.
  auto prompt_of = [&](std::string_view name) {
    for (const auto& s : skills)
      if (s.name == name) return s.system_prompt;
    return std::string();
  };
  EXPECT_EQ(prompt_of("Summarize"),
            "Summarize the user's text in 3-5 concise bullet points. Be terse. No preamble.");
  EXPECT_EQ(prompt_of("Bug report"),
            "Turn the user's raw text or log into a structured bug report:\n\n## Summary\n## Steps to reproduce\n"
            "## Expected\n## Actual\n## Notes / logs\n\nFill in every section using only information from the input. "
            "If a section can't be filled, write \"(not provided)\".");
  // The dash is outside ASCII, so this also checks that the seeded text keeps its UTF-8 form.
  EXPECT_NE(prompt_of("Tone: casual").find("tone \u2014 like"), std::string::npos);
  EXPECT_NE(prompt_of("Mermaid diagram").find("```mermaid"), std::string::npos);
  // Headings start lines of their own.
  for (const char* name : {"PRD scaffold", "Code review", "Decision log entry"})
    EXPECT_NE(prompt_of(name).find("\n## "), std::string::npos) << name;
  // The line breaks must be real newline characters; a backslash and an n stored as two characters
  // would not match.
  EXPECT_NE(prompt_of("Calendar invite").find("\n**Title:**\n**When:**"), std::string::npos);
}

}  // namespace
}  // namespace quillo::testing
