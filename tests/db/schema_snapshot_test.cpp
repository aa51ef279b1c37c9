#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "db/db_test_support.hpp"

namespace quillo::testing {
namespace {

// src/db/schema.sql is the schema the migrations produce, so that the current tables, indexes
// and triggers can be read in one file. Each migration that changes the schema changes it too.

std::filesystem::path snapshot_file() { return std::filesystem::path(QUILLO_TEST_DATA) / "../../src/db/schema.sql"; }

// Every object SQLite keeps the statement of, tables first, each statement as SQLite stores it.
std::string schema_text(const Db& db) {
  auto rows = db_fetch_all_rows(db, Stmt("SELECT type, name, sql FROM sqlite_schema WHERE sql IS NOT NULL\n"
                                         "ORDER BY CASE type WHEN 'table' THEN 0 WHEN 'index' THEN 1 "
                                         "WHEN 'view' THEN 2 ELSE 3 END, name"));
  EXPECT_TRUE(rows.ok()) << rows.error().to_string();
  std::string text = "-- The schema the migrations produce (src/db/migrations.cpp); checked by a test.\n";
  for (const auto& r : rows.value()) text += "\n" + r.text("sql") + ";\n";
  return text;
}


TEST(SchemaSnapshot, IsWhatTheMigrationsProduce) {
  TempDir dir;
  FixedClock clock(test_instant());
  const std::string produced = schema_text(open_ok(dir, clock));
  const std::string checked_in = read_file(snapshot_file());
  if (produced != checked_in) {
    // The produced schema goes beside the test program, to be read or copied over the snapshot.
    auto fresh = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "schema.sql";
    std::ofstream(fresh, std::ios::binary | std::ios::trunc) << produced;
    ADD_FAILURE() << "src/db/schema.sql is not what the migrations produce; they produce " << fresh;
  }
}

TEST(SchemaSnapshot, NoticesAChangedSchema) {
  TempDir dir;
  FixedClock clock(test_instant());
  Db db = open_ok(dir, clock);
  exec_ok(db, Stmt("CREATE INDEX idx_tasks_title ON tasks(title)"));
  EXPECT_NE(schema_text(db), read_file(snapshot_file()));
}

}  // namespace
}  // namespace quillo::testing
