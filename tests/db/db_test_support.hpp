#pragma once
// Helpers for the storage tests: databases at a given schema version, and short queries.
#include <sqlite3.h>

#include <span>

#include "db/migrations.hpp"
#include "db/open.hpp"
#include "test_support.hpp"

namespace quillo::testing {

inline std::filesystem::path db_file(const TempDir& dir) { return dir.path() / "db.sqlite"; }

// A database file at `dir`/db.sqlite with only the first `version` migrations applied.
inline Db db_at_version(const TempDir& dir, std::size_t version) {
  auto db = Db::open(db_file(dir));
  EXPECT_TRUE(db.ok()) << db.error().to_string();
  const auto& all = builtin_migrations();
  auto st = run_migrations(db.value(), std::span(all).first(version));
  EXPECT_TRUE(st.ok()) << st.error().to_string();
  return db.value();
}

inline Db open_ok(const TempDir& dir, Clock& clock) {
  auto db = open_database(dir.path(), clock);
  EXPECT_TRUE(db.ok()) << db.error().to_string();
  return db.ok() ? db.value() : Db();
}

inline void exec_ok(const Db& db, const Stmt& stmt) {
  auto r = db_execute(db, stmt);
  ASSERT_TRUE(r.ok()) << stmt.sql << ": " << r.error().to_string();
}

// `file` copied alone to `copy` (its write log left behind, as a backup of the one file takes it)
// and asked `sql`, a count; -1 when the copy cannot answer (its tables are still in the log).
inline std::int64_t count_in_file_alone(const std::filesystem::path& file, const std::filesystem::path& copy,
                                        const std::string& sql) {
  std::filesystem::copy_file(file, copy);
  sqlite3* h = nullptr;
  EXPECT_EQ(sqlite3_open_v2(copy.c_str(), &h, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  std::int64_t n = -1;
  if (sqlite3_prepare_v2(h, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
    n = sqlite3_column_int64(st, 0);
  sqlite3_finalize(st);
  sqlite3_close_v2(h);
  return n;
}

inline std::int64_t count(const Db& db, const std::string& sql) {
  auto r = db_fetch_scalar(db, Stmt(sql));
  EXPECT_TRUE(r.ok()) << sql << ": " << r.error().to_string();
  return r.ok() ? r.value() : -1;
}

}  // namespace quillo::testing
