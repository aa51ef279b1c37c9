/*
 * Opens one SQLite connection and runs the rebuild's statements on it, turning failed result codes
 * into an AppError through one helper. A failed open leaves a null handle and its message in
 * error_, so callers look at handle() before they run a statement.
 */
#include "db/repair/raw_file.hpp"

#include <sqlite3.h>

namespace quillo::repair {

namespace {
// How many steps of SQLite's machine go by between two looks at the quit.
constexpr int kStepsBetweenLooks = 1000;

// Anything but 0 makes SQLite break off the running statement with SQLITE_INTERRUPT.
int stopped_yet(void* attempt) { return static_cast<Attempt*>(attempt)->stopped() ? 1 : 0; }

// `text` between two `mark`s, each `mark` inside it doubled: SQL's quoting of names and texts.
std::string quoted(const std::string& text, char mark) {
  // With the mark ", the name a"b comes out as "a""b"; an empty text becomes the two marks alone.
  std::string out(1, mark);
  for (char c : text) {
    if (c == mark) out += mark;
    out += c;
  }
  return out + mark;
}
}  // namespace

RawFile::RawFile(const std::filesystem::path& path, bool read_only, Attempt* attempt) : attempt_(attempt) {
  if (sqlite3_open_v2(path.c_str(), &h_, read_only ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    // SQLite mostly hands back a handle even when the open fails, and the message belongs to it,
    // so it is copied before the close. A null handle means none could be allocated.
    error_ = h_ ? sqlite3_errmsg(h_) : "out of memory";
    sqlite3_close_v2(h_);
    h_ = nullptr;
    return;
  }
  if (attempt_) sqlite3_progress_handler(h_, kStepsBetweenLooks, stopped_yet, attempt_);
}

RawFile::~RawFile() {
  if (h_) sqlite3_close_v2(h_);
}

AppError RawFile::failed(int rc) {
  if (attempt_) return attempt_->sqlite_failed(h_, rc, "a statement of the rebuild failed");
  return AppError::db(sqlite3_errmsg(h_));
}

Status RawFile::exec(const std::string& sql) {
  char* msg = nullptr;
  int rc = sqlite3_exec(h_, sql.c_str(), nullptr, nullptr, &msg);
  sqlite3_free(msg);
  if (rc == SQLITE_OK) return {};
  return failed(rc);
}

Result<std::vector<std::string>> RawFile::texts(const std::string& sql) {
  sqlite3_stmt* st = nullptr;
  if (int rc = sqlite3_prepare_v2(h_, sql.c_str(), -1, &st, nullptr); rc != SQLITE_OK) return failed(rc);
  std::vector<std::string> out;
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    const auto* text = sqlite3_column_text(st, 0);
    out.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
  }
  sqlite3_finalize(st);
  // An error midway drops the rows gathered so far: callers get the whole list or none of it.
  if (rc != SQLITE_DONE) return failed(rc);
  return out;
}

Result<std::int64_t> RawFile::scalar(const std::string& sql) {
  sqlite3_stmt* st = nullptr;
  if (int rc = sqlite3_prepare_v2(h_, sql.c_str(), -1, &st, nullptr); rc != SQLITE_OK) return failed(rc);
  std::int64_t v = 0;
  int rc = sqlite3_step(st);
  if (rc == SQLITE_ROW) v = sqlite3_column_int64(st, 0);
  sqlite3_finalize(st);
  // A query without a row is a failure too, while a NULL in the row reads as 0.
  if (rc != SQLITE_ROW) return failed(rc);
  return v;
}

std::string quote_identifier(const std::string& name) { return quoted(name, '"'); }
std::string quote_literal(const std::string& text) { return quoted(text, '\''); }

}  // namespace quillo::repair
