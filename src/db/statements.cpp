/*
 * Binds a Stmt to SQLite parameters, steps it and hands back rows, change counts or single values,
 * with failures given as AppError. The fetch functions choose a connection through with_conn: a Db
 * goes by autocommit, which takes a pooled connection and, for a writing statement, the write
 * turn, while a Tx uses the connection it already holds. Both then share one helper, which calls
 * db_run to bind, step and copy columns into a Row. Row accessors throw on a wrong storage class;
 * db_run catches what its callback throws.
 */
#include "db/statements.hpp"

#include <algorithm>
#include <mutex>
#include <unordered_set>

#include <fmt/format.h>

#include "db/connection.hpp"
#include "log/log.hpp"
#include "model/utf8.hpp"

namespace quillo {

namespace {
constexpr const char* kDbTarget = "quillo_lib::db";

// The cases follow the order of the alternatives in DbValue, as do those in bind_one and the
// index() == 0 tests for NULL, so reordering the variant means changing them too.
const char* storage_class_name(const DbValue& v) {
  switch (v.index()) {
    case 0: return "NULL";
    case 1: return "INTEGER";
    case 2: return "REAL";
    case 3: return "TEXT";
    default: return "BLOB";
  }
}
}  // namespace

// ---------------------------------------------------------------- Row

std::size_t Row::index_of(std::string_view column) const {
  // Names compare byte for byte, case included; with two columns of one name, as a join can give,
  // the first wins.
  for (std::size_t i = 0; i < names_->size(); ++i)
    if ((*names_)[i] == column) return i;
  throw DecodeError(fmt::format("no column found for name: {}", column));
}
const DbValue& Row::get(std::string_view column) const { return values_[index_of(column)]; }
bool Row::has(std::string_view column) const {
  return std::find(names_->begin(), names_->end(), column) != names_->end();
}
bool Row::is_null(std::string_view column) const { return get(column).index() == 0; }

namespace {
[[noreturn]] void mismatch(std::string_view column, const char* want, const DbValue& v) {
  throw DecodeError(fmt::format("error occurred while decoding column \"{}\": mismatched types; expected {}, "
                                "found SQL type {}",
                                column, want, storage_class_name(v)));
}
}  // namespace

// Text that is not well-formed UTF-8 (a flipped bit, a file written by another program) reads
// with U+FFFD for each bad byte: one such value must not fail the read of every row around it.
std::string Row::readable(std::string_view column, const std::string& s) const {
  if (utf8::valid(s)) return s;
  std::string id;
  // The id serves only the log: a row without an id column, or with one that is not text, leaves
  // it empty and the note goes by column name.
  if (has("id"))
    if (auto* v = std::get_if<std::string>(&get("id"))) id = *v;
  note_unreadable_text(column, id);
  return utf8::sanitize(s);
}

void note_unreadable_text(std::string_view column, std::string_view row_id) {
  static std::mutex mu;
  // Allocated once and never deleted, so a call made while static objects are being destroyed
  // still finds it.
  static auto* named = new std::unordered_set<std::string>();
  constexpr std::size_t kMostNamed = 1000;
  // The id alone is the key, so a second bad column in the same row adds no further line.
  std::string key = row_id.empty() ? "column " + std::string(column) : std::string(row_id);
  std::lock_guard lock(mu);
  // The first 1000 distinct keys are each named. Key 1001 is inserted too, making the size 1001,
  // and logs the closing message below; after that this test returns before inserting, so the set
  // stops growing.
  if (named->size() > kMostNamed || !named->insert(key).second) return;
  if (named->size() > kMostNamed) {
    log::warn(kDbTarget, "more rows hold text that is not valid UTF-8; they are not named one by one");
    return;
  }
  log::warn(kDbTarget, "a row holds text that is not valid UTF-8; it is shown with U+FFFD for the bad bytes",
            {{"column", column}, {"id", utf8::echo(utf8::sanitize(row_id))}});
}

// A NULL reaching a non-optional reader reads as the empty value, as the stores expect.
std::string Row::text(std::string_view c) const {
  const auto& v = get(c);
  if (auto* s = std::get_if<std::string>(&v)) return readable(c, *s);
  if (v.index() == 0) return {};
  mismatch(c, "text", v);
}
std::optional<std::string> Row::opt_text(std::string_view c) const {
  const auto& v = get(c);
  if (v.index() == 0) return std::nullopt;
  if (auto* s = std::get_if<std::string>(&v)) return readable(c, *s);
  mismatch(c, "text", v);
}
std::int64_t Row::i64(std::string_view c) const {
  const auto& v = get(c);
  if (auto* i = std::get_if<std::int64_t>(&v)) return *i;
  if (v.index() == 0) return 0;
  mismatch(c, "integer", v);
}
std::optional<std::int64_t> Row::opt_i64(std::string_view c) const {
  const auto& v = get(c);
  if (v.index() == 0) return std::nullopt;
  if (auto* i = std::get_if<std::int64_t>(&v)) return *i;
  mismatch(c, "integer", v);
}
double Row::f64(std::string_view c) const {
  const auto& v = get(c);
  // An INTEGER value is a mismatch here, so a 3 stored as an integer throws and is not widened to
  // 3.0.
  if (auto* d = std::get_if<double>(&v)) return *d;
  if (v.index() == 0) return 0.0;
  mismatch(c, "real", v);
}
std::vector<std::uint8_t> Row::blob(std::string_view c) const {
  const auto& v = get(c);
  // Unlike the other non-optional readers, this one has no NULL case, so a NULL ends in mismatch.
  if (auto* b = std::get_if<Blob>(&v)) return b->bytes;
  mismatch(c, "blob", v);
}
std::string Row::text_at(std::size_t i) const {
  const auto& v = values_.at(i);
  if (auto* s = std::get_if<std::string>(&v)) return readable(names_->at(i), *s);
  if (v.index() == 0) return {};
  mismatch(names_->at(i), "text", v);
}
std::optional<std::string> Row::opt_text_at(std::size_t i) const {
  if (values_.at(i).index() == 0) return std::nullopt;
  return text_at(i);
}
std::int64_t Row::i64_at(std::size_t i) const {
  const auto& v = values_.at(i);
  if (auto* n = std::get_if<std::int64_t>(&v)) return *n;
  if (v.index() == 0) return 0;
  mismatch(names_->at(i), "integer", v);
}

// ---------------------------------------------------------------- running statements

namespace {
// Declared before binding in both run functions, so a failed bind or an early stop after max_rows
// also leaves the statement rewound. The bindings need their own call because sqlite3_reset keeps
// them.
struct ResetGuard {
  sqlite3_stmt* st;
  ~ResetGuard() {
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
  }
};

int bind_one(sqlite3_stmt* st, int idx, const DbValue& v) {
  switch (v.index()) {
    case 0: return sqlite3_bind_null(st, idx);
    case 1: return sqlite3_bind_int64(st, idx, std::get<1>(v));
    case 2: return sqlite3_bind_double(st, idx, std::get<2>(v));
    case 3: {
      const auto& s = std::get<3>(v);
      // SQLITE_TRANSIENT makes SQLite copy the bytes, so the binding does not depend on the Stmt
      // staying unchanged. The length is passed, so text with a zero byte inside is bound whole.
      return sqlite3_bind_text64(st, idx, s.data(), s.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    }
    default: {
      const auto& b = std::get<4>(v).bytes;
      return sqlite3_bind_blob64(st, idx, b.data(), b.size(), SQLITE_TRANSIENT);
    }
  }
}

// Positional values go to ?1, ?2 ... in order, named ones to their :name. A statement gets one
// value per parameter: an extra value would be dropped and a missing one bound as NULL.
Status bind_all(sqlite3* h, sqlite3_stmt* st, const Stmt& stmt) {
  // SQLite gives the largest parameter index, so ?1 used twice in the text still takes one value.
  int declared = sqlite3_bind_parameter_count(st);
  QUILLO_INVARIANT(static_cast<std::size_t>(declared) == stmt.args.size() + stmt.named_args.size(),
                   "a statement is given exactly one value per parameter");
  for (std::size_t i = 0; i < stmt.args.size() && static_cast<int>(i) < declared; ++i) {
    int rc = bind_one(st, static_cast<int>(i + 1), stmt.args[i]);
    if (rc != SQLITE_OK) return AppError::db(sqlite_error(h, rc));
  }
  for (const auto& [name, value] : stmt.named_args) {
    // The lookup needs the prefix as well, ":id" and not "id"; an unknown name gives 0, which is
    // no valid index because parameters count from 1.
    int idx = sqlite3_bind_parameter_index(st, name.c_str());
    QUILLO_INVARIANT(idx != 0, "a named value names a parameter of its statement");
    if (idx == 0) continue;
    int rc = bind_one(st, idx, value);
    if (rc != SQLITE_OK) return AppError::db(sqlite_error(h, rc));
  }
  return {};
}

// Copies the value out, since SQLite's own buffers last only until the next step or reset. The
// byte count is asked after the pointer, so that it belongs to the form just fetched.
DbValue column_value(sqlite3_stmt* st, int i) {
  switch (sqlite3_column_type(st, i)) {
    case SQLITE_INTEGER: return static_cast<std::int64_t>(sqlite3_column_int64(st, i));
    case SQLITE_FLOAT: return sqlite3_column_double(st, i);
    case SQLITE_TEXT: {
      auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
      return std::string(p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(st, i)));
    }
    case SQLITE_BLOB: {
      auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(st, i));
      int n = sqlite3_column_bytes(st, i);
      return Blob{std::vector<std::uint8_t>(p, p + n)};
    }
    default: return std::monostate{};
  }
}
}  // namespace

