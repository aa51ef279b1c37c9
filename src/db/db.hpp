#pragma once
// The shared database layer: a pool of SQLite connections, bound statements, rows read by
// column name, and transactions that roll back unless committed. Every failure is AppError::Db.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "log/invariant.hpp"
#include "model/error.hpp"

struct sqlite3;
struct sqlite3_stmt;

namespace quillo {

// The files SQLite may keep beside a database file.
inline constexpr const char* kJournalSuffixes[] = {"-wal", "-shm", "-journal"};

struct Blob {
  std::vector<std::uint8_t> bytes;
  bool operator==(const Blob&) const = default;
};

// One bound value: NULL, integer, real, text or blob.
using DbValue = std::variant<std::monostate, std::int64_t, double, std::string, Blob>;

// SQL text with positional parameters ?1, ?2 ... and the values for them in order, or named
// parameters :name and their values. Every parameter gets exactly one value (checked in the
// sanitizer build).
struct Stmt {
  std::string sql;
  std::vector<DbValue> args;
  std::vector<std::pair<std::string, DbValue>> named_args;  // ":name" and its value

  Stmt() = default;
  Stmt(std::string s) : sql(std::move(s)) {}
  Stmt(const char* s) : sql(s) {}

  Stmt& text(std::string v) { args.emplace_back(std::move(v)); return *this; }
  Stmt& opt_text(const std::optional<std::string>& v) {
    if (v) args.emplace_back(*v); else args.emplace_back(std::monostate{});
    return *this;
  }
  Stmt& integer(std::int64_t v) { args.emplace_back(v); return *this; }
  Stmt& opt_integer(const std::optional<std::int64_t>& v) {
    if (v) args.emplace_back(*v); else args.emplace_back(std::monostate{});
    return *this;
  }
  Stmt& real(double v) { args.emplace_back(v); return *this; }
  Stmt& blob(std::vector<std::uint8_t> v) { args.emplace_back(Blob{std::move(v)}); return *this; }
  Stmt& null() { args.emplace_back(std::monostate{}); return *this; }
  Stmt& value(DbValue v) { args.push_back(std::move(v)); return *this; }
  Stmt& named(std::string name, DbValue v) { named_args.emplace_back(std::move(name), std::move(v)); return *this; }
};

// Logs, once per row (by its id, or by the column where the row has none), that a text read from
// the file was not well-formed UTF-8 and was read with U+FFFD for its bad bytes.
void note_unreadable_text(std::string_view column, std::string_view row_id);

// Thrown by Row accessors while decoding; the fetch functions turn it into AppError::Db.
struct DecodeError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// One result row; columns are read by name (or position) with their storage class checked.
class Row {
public:
  Row(std::shared_ptr<const std::vector<std::string>> names, std::vector<DbValue> values)
      : names_(std::move(names)), values_(std::move(values)) {}

  std::size_t size() const { return values_.size(); }
  const std::vector<std::string>& names() const { return *names_; }
  const DbValue& at(std::size_t i) const { return values_.at(i); }
  const DbValue& get(std::string_view column) const;
  bool has(std::string_view column) const;
  bool is_null(std::string_view column) const;

  std::string text(std::string_view column) const;
  std::optional<std::string> opt_text(std::string_view column) const;
  std::int64_t i64(std::string_view column) const;
  std::optional<std::int64_t> opt_i64(std::string_view column) const;
  double f64(std::string_view column) const;
  std::vector<std::uint8_t> blob(std::string_view column) const;

