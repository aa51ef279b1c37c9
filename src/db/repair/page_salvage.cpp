/*
 * Copies table rows found on the pages of a damaged file into a fresh database that already has
 * the schema. Each table tree is matched to a table, by the damaged file's own schema entries
 * where they name its root, or else by comparing a sample of its rows with the columns of the
 * fresh tables. The tree is then walked again and its rows inserted. Everything is written in one
 * transaction, so a quit or a write error during the walk rolls the copy back. The two public
 * functions differ only in whether the tables are emptied first and which tables take rows.
 */
#include "db/repair/page_salvage.hpp"

#include <algorithm>
#include <cctype>
#include <initializer_list>
#include <set>
#include <tuple>
#include <vector>

#include <fmt/format.h>

#include "log/log.hpp"

namespace quillo {

namespace {

// Rows looked at to decide which table a tree belongs to; a smaller tree is judged by what it has.
constexpr std::size_t kSampleRows = 64;
// Rows copied between two looks at the quit.
constexpr std::int64_t kRowsBetweenLooks = 512;

enum class Affinity { Integer, Text, Blob, Real, Numeric };

// SQLite's rules for a declared type.
Affinity affinity_of(std::string type) {
  // Type names are compared without regard to case. The cast to unsigned char matters, as toupper
  // is undefined for negative values.
  std::transform(type.begin(), type.end(), type.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  // The order of the tests is part of the rules: "CHARINT" contains both words and is Integer
  // because INT is asked first.
  if (type.find("INT") != std::string::npos) return Affinity::Integer;
  if (type.find("CHAR") != std::string::npos || type.find("CLOB") != std::string::npos || type.find("TEXT") != std::string::npos)
    return Affinity::Text;
  if (type.empty() || type.find("BLOB") != std::string::npos) return Affinity::Blob;
  if (type.find("REAL") != std::string::npos || type.find("FLOA") != std::string::npos || type.find("DOUB") != std::string::npos)
    return Affinity::Real;
  // What is left, such as "DECIMAL(10,5)" or "BOOLEAN", is Numeric.
  return Affinity::Numeric;
}

// A look guessed from the column's name. It only adds weight between candidate tables; a value
// that lacks it does not rule a row out.
enum class Shape { Any, Id, Time, Day };

struct Column {
  std::string name;
  Affinity affinity = Affinity::Blob;
  bool not_null = false;
  bool rowid_alias = false;  // INTEGER PRIMARY KEY: kept as the rowid, NULL in the record
  Shape shape = Shape::Any;
};

struct Table {
  std::string name;
  std::vector<Column> columns;
  bool copied = true;  // not the search indexes' pieces nor the bookkeeping
};

Shape shape_of(const std::string& column) {
  if (column == "id" || column.ends_with("_id")) return Shape::Id;
  if (column.ends_with("_at")) return Shape::Time;
  if (column == "date" || column.ends_with("_date")) return Shape::Day;
  return Shape::Any;
}

// A position past the end counts as no digit, so short strings are not read out of bounds.
bool digits(const std::string& s, std::initializer_list<std::size_t> at) {
  return std::all_of(at.begin(), at.end(), [&](std::size_t i) { return i < s.size() && s[i] >= '0' && s[i] <= '9'; });
}

// Whether a text has the shape of our ids ("0198…-…-…-…-…"), times or days.
bool fits_shape(const pages::Value& v, Shape shape) {
  if (v.type != pages::Value::Type::Text) return false;
  const std::string& s = v.bytes;
  switch (shape) {
    case Shape::Id: return s.size() == 36 && s[8] == '-' && s[13] == '-' && s[18] == '-' && s[23] == '-';
    // The first 19 characters are the length of "2024-05-01T12:30:00"; a fraction or zone may
    // follow.
    case Shape::Time: return s.size() >= 19 && s[4] == '-' && s[7] == '-' && (s[10] == 'T' || s[10] == ' ') && digits(s, {0, 1, 2, 3});
    case Shape::Day: return s.size() == 10 && s[4] == '-' && s[7] == '-' && digits(s, {0, 1, 2, 3, 5, 6, 8, 9});
    case Shape::Any: return false;
  }
  return false;
}

// Whether the column could hold this value as SQLite stores it, after the conversions its affinity
// makes on writing.
bool fits(const pages::Value& v, const Column& c) {
  using T = pages::Value::Type;
  // The record holds NULL in place of such a key, the number itself being the row's rowid. Any
  // other value shows that the row belongs elsewhere.
  if (c.rowid_alias) return v.type == T::Null;
  if (v.type == T::Null) return !c.not_null;
  switch (c.affinity) {
    case Affinity::Integer: return v.type == T::Integer || v.type == T::Real;
    // Integers are accepted because SQLite may store a whole real such as 3.0 as an integer to
    // save room.
    case Affinity::Real: return v.type == T::Integer || v.type == T::Real;
    // Numbers are turned into text on their way into a text column, so a number in the record
    // speaks against it.
    case Affinity::Text: return v.type == T::Text || v.type == T::Blob;
    case Affinity::Numeric: return v.type != T::Blob;
    case Affinity::Blob: return true;
  }
  return false;
}

Result<std::vector<std::string>> texts(sqlite3* h, const std::string& sql) {
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(h, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) return AppError::db(sqlite3_errmsg(h));
  std::vector<std::string> out;
  while (sqlite3_step(st) == SQLITE_ROW) {
    const auto* t = sqlite3_column_text(st, 0);
    out.emplace_back(t ? reinterpret_cast<const char*>(t) : "");
  }
  sqlite3_finalize(st);
  return out;
}

// Inner quotes are doubled, so a"b becomes "a""b".
std::string quoted(const std::string& name) {
  std::string out = "\"";
  for (char c : name) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

Result<std::vector<Table>> tables_of(sqlite3* h) {
  std::vector<Table> out;
  auto names = QTRY(texts(h, "SELECT name FROM sqlite_schema WHERE type = 'table' AND name NOT LIKE 'sqlite_%' "
                             "AND sql NOT LIKE 'CREATE VIRTUAL%' ORDER BY name"));
  for (const auto& name : names) {
    Table t;
    t.name = name;
    t.copied = name != "schema_migrations" && !name.starts_with("notes_fts") && !name.starts_with("tasks_fts");
    sqlite3_stmt* st = nullptr;
    // Ordered by cid because values are matched to columns by position, both when judging a sample
    // and when inserting.
    std::string sql = "SELECT name, type, \"notnull\", pk FROM pragma_table_info(?1) ORDER BY cid";
    if (sqlite3_prepare_v2(h, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) return AppError::db(sqlite3_errmsg(h));
    sqlite3_bind_text(st, 1, name.c_str(), -1, SQLITE_TRANSIENT);
    int keys = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
      Column c;
      c.name = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
      const auto* type = sqlite3_column_text(st, 1);
      std::string declared = type ? reinterpret_cast<const char*>(type) : "";
      c.affinity = affinity_of(declared);
      bool key = sqlite3_column_int(st, 3) > 0;
      keys += key ? 1 : 0;
      // Our keys are never NULL, whatever SQLite allows a text key.
      c.not_null = sqlite3_column_int(st, 2) != 0 || key;
      // In SQLite a key declared INT is an ordinary column; only INTEGER makes it the rowid.
      c.rowid_alias = key && declared == "INTEGER";
      c.shape = shape_of(c.name);
      t.columns.push_back(std::move(c));
    }
    sqlite3_finalize(st);
    // Only a key of one column is the rowid.
    if (keys > 1)
      for (auto& c : t.columns) c.rowid_alias = false;
    out.push_back(std::move(t));
  }
  return out;
}

struct Fit {
  std::size_t rows = 0, hints = 0, exact = 0;
  // Tuples compare from the left: more fitting rows win first, hints decide between equals, and
  // exact column counts come last.
  auto key() const { return std::tuple(rows, hints, exact); }
};

Fit fit_of(const std::vector<pages::Row>& sample, const Table& t) {
  Fit f;
  for (const auto& row : sample) {
    // A record may be shorter than the table, since ALTER TABLE ADD COLUMN does not rewrite old
    // rows, but not longer. With seven columns, a record of five can fit and one of eight cannot.
    if (row.values.empty() || row.values.size() > t.columns.size()) continue;
    bool all = true;
    std::size_t hints = 0;
    for (std::size_t i = 0; i < row.values.size() && all; ++i) {
      all = fits(row.values[i], t.columns[i]);
      if (t.columns[i].shape != Shape::Any && fits_shape(row.values[i], t.columns[i].shape)) ++hints;
    }
    // One value that does not fit discards the row, along with the hints it had gathered.
    if (!all) continue;
    ++f.rows;
    f.hints += hints;
    if (row.values.size() == t.columns.size()) ++f.exact;
  }
  return f;
}

// The table of ours a tree's rows fit best: nearly all of them fit its columns; among those, the
// one whose ids, days and times look so, then the one whose column count they have.
const Table* best_fit(const std::vector<pages::Row>& sample, const std::vector<Table>& tables) {
  const Table* best = nullptr;
  Fit best_fit;
  bool tie = false;
  for (const auto& t : tables) {
    Fit f = fit_of(sample, t);
    // At least eight in ten rows must fit: of a sample of 64, 52 pass (520 against 512) and 51 do
    // not (510).
    if (f.rows * 10 < sample.size() * 8) continue;
    if (!best || f.key() > best_fit.key()) {
      best = &t;
      best_fit = f;
      tie = false;
    } else if (f.key() == best_fit.key()) {
      // Two tables fit equally well, so neither is chosen unless a later one beats both. Leaving
      // rows out is preferred to putting them into the wrong table.
      tie = true;
    }
  }
  return tie ? nullptr : best;
}

// Text is bound in the encoding of the damaged file, 2 and 3 being the two UTF-16 orders, and
// SQLite converts it to that of the fresh one.
Status bind(sqlite3_stmt* st, int i, const pages::Value& v, std::uint32_t encoding) {
  using T = pages::Value::Type;
  int rc = SQLITE_OK;
  switch (v.type) {
    case T::Null: rc = sqlite3_bind_null(st, i); break;
    case T::Integer: rc = sqlite3_bind_int64(st, i, v.integer); break;
    case T::Real: rc = sqlite3_bind_double(st, i, v.real); break;
    case T::Text:
      rc = sqlite3_bind_text64(st, i, v.bytes.data(), v.bytes.size(), SQLITE_TRANSIENT,
                               encoding == 2 ? SQLITE_UTF16LE : encoding == 3 ? SQLITE_UTF16BE : SQLITE_UTF8);
      break;
    case T::Blob: rc = sqlite3_bind_blob64(st, i, v.bytes.data(), v.bytes.size(), SQLITE_TRANSIENT); break;
  }
  if (rc != SQLITE_OK) return AppError::db(fmt::format("a value could not be bound: ({})", rc));
  return {};
}

}  // namespace

namespace {

// A null `only` means a full copy, which empties the copied tables first. With a set, nothing is
// deleted and just the named tables receive rows.
Result<PageSalvage> copy_rows(const pages::PageFile& damaged, sqlite3* fresh, const std::set<std::string>* only,
                              repair::Attempt& attempt) {
  PageSalvage out;
  const auto tables = QTRY(tables_of(fresh));
  auto named = [&](const std::string& name) -> const Table* {
    auto it = std::find_if(tables.begin(), tables.end(), [&](const Table& t) { return t.name == name; });
    return it == tables.end() ? nullptr : &*it;
  };
  // Where the schema's own rows were found (leaves the first page named), they say which tree is which.
  std::map<std::uint32_t, const Table*> by_root;
  // Roots that the schema entries give to something other than a table of the fresh file. They are
  // skipped outright, so their rows are not matched by guesswork.
  std::set<std::uint32_t> not_ours;
  for (const auto& e : damaged.schema_entries()) {
    if (e.type != "table") {
      not_ours.insert(e.root);
      continue;
    }
    if (const Table* t = named(e.name)) by_root[e.root] = t;
    else not_ours.insert(e.root);
  }
  const auto header = damaged.header();
  const std::uint32_t encoding = header ? header->text_encoding : 1;

  auto exec = [&](const std::string& sql) -> Status {
    int rc = sqlite3_exec(fresh, sql.c_str(), nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) return {};
    return attempt.sqlite_failed(fresh, rc, "the rows read off the pages could not be written");
  };
  QTRY(exec("BEGIN"));
  // One prepared statement per table and number of values, because short records name fewer
  // columns.
  std::map<std::pair<std::string, std::size_t>, sqlite3_stmt*> inserts;
  auto done = [&] {
    for (auto& [key, st] : inserts) sqlite3_finalize(st);
    inserts.clear();
  };
  // Way out for errors once the transaction is open: statements are finalized, then the deletes
  // and inserts are undone together.
  auto failed = [&](AppError e) -> Result<PageSalvage> {
    done();
    (void)exec("ROLLBACK");
    return e;
  };
  // What the migrations seeded gives way to what the user had.
  for (const auto& t : tables)
    if (t.copied && !only)
      if (auto st = exec("DELETE FROM " + quoted(t.name)); !st.ok()) return failed(st.error());

  // Runs on across trees, so many small trees still lead to a look at the quit every 512 rows.
  std::int64_t copied_rows = 0;
  for (std::uint32_t root : damaged.table_roots()) {
    if (auto st = attempt.check_stop(); !st.ok()) return failed(st.error());
    if (not_ours.count(root)) continue;
    std::vector<pages::Row> sample;
    bool schema = false;
    std::size_t unreadable = 0;
    damaged.for_each_row(root, [&](pages::Row&& r) {
      // Five values led by one of these words is the form of SQLite's own schema table. Its rows
      // describe tables and must not be copied into one.
      if (sample.empty() && r.values.size() == 5 && r.values[0].type == pages::Value::Type::Text &&
          (r.values[0].bytes == "table" || r.values[0].bytes == "index" || r.values[0].bytes == "trigger"))
        schema = true;
      sample.push_back(std::move(r));
      return sample.size() < kSampleRows;
    }, &unreadable);
    if (schema) continue;
    // An empty tree counts as an empty table only if a schema entry names it and no cell was
    // unreadable; otherwise rows may have been lost.
    if (sample.empty()) {
      // The root a schema row names, with no row and nothing unreadable under it: an empty table.
      if (unreadable == 0 && by_root.count(root)) out.found_empty.insert(by_root[root]->name);
      continue;
    }
    // A schema entry outranks the sample, which is consulted only for roots that no entry names.
    const Table* table = by_root.count(root) ? by_root[root] : best_fit(sample, tables);
    if (!table) {
      ++out.trees_unmatched;
      log::warn(repair::kRepairTarget, "rows on the damaged file's pages fit none of the tables", {{"page", static_cast<std::int64_t>(root)}, {"rows_seen", static_cast<std::int64_t>(sample.size())}});
      continue;
    }
    // Asked after the match, so that pieces of the search indexes are recognised and not reported
    // as unmatched trees.
    if (!table->copied || (only && !only->count(table->name))) continue;
    Status st;
    // The second walk starts again at the first row, so the sampled rows are copied too.
    damaged.for_each_row(root, [&](pages::Row&& r) {
      if (++copied_rows % kRowsBetweenLooks == 0 && attempt.stopped()) {
        st = attempt.check_stop();
        return false;
      }
      // For a record of five values in a table of seven columns n is 5: the insert names the first
      // five, and the other two take their defaults.
      const std::size_t n = std::min(r.values.size(), table->columns.size());
      if (n == 0) return true;
      sqlite3_stmt*& insert = inserts[{table->name, n}];
      if (!insert) {
        std::string cols, params;
        for (std::size_t i = 0; i < n; ++i) {
          cols += (i ? ", " : "") + quoted(table->columns[i].name);
          params += fmt::format("{}?{}", i ? ", " : "", i + 1);
        }
        // OR IGNORE lets the row already present win when a unique key repeats, which in adding
        // mode protects what the table already holds.
        std::string sql = fmt::format("INSERT OR IGNORE INTO {} ({}) VALUES ({})", quoted(table->name), cols, params);
        if (int rc = sqlite3_prepare_v2(fresh, sql.c_str(), -1, &insert, nullptr); rc != SQLITE_OK) {
          st = attempt.sqlite_failed(fresh, rc, "a row read off the pages could not be written");
          return false;
        }
      }
      for (std::size_t i = 0; i < n; ++i) {
        // The record has NULL here, so the key is restored from the rowid. Binding the NULL would
        // make SQLite give out a new number and break references to the row.
        if (table->columns[i].rowid_alias && r.values[i].type == pages::Value::Type::Null) {
          sqlite3_bind_int64(insert, static_cast<int>(i + 1), r.rowid);
          continue;
        }
        if (auto bound = bind(insert, static_cast<int>(i + 1), r.values[i], encoding); !bound.ok()) {
          st = bound;
          return false;
        }
      }
      int rc = sqlite3_step(insert);
      sqlite3_reset(insert);
      sqlite3_clear_bindings(insert);
      // A row the table's checks refuse is left out; a full disk or a failing one ends the copy.
      int primary = rc & 0xff;
      if (rc != SQLITE_DONE && primary != SQLITE_CONSTRAINT && primary != SQLITE_MISMATCH) {
        st = attempt.sqlite_failed(fresh, rc, "a row read off the pages could not be written");
        return false;
      }
      // Counts rows read, including those that were ignored or refused, so it can exceed what the
      // table holds afterwards.
      ++out.rows_found[table->name];
      return true;
    }, &out.cells_unreadable);
    // The callback can only end the walk by returning false; its error is carried out in st.
    if (!st.ok()) return failed(st.error());
  }
  // Asked once more before the commit, so a quit since the last look does not let a partial copy
  // be kept.
  if (auto st = attempt.check_stop(); !st.ok()) return failed(st.error());
  done();
  QTRY(exec("COMMIT"));
  return out;
}

}  // namespace

// Replaces the content of the copied tables, seeded rows included, with what the pages yield.
Result<PageSalvage> copy_rows_from_pages(const pages::PageFile& damaged, sqlite3* fresh, repair::Attempt& attempt) {
  return copy_rows(damaged, fresh, nullptr, attempt);
}

// Supplements the named tables and keeps the rows they have. Other trees are still sampled, so
// unmatched ones are counted here as well.
Result<PageSalvage> add_rows_from_pages(const pages::PageFile& damaged, sqlite3* fresh, const std::set<std::string>& tables,
                                        repair::Attempt& attempt) {
  return copy_rows(damaged, fresh, &tables, attempt);
}

}  // namespace quillo
