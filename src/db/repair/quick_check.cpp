/*
 * Runs SQLite's quick_check on a leased connection and sorts the result three ways: a whole file,
 * a damaged one with its findings, or an error that settles nothing about the file.
 */
#include "db/repair/quick_check.hpp"

#include <sqlite3.h>

#include <fmt/format.h>

namespace quillo {

namespace {
constexpr std::size_t kMostFindings = 20;

bool damage_code(int rc) {
  // The low byte of an extended code is its primary one: SQLITE_CORRUPT_VTAB, 267, gives 11, which
  // is SQLITE_CORRUPT.
  int primary = rc & 0xff;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}
}  // namespace

Result<HealthReport> quick_check(const Db& db) {
  auto lease = QTRY(db.acquire());
  sqlite3* h = db_handle(*lease);
  HealthReport report;
  sqlite3_stmt* st = nullptr;
  int rc = sqlite3_prepare_v2(h, "PRAGMA quick_check", -1, &st, nullptr);
  if (rc == SQLITE_OK) {
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
      const auto* text = sqlite3_column_text(st, 0);
      std::string line = text ? reinterpret_cast<const char*>(text) : "";
      if (line != "ok" && report.findings.size() < kMostFindings) report.findings.push_back(line);
      if (line != "ok") report.damaged = true;
    }
  }
  // Copied before the finalize, as later calls on the connection may replace the message.
  std::string error = sqlite3_errmsg(h);
  if (st) sqlite3_finalize(st);
  if (rc == SQLITE_DONE) return report;
  if (damage_code(rc)) {
    report.damaged = true;
    report.findings.push_back(fmt::format("({}) {}", rc, error));
    return report;
  }
  return AppError::db(fmt::format("error returned from database: ({}) {}", rc, error));
}

}  // namespace quillo
