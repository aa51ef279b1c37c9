/*
 * Checks that the full-text tables give the right answers after an upgrade and after ordinary
 * writes. Two tests build a file at an earlier migration, record what a set of searches finds,
 * close it, reopen it through open_ok and expect the same answers from the upgraded file. The
 * other two start from the current schema and check that the triggers follow inserts, updates and
 * deletes, and that they leave the index alone when no indexed text changed. The tests share the
 * seeded rows, whose words are chosen to fit the searches.
 */
#include <gtest/gtest.h>

#include <sqlite3.h>

#include "db/db_test_support.hpp"

namespace quillo::testing {
namespace {

// Where db_at_version stops the migrations for the rowid test. It is a fixed number because it
// marks one place in the list, while the ranking test counts back from the list's end.
constexpr std::size_t kBeforeRowidIndex = 19;

// The statement must take the match expression as ?1 and carry its own ORDER BY, since callers
// compare the result as an ordered list.
std::vector<std::string> ids_of(const Db& db, const std::string& sql, const std::string& match) {
  return db_fetch_text_column(db, Stmt(sql).text(match)).value();
}

// Joins on id and not on rowid, so the same search works on the older file, where the rowids are
// not yet relied on. Sorting by id keeps rank and storage order out of the comparison.
std::vector<std::string> task_hits(const Db& db, const std::string& match) {
  return ids_of(db, "SELECT t.id FROM tasks t JOIN tasks_fts f ON f.id = t.id WHERE tasks_fts MATCH ?1 ORDER BY t.id",
                match);
}

// Reads the index without joining notes, so an entry left behind by a deleted note would show up
// as a hit.
std::vector<std::string> note_hits(const Db& db, const std::string& match) {
  return ids_of(db, "SELECT id FROM notes_fts WHERE notes_fts MATCH ?1 ORDER BY id", match);
}

// Leaves tasks t2, t3 and t4 and notes n1 and n2. It runs on old and current schemas alike, so it
// may name only columns that both have.
void seed(const Db& db) {
  exec_ok(db, Stmt("INSERT INTO projects (id,name,color,position,created_at) VALUES ('p1','P','#000',1,'t')"));
  exec_ok(db, Stmt("INSERT INTO tasks (id,project_id,title,notes,position,created_at) VALUES "
                   "('t1','p1','Call the plumber',NULL,0,'t'), ('t2','p1','Email Ann','drafts of the plan',1,'t'), "
                   "('t3','p1','Plan the trip','',2,'t')"));
  // With t1 gone, plumb* must find t4 alone, through the word plumbing in its notes.
  exec_ok(db, Stmt("DELETE FROM tasks WHERE id = 't1'"));
  exec_ok(db, Stmt("INSERT INTO tasks (id,project_id,title,notes,position,created_at) "
                   "VALUES ('t4','p1','Call Bob','about plumbing',3,'t')"));
  exec_ok(db, Stmt("INSERT INTO notes (id,project_id,title,content,created_at,updated_at) VALUES "
                   "('n1','p1','Groceries','milk and bread','t','t'), ('n2',NULL,'Trip','planning notes','t','t')"));
  // Replaces bread with eggs, so a search for bread finding n1 would mean the old text was still
  // indexed.
  exec_ok(db, Stmt("UPDATE notes SET content = 'milk and eggs' WHERE id = 'n1'"));
}

// Rows written to the database by one statement, trigger work included.
std::int64_t rows_written(const Db& db, const std::string& sql) {
  // The statement runs in a transaction that is rolled back, so every case measured starts from
  // the same rows.
  auto tx = db_begin_transaction(db).value();
  // Unlike changes(), total_changes() includes the work of triggers. It counts for one connection,
  // so both readings have to go through tx.
  auto before = db_fetch_scalar(tx, Stmt("SELECT total_changes()")).value();
  EXPECT_TRUE(db_execute(tx, Stmt(sql)).ok()) << sql;
  auto after = db_fetch_scalar(tx, Stmt("SELECT total_changes()")).value();
  tx.rollback();
  return after - before;
}

TEST(SearchIndex, UpgradedFileKeepsItsResultsAndIndexRowsShareTheBaseRowids) {
  TempDir dir;
  FixedClock clock(test_instant());
  const std::vector<std::string> queries = {"plan*", "call", "milk", "eggs", "bread", "plumb*", "drafts", "nothing"};
  std::vector<std::vector<std::string>> tasks_before, notes_before;
  {
    // The inner scope closes the old database before open_ok opens the same file and upgrades it.
    Db db = db_at_version(dir, kBeforeRowidIndex);
    seed(db);
    for (const auto& q : queries) {
      tasks_before.push_back(task_hits(db, q));
      notes_before.push_back(note_hits(db, q));
    }
  }
  Db db = open_ok(dir, clock);
  for (std::size_t i = 0; i < queries.size(); ++i) {
    SCOPED_TRACE(queries[i]);
    EXPECT_EQ(task_hits(db, queries[i]), tasks_before[i]);
    EXPECT_EQ(note_hits(db, queries[i]), notes_before[i]);
  }
  // Fixed answers guard against both sides being wrong in the same way. t2 has plan in its notes
  // and t3 in its title.
  EXPECT_EQ(task_hits(db, "plan*"), (std::vector<std::string>{"t2", "t3"}));
  EXPECT_EQ(note_hits(db, "milk"), (std::vector<std::string>{"n1"}));

  EXPECT_EQ(count(db, "SELECT COUNT(*) FROM tasks_fts"), 3);
  // The join gives 3 only if each task has an index row with both its rowid and its id. With the
  // plain count also 3, no stray index row is left over.
  EXPECT_EQ(count(db, "SELECT COUNT(*) FROM tasks t JOIN tasks_fts f ON f.rowid = t.rowid AND f.id = t.id"), 3);
  EXPECT_EQ(count(db, "SELECT COUNT(*) FROM notes_fts"), 2);
  EXPECT_EQ(count(db, "SELECT COUNT(*) FROM notes n JOIN notes_fts f ON f.rowid = n.rowid AND f.id = n.id"), 2);
  EXPECT_EQ(fetch_optional_text(db, Stmt("SELECT notes FROM tasks_fts WHERE id = 't3'")).value(), "");
}

TEST(SearchIndex, NotesIndexKeepsWordBeginningsAndTheSameRankedAnswers) {
  TempDir dir;
  FixedClock clock(test_instant());
  // Short beginnings, which the index now keeps as terms of their own, and longer ones it does not.
  const std::vector<std::string> queries = {"\"mi\"*", "\"pl\"*", "\"pla\"*", "\"bre\"*", "\"pla\"* \"no\"*",
                                            "\"planning\"*", "\"m\"*", "\"zz\"*"};
  // Notes of equal rank are put in rowid order, so the lists before and after can be compared
  // element by element.
  const std::string ranked = "SELECT id FROM notes_fts WHERE notes_fts MATCH ?1 ORDER BY rank, rowid";
  std::vector<std::vector<std::string>> before;
  {
    // Stops one short of the full list, so the schema this file starts with depends on which
    // migration stands last.
    Db db = db_at_version(dir, builtin_migrations().size() - 1);
    seed(db);
    const char* words[] = {"plan", "plant", "planet", "milk", "mile", "bread", "breakfast", "notes", "now"};
    // Makes 40 notes of one to seven words, so that their ranks differ. For i = 9 there are three
    // words, at places 0, 5 and 1, giving "plan bread plant" under the title "plan".
    for (int i = 0; i < 40; ++i) {
      std::string content;
      for (int w = 0; w <= i % 7; ++w) content += std::string(words[(i * 3 + w * 5) % 9]) + " ";
      exec_ok(db, Stmt("INSERT INTO notes (id,project_id,title,content,created_at,updated_at) VALUES (?1,NULL,?2,?3,'t','t')")
                      .text("m" + std::to_string(i))
                      .text(words[i % 9])
                      .text(content));
    }
    for (const auto& q : queries) before.push_back(ids_of(db, ranked, q));
  }
  Db db = open_ok(dir, clock);
  // The rebuilt index went through the log, which the upgrade empties behind it.
  std::error_code ec;
  // If the file is missing, file_size returns the largest value and not 0, so the check fails. It
  // is made while db is open because SQLite normally deletes the log when the last connection
  // closes.
  EXPECT_EQ(std::filesystem::file_size(dir.path() / "db.sqlite-wal", ec), 0u) << ec.message();
  EXPECT_EQ(count(db, "SELECT COUNT(*) FROM sqlite_schema WHERE name = 'notes_fts' AND sql LIKE '%prefix = ''2 3''%'"), 1);
  for (std::size_t i = 0; i < queries.size(); ++i) {
    SCOPED_TRACE(queries[i]);
    EXPECT_EQ(ids_of(db, ranked, queries[i]), before[i]);
  }
  // Shows that the comparison above was not between empty lists: "pla"* had hits, while "zz"*, the
  // last query, had none.
  EXPECT_FALSE(before[2].empty());
  EXPECT_TRUE(before.back().empty());
  EXPECT_EQ(count(db, "SELECT COUNT(*) FROM notes n JOIN notes_fts f ON f.rowid = n.rowid AND f.id = n.id"),
            count(db, "SELECT COUNT(*) FROM notes"));
  // The triggers reach the index made again.
  exec_ok(db, Stmt("INSERT INTO notes (id,project_id,title,content,created_at,updated_at) VALUES ('late',NULL,'Quince','','t','t')"));
  EXPECT_EQ(note_hits(db, "\"qu\"*"), std::vector<std::string>{"late"});
  // The update has to take the old title's terms out as well as put the new ones in, and the next
  // two searches check one half each.
  exec_ok(db, Stmt("UPDATE notes SET title = 'Jam' WHERE id = 'late'"));
  EXPECT_EQ(note_hits(db, "\"qu\"*"), std::vector<std::string>{});
  EXPECT_EQ(note_hits(db, "\"ja\"*"), std::vector<std::string>{"late"});
}

TEST(SearchIndex, TriggersKeepTheIndexInStepWithTheRows) {
  TempDir dir;
  FixedClock clock(test_instant());
  Db db = open_ok(dir, clock);
  seed(db);

  // One statement changes both columns, so Call from the title and plumbing from the notes must
  // both stop matching.
  exec_ok(db, Stmt("UPDATE tasks SET title = 'Phone Bob', notes = NULL WHERE id = 't4'"));
  EXPECT_EQ(task_hits(db, "call"), std::vector<std::string>{});
  EXPECT_EQ(task_hits(db, "phone"), std::vector<std::string>{"t4"});
  EXPECT_EQ(task_hits(db, "plumb*"), std::vector<std::string>{});
  exec_ok(db, Stmt("UPDATE tasks SET notes = 'see the plumber' WHERE id = 't4'"));
  EXPECT_EQ(task_hits(db, "plumb*"), std::vector<std::string>{"t4"});
  exec_ok(db, Stmt("DELETE FROM tasks WHERE id = 't2'"));
  EXPECT_EQ(task_hits(db, "plan*"), std::vector<std::string>{"t3"});

  exec_ok(db, Stmt("UPDATE notes SET title = 'Shopping' WHERE id = 'n1'"));
  EXPECT_EQ(note_hits(db, "shopping"), std::vector<std::string>{"n1"});
  EXPECT_EQ(note_hits(db, "groceries"), std::vector<std::string>{});
  exec_ok(db, Stmt("DELETE FROM notes WHERE id = 'n2'"));
  EXPECT_EQ(note_hits(db, "planning"), std::vector<std::string>{});

  // Equal counts alone could hide a row filed under the wrong task, so the join on rowid and id is
  // counted too.
  EXPECT_EQ(count(db, "SELECT COUNT(*) FROM tasks_fts"), count(db, "SELECT COUNT(*) FROM tasks"));
  EXPECT_EQ(count(db, "SELECT COUNT(*) FROM tasks t JOIN tasks_fts f ON f.rowid = t.rowid AND f.id = t.id"),
            count(db, "SELECT COUNT(*) FROM tasks"));
  EXPECT_EQ(count(db, "SELECT COUNT(*) FROM notes_fts"), 1);
}

TEST(SearchIndex, OnlyChangedTextTouchesTheIndex) {
  TempDir dir;
  FixedClock clock(test_instant());
  Db db = open_ok(dir, clock);
  seed(db);
  // The row itself is one write; the index's own tables add more whenever it is touched.
  struct Case {
    const char* sql;
    bool touches_index;
  };
  // The cases that set a column to itself matter most: a trigger tied to the columns named in SET
  // would still fire for them, so the values themselves have to be compared.
  const Case cases[] = {
      {"UPDATE tasks SET position = 9 WHERE id = 't3'", false},
      {"UPDATE tasks SET status = 'done', priority = 1, pinned = 1 WHERE id = 't3'", false},
      {"UPDATE tasks SET title = title, notes = notes, position = 4 WHERE id = 't3'", false},
      {"UPDATE tasks SET title = 'Plan the holiday' WHERE id = 't3'", true},
      {"UPDATE tasks SET notes = NULL WHERE id = 't2'", true},
      {"UPDATE notes SET pinned = 1, updated_at = 'u' WHERE id = 'n1'", false},
      {"UPDATE notes SET title = title, content = content WHERE id = 'n1'", false},
      {"UPDATE notes SET content = 'oat milk' WHERE id = 'n1'", true},
  };
  for (const auto& c : cases) {
    // A result of 1 is the base row alone, and anything above it means that the index was written
    // as well.
    auto rows = rows_written(db, c.sql);
    if (c.touches_index) EXPECT_GT(rows, 1) << c.sql;
    else EXPECT_EQ(rows, 1) << c.sql;
  }
}

}  // namespace
}  // namespace quillo::testing