Result<std::uint64_t> db_run(Connection& conn, const Stmt& stmt, const RowDecoder& on_row, std::size_t max_rows) {
  sqlite3* h = conn.handle();
  auto* st = QTRY(conn.prepare(stmt.sql));
  ResetGuard guard{st};
  QTRY(bind_all(h, st, stmt));
  // Built at the first row and shared by the later ones, so a kept Row costs its values but no
  // second copy of the names.
  std::shared_ptr<std::vector<std::string>> names;
  std::size_t rows = 0;
  for (;;) {
    int rc = sqlite3_step(st);
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) return AppError::db(sqlite_error(h, rc));
    if (!on_row) continue;
    int n = sqlite3_column_count(st);
    if (!names) {
      names = std::make_shared<std::vector<std::string>>();
      names->reserve(n);
      for (int i = 0; i < n; ++i) names->emplace_back(sqlite3_column_name(st, i));
    }
    std::vector<DbValue> values;
    values.reserve(n);
    for (int i = 0; i < n; ++i) values.push_back(column_value(st, i));
    try {
      on_row(Row(names, std::move(values)));
    } catch (const std::exception& e) {
      return AppError::db(e.what());
    }
    // Counted after the row is delivered, so a max_rows of 0 also hands over one row before it
    // stops.
    if (++rows >= max_rows) break;
  }
  // SQLite counts the rows of the connection's latest INSERT, UPDATE or DELETE, so the number has
  // meaning only when stmt is one of these.
  return static_cast<std::uint64_t>(sqlite3_changes64(h));
}

