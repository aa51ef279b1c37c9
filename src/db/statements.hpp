#pragma once
// Statements and rows: SQL with its bound values, rows read by column name with their storage
// class checked, and the runs and fetches on a pooled connection or inside a transaction.
// Every failure is AppError::Db.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "db/pool.hpp"
#include "model/error.hpp"

struct sqlite3_stmt;

namespace quillo {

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

}  // namespace quillo