  std::string text_at(std::size_t i) const;
  std::optional<std::string> opt_text_at(std::size_t i) const;
  std::int64_t i64_at(std::size_t i) const;

private:
  std::size_t index_of(std::string_view column) const;
  std::string readable(std::string_view column, const std::string& s) const;
  std::shared_ptr<const std::vector<std::string>> names_;
  std::vector<DbValue> values_;
};

struct PoolOptions {
  int max_connections = 8;
  std::chrono::milliseconds acquire_timeout{30'000};
  std::chrono::milliseconds busy_timeout{5'000};
  std::chrono::seconds idle_timeout{600};
  std::chrono::seconds max_lifetime{1800};
  std::size_t statement_cache = 100;
};

class Pool;
class Connection;
class WriteGate;

// One turn to write to a database file. Writers in the process take turns, first come first
// served: a transaction takes its turn before BEGIN IMMEDIATE and a single statement that writes
// takes one before it runs, so no writer ever waits in SQLite's busy handler (which gives up with
// "database is locked"). Readers take no turn. Released when the turn ends.
class WriteTurn {
public:
  WriteTurn() = default;
  explicit WriteTurn(std::shared_ptr<WriteGate> gate) : gate_(std::move(gate)) {}
  WriteTurn(WriteTurn&& o) noexcept : gate_(std::move(o.gate_)) {}
  WriteTurn& operator=(WriteTurn&& o) noexcept;
  ~WriteTurn() { release(); }
  explicit operator bool() const { return gate_ != nullptr; }
  void release();

private:
  std::shared_ptr<WriteGate> gate_;
};

// A leased connection; returned to the pool when the lease ends.
class Lease {
public:
  Lease() = default;
  Lease(std::shared_ptr<Pool> pool, std::unique_ptr<Connection> conn);
  Lease(Lease&&) noexcept;
  Lease& operator=(Lease&&) noexcept;
  ~Lease();
  Connection* operator->() const { return conn_.get(); }
  Connection& operator*() const { return *conn_; }
  explicit operator bool() const { return conn_ != nullptr; }
  void discard();  // close instead of returning (after a failed rollback)

private:
  std::shared_ptr<Pool> pool_;
  std::unique_ptr<Connection> conn_;
};

// The database state shared by every command and background task. Copies share one pool.
class Db {
public:
  Db() = default;
  static Result<Db> open(const std::filesystem::path& file, PoolOptions options = {});
  Result<Lease> acquire() const;
  // Waits (at most the pool's acquire timeout) for this process's turn to write to the file.
  // A thread that already holds the turn is refused at once rather than waiting for itself.
  Result<WriteTurn> take_write_turn() const;
  const std::filesystem::path& path() const;
  int open_connections() const;
  // Callers waiting for a connection, and whether a close or a swap of the file holds new ones
  // back: what tests wait for instead of a guessed time.
  std::size_t waiting_callers() const;
  bool holding_back() const;

  // At quit: no connection is handed out any more; once the leased ones are back (at most `wait`)
  // the log is folded into the file with a TRUNCATE checkpoint and every connection is closed, so
  // "db.sqlite" alone holds everything. Fails when the log could not be folded whole.
  Status close(std::chrono::milliseconds wait = std::chrono::seconds(5)) const;
  // Whether close was called (and not undone), and whether its fold failed; such a close is
  // tried again by the next call.
  enum class CloseState { Open, Whole, Unfolded };
  CloseState close_state() const;
  // Folds the whole log into the file now (a TRUNCATE checkpoint); answers whether it all went in.
  Result<bool> fold_whole_log() const;
  // Undoes close (a restart whose exec failed runs on).
  void reopen() const;
  // Swaps the file under the pool: takes the write turn, holds new callers back, waits (at most
  // `wait`) for every leased connection, closes them all, runs `swap`, and lets callers on, who
  // then open connections to whatever file lies at the path.
  Status replace_file(const std::function<Status()>& swap,
                      std::chrono::milliseconds wait = std::chrono::seconds(30)) const;
  // When something was written since the last fold, and either nothing for `quiet` or no fold
  // for `longest` (writes that never pause, such as a running Jolt's), a passive checkpoint folds
  // the log into the file without holding up readers or writers. Answers whether the whole log
  // was folded.
  Result<bool> fold_log(std::chrono::milliseconds quiet, std::chrono::milliseconds longest) const;
  // Each connection left idle for `quiet` hands back the pages it keeps cached, once per idle
  // spell; it reads them again from the file (mostly from the system's cache) when next used.
  // Answers the bytes handed back.
  std::int64_t shed_idle_caches(std::chrono::milliseconds quiet) const;
  // The rowids of a long list in its order, so that its later pages are read by rowid instead of
  // skipping every row before them (a page at 12,000 rows in cost 27 ms). One list is kept, under
  // `key`, while nothing is written to the file and for at most `keep`; otherwise `read` reads it
  // again. Nothing is kept from a read that a write may have overlapped.
  using RowOrder = std::shared_ptr<const std::vector<std::int64_t>>;
  Result<RowOrder> kept_row_order(const std::string& key, std::chrono::milliseconds keep,
                                  const std::function<Result<std::vector<std::int64_t>>()>& read) const;
  // Hears each failure by which a statement finds the file damaged (SQLITE_CORRUPT, SQLITE_NOTADB),
  // with its error text, on the thread that ran it. One listener; a later one replaces it.
  void on_damage(std::function<void(const std::string& error)> listener) const;
  explicit operator bool() const { return pool_ != nullptr; }

private:
  std::shared_ptr<Pool> pool_;
};

// An open transaction on one connection. BEGIN IMMEDIATE takes the write lock up front, so a
// read-then-write under WAL never fails with a stale snapshot. Dropped uncommitted: rolled back.
class Tx {
public:
  Tx() = default;
  explicit Tx(Lease lease, WriteTurn turn = {})
      : turn_(std::move(turn)), lease_(std::move(lease)), open_(true) {}
  Tx(Tx&& o) noexcept
      : turn_(std::move(o.turn_)), lease_(std::move(o.lease_)), open_(std::exchange(o.open_, false)) {}
  Tx& operator=(Tx&&) noexcept;
  ~Tx();
  Connection& conn() {
    QUILLO_INVARIANT(open_, "a transaction is not used after commit() or rollback()");
    return *lease_;
  }
  bool open() const { return open_; }
  Status commit();
  void rollback();

private:
  void finish();
  WriteTurn turn_;  // declared first: released after the connection has gone back
  Lease lease_;
  bool open_ = false;
};

using RowDecoder = std::function<void(const Row&)>;

// Runs one statement in autocommit on a pooled connection; a statement that writes waits for the
// process's write turn first (without holding a connection meanwhile).
Result<std::uint64_t> db_run(const Db& db, const Stmt& stmt, const RowDecoder& on_row,
                             std::size_t max_rows = SIZE_MAX);
// Low-level: run one statement on one connection, handing each row to `on_row` (may be null).
// `max_rows` of 1 stops after the first row. Returns the number of changed rows.
Result<std::uint64_t> db_run(Connection& conn, const Stmt& stmt, const RowDecoder& on_row,
                             std::size_t max_rows = SIZE_MAX);
// Low-level streaming for large answers: like db_run, but hands `on_row` the live statement, whose
// columns it reads with the sqlite3_column_* functions (no Row is built). `on_row` may throw
// DecodeError, which becomes AppError::Db.
Result<std::uint64_t> db_run_stmt(Connection& conn, const Stmt& stmt, const std::function<void(sqlite3_stmt*)>& on_row);
// Run a multi-statement script without parameters (migrations).
Status db_exec_script(Connection& conn, const std::string& sql);
sqlite3* db_handle(Connection& conn);

Result<std::uint64_t> db_execute(const Db& db, const Stmt& stmt);
Result<std::uint64_t> db_execute(Tx& tx, const Stmt& stmt);

Result<std::int64_t> db_fetch_scalar(const Db& db, const Stmt& stmt);
Result<std::int64_t> db_fetch_scalar(Tx& tx, const Stmt& stmt);

Result<std::optional<std::string>> fetch_optional_text(const Db& db, const Stmt& stmt);
Result<std::optional<std::string>> fetch_optional_text(Tx& tx, const Stmt& stmt);

Result<std::optional<Row>> db_fetch_optional_row(const Db& db, const Stmt& stmt);
Result<std::optional<Row>> db_fetch_optional_row(Tx& tx, const Stmt& stmt);

Result<std::vector<Row>> db_fetch_all_rows(const Db& db, const Stmt& stmt);
Result<std::vector<Row>> db_fetch_all_rows(Tx& tx, const Stmt& stmt);

// Column 0 of every row as text (NULL rows are skipped).
Result<std::vector<std::string>> db_fetch_text_column(const Db& db, const Stmt& stmt);
Result<std::vector<std::string>> db_fetch_text_column(Tx& tx, const Stmt& stmt);

// Decoded fetches: `decode` reads a Row into a record and may throw DecodeError.
// The fetched row, or none, decoded; a decode that throws gives its text as a database error.
template <class F>
auto db_decode_optional(Result<std::optional<Row>> row, F&& decode)
    -> Result<std::optional<decltype(decode(std::declval<const Row&>()))>> {
  using T = decltype(decode(std::declval<const Row&>()));
  if (!row) return std::move(row).error();
  if (!row.value()) return std::optional<T>{};
  try {
    return std::optional<T>{decode(*row.value())};
  } catch (const std::exception& e) {
    return AppError::db(e.what());
  }
}
template <class F>
auto db_fetch_optional(const Db& db, const Stmt& stmt, F&& decode)
    -> Result<std::optional<decltype(decode(std::declval<const Row&>()))>> {
  return db_decode_optional(db_fetch_optional_row(db, stmt), std::forward<F>(decode));
}
template <class F>
auto db_fetch_optional(Tx& tx, const Stmt& stmt, F&& decode)
    -> Result<std::optional<decltype(decode(std::declval<const Row&>()))>> {
  return db_decode_optional(db_fetch_optional_row(tx, stmt), std::forward<F>(decode));
}

template <class F>
auto db_fetch_all(const Db& db, const Stmt& stmt, F&& decode)
    -> Result<std::vector<decltype(decode(std::declval<const Row&>()))>> {
  using T = decltype(decode(std::declval<const Row&>()));
  std::vector<T> out;
  auto r = db_run(db, stmt, [&](const Row& row) { out.push_back(decode(row)); });
  if (!r) return std::move(r).error();
  return out;
}
template <class F>
auto db_fetch_all(Tx& tx, const Stmt& stmt, F&& decode)
    -> Result<std::vector<decltype(decode(std::declval<const Row&>()))>> {
  using T = decltype(decode(std::declval<const Row&>()));
  std::vector<T> out;
  auto r = db_run(tx.conn(), stmt, [&](const Row& row) { out.push_back(decode(row)); });
  if (!r) return std::move(r).error();
  return out;
}

// db_run_stmt on a pooled connection.
Result<std::uint64_t> db_stream(const Db& db, const Stmt& stmt, const std::function<void(sqlite3_stmt*)>& on_row);

// Runs `fn` on one pooled connection inside a read transaction, so that the statements it runs
// one after another all see the same state of the file, whatever is written meanwhile. `fn` only
// reads.
Status db_read_snapshot(const Db& db, const std::function<Status(Connection&)>& fn);

Result<Tx> db_begin_transaction(const Db& db);
inline Status db_commit_transaction(Tx& tx) { return tx.commit(); }

}  // namespace quillo