Result<std::uint64_t> db_run_stmt(Connection& conn, const Stmt& stmt, const std::function<void(sqlite3_stmt*)>& on_row) {
  sqlite3* h = conn.handle();
  auto* st = QTRY(conn.prepare(stmt.sql));
  ResetGuard guard{st};
  QTRY(bind_all(h, st, stmt));
  for (;;) {
    int rc = sqlite3_step(st);
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) return AppError::db(sqlite_error(h, rc));
    try {
      // Text and blob pointers taken from st must be copied before returning, as the next step
      // invalidates them. An empty on_row is not skipped as in db_run: calling it throws, which
      // becomes the error.
      on_row(st);
    } catch (const std::exception& e) {
      return AppError::db(e.what());
    }
  }
  return static_cast<std::uint64_t>(sqlite3_changes64(h));
}

namespace {
// Runs `fn` on a pooled connection for one autocommit statement. A statement that writes runs in
// the process's write turn, like a transaction; the connection is put back while waiting for it.
// The statement is prepared before it is known to read, so no write waits with the reads held
// back while the log starts over; a read then waits with them.
template <class Fn>
auto autocommit(const Db& db, const Stmt& stmt, Fn&& fn) -> decltype(fn(std::declval<Connection&>())) {
  auto lease = QTRY(db.acquire_to_prepare());
  auto* st = QTRY(lease->prepare(stmt.sql));
  if (sqlite3_stmt_readonly(st)) {
    if (db.holding_reads_back()) {
      // Giving the connection back first means none is held while waiting for the next. It also
      // ends the use of st, which belonged to it; fn prepares the SQL again on the new one.
      lease = Lease();
      lease = QTRY(db.acquire());
    }
    return fn(*lease);
  }
  lease = Lease();
  auto turn = QTRY(db.take_write_turn());
  lease = QTRY(db.acquire());
  auto result = fn(*lease);
  // The connection goes back before the turn ends, whose flush of the log needs none. A flush the
  // disk failed leaves the write made, as a transaction's (Tx::commit).
  lease = Lease();
  turn.release();
  return result;
}
}  // namespace

Result<std::uint64_t> db_run(const Db& db, const Stmt& stmt, const RowDecoder& on_row, std::size_t max_rows) {
  return autocommit(db, stmt, [&](Connection& c) { return db_run(c, stmt, on_row, max_rows); });
}

Result<std::uint64_t> db_stream(const Db& db, const Stmt& stmt, const std::function<void(sqlite3_stmt*)>& on_row) {
  return autocommit(db, stmt, [&](Connection& c) { return db_run_stmt(c, stmt, on_row); });
}

Status db_read_snapshot(const Db& db, const std::function<Status(Connection&)>& fn) {
  auto lease = QTRY(db.acquire());
  sqlite3* h = lease->handle();
  // A plain BEGIN is deferred: SQLite fixes the snapshot at the first read fn makes, not here.
  int rc = sqlite3_exec(h, "BEGIN", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) return AppError::db(sqlite_error(h, rc));
  // Ends the read however `fn` ends; a connection still inside a transaction is never reused.
  struct End {
    Lease& lease;
    std::optional<std::string> failed;
    bool done = false;
    void now() {
      if (done) return;
      done = true;
      sqlite3* c = lease->handle();
      int rc = sqlite3_exec(c, "COMMIT", nullptr, nullptr, nullptr);
      if (rc != SQLITE_OK) failed = sqlite_error(c, rc);
      // Autocommit still off means the COMMIT left the transaction open, so it is rolled back; if
      // even that fails, the lease is discarded.
      if (!sqlite3_get_autocommit(c)) {
        sqlite3_exec(c, "ROLLBACK", nullptr, nullptr, nullptr);
        if (!sqlite3_get_autocommit(c)) lease.discard();
      }
    }
    ~End() { now(); }
  } end{lease, std::nullopt, false};
  Status s = fn(*lease);
  // Called by hand so that a failed COMMIT can be reported; the destructor covers an fn that
  // throws, and the done flag keeps it from committing twice. An error from fn takes precedence
  // over one from the COMMIT.
  end.now();
  if (s.ok() && end.failed) return AppError::db(*end.failed);
  return s;
}

Status db_exec_script(Connection& conn, const std::string& sql) {
  char* msg = nullptr;
  // Execution stops at the first failing statement, and those before it keep their effect unless a
  // transaction is around them.
  int rc = sqlite3_exec(conn.handle(), sql.c_str(), nullptr, nullptr, &msg);
  if (rc != SQLITE_OK) {
    std::string err = sqlite_error(conn.handle(), rc, msg);
    sqlite3_free(msg);
    return AppError::db(err);
  }
  return {};
}

namespace {
template <class Fn>
auto with_conn(const Db& db, const Stmt& s, Fn&& fn) -> decltype(fn(std::declval<Connection&>())) {
  return autocommit(db, s, std::forward<Fn>(fn));
}
template <class Fn>
auto with_conn(Tx& tx, const Stmt&, Fn&& fn) -> decltype(fn(std::declval<Connection&>())) {
  QUILLO_INVARIANT(tx.open(), "a transaction is not used after commit() or rollback()");
  if (!tx.open()) return AppError::db("transaction is not open");
  // No write turn is taken here, and the statement sees the transaction's own uncommitted changes,
  // being on the same connection.
  return fn(tx.conn());
}

Result<std::uint64_t> execute_on(Connection& c, const Stmt& s) { return db_run(c, s, nullptr); }

// A row holding 7 gives 7, a row holding NULL gives 0, as with MAX over an empty table, and no row
// at all is an error. A REAL, such as an AVG result, is a mismatch.
Result<std::int64_t> scalar_on(Connection& c, const Stmt& s) {
  std::optional<std::int64_t> out;
  QTRY(db_run(c, s, [&](const Row& r) {
    const auto& v = r.at(0);
    if (auto* i = std::get_if<std::int64_t>(&v)) out = *i;
    else if (v.index() == 0) out = 0;
    else throw DecodeError(fmt::format("error occurred while decoding column 0: mismatched types; expected "
                                       "INTEGER, found {}", storage_class_name(v)));
  }, 1));
  if (!out) return AppError::db("no rows returned by a query that expected to return at least one row");
  return *out;
}

// No row and a NULL in the first row both give nullopt, so a caller cannot tell them apart.
Result<std::optional<std::string>> opt_text_on(Connection& c, const Stmt& s) {
  std::optional<std::string> out;
  QTRY(db_run(c, s, [&](const Row& r) { out = r.opt_text_at(0); }, 1));
  return out;
}

// The copied Row outlives the statement, since it holds its values itself and shares ownership of
// the names.
Result<std::optional<Row>> opt_row_on(Connection& c, const Stmt& s) {
  std::optional<Row> out;
  QTRY(db_run(c, s, [&](const Row& r) { out = r; }, 1));
  return out;
}

Result<std::vector<Row>> all_rows_on(Connection& c, const Stmt& s) {
  std::vector<Row> out;
  QTRY(db_run(c, s, [&](const Row& r) { out.push_back(r); }));
  return out;
}

Result<std::vector<std::string>> text_column_on(Connection& c, const Stmt& s) {
  std::vector<std::string> out;
  QTRY(db_run(c, s, [&](const Row& r) {
    // Skipping NULLs can make the result shorter than the number of rows, so an index in it is not
    // a row number.
    if (auto t = r.opt_text_at(0)) out.push_back(std::move(*t));
  }));
  return out;
}
}  // namespace

Result<std::uint64_t> db_execute(const Db& db, const Stmt& s) { return with_conn(db, s, [&](Connection& c) { return execute_on(c, s); }); }
Result<std::uint64_t> db_execute(Tx& tx, const Stmt& s) { return with_conn(tx, s, [&](Connection& c) { return execute_on(c, s); }); }
Result<std::int64_t> db_fetch_scalar(const Db& db, const Stmt& s) { return with_conn(db, s, [&](Connection& c) { return scalar_on(c, s); }); }
Result<std::int64_t> db_fetch_scalar(Tx& tx, const Stmt& s) { return with_conn(tx, s, [&](Connection& c) { return scalar_on(c, s); }); }
Result<std::optional<std::string>> fetch_optional_text(const Db& db, const Stmt& s) { return with_conn(db, s, [&](Connection& c) { return opt_text_on(c, s); }); }
Result<std::optional<std::string>> fetch_optional_text(Tx& tx, const Stmt& s) { return with_conn(tx, s, [&](Connection& c) { return opt_text_on(c, s); }); }
Result<std::optional<Row>> db_fetch_optional_row(const Db& db, const Stmt& s) { return with_conn(db, s, [&](Connection& c) { return opt_row_on(c, s); }); }
Result<std::optional<Row>> db_fetch_optional_row(Tx& tx, const Stmt& s) { return with_conn(tx, s, [&](Connection& c) { return opt_row_on(c, s); }); }
Result<std::vector<Row>> db_fetch_all_rows(const Db& db, const Stmt& s) { return with_conn(db, s, [&](Connection& c) { return all_rows_on(c, s); }); }
Result<std::vector<Row>> db_fetch_all_rows(Tx& tx, const Stmt& s) { return with_conn(tx, s, [&](Connection& c) { return all_rows_on(c, s); }); }
Result<std::vector<std::string>> db_fetch_text_column(const Db& db, const Stmt& s) { return with_conn(db, s, [&](Connection& c) { return text_column_on(c, s); }); }
Result<std::vector<std::string>> db_fetch_text_column(Tx& tx, const Stmt& s) { return with_conn(tx, s, [&](Connection& c) { return text_column_on(c, s); }); }

}  // namespace quillo
