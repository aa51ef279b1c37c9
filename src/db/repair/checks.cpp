/*
 * Makes a rebuilt database file fit for use and compares it with what the migrations produce. Text
 * is mended and search indexes are filled again through an open connection, while the schema step
 * runs the migrations, adds lost indexes and triggers, and then demands an exact match with a
 * reference file. The steps lean on each other: mending drops the triggers, and the schema step is
 * what puts them back. Trouble with a search index is only logged here, whereas the functions that
 * return a Status hand their failure up.
 */
#include "db/repair/checks.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "db/migrations.hpp"
#include "db/pool.hpp"
#include "db/repair/counts.hpp"
#include "log/log.hpp"
#include "model/utf8.hpp"

namespace quillo::repair {

namespace fs = std::filesystem;

namespace {

// NULL, numbers and blobs count as valid, so a row is picked for mending only because of a text
// value.
void text_valid(sqlite3_context* ctx, int, sqlite3_value** argv) {
  bool ok = sqlite3_value_type(argv[0]) != SQLITE_TEXT ||
            utf8::valid(std::string_view(reinterpret_cast<const char*>(sqlite3_value_text(argv[0])),
                                         static_cast<std::size_t>(sqlite3_value_bytes(argv[0]))));
  sqlite3_result_int(ctx, ok ? 1 : 0);
}

// Anything but text is handed back unchanged, because the UPDATE in make_text_valid assigns every
// column of a picked row. The result is copied by SQLite (SQLITE_TRANSIENT), since the local
// string is gone on return.
void text_mended(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) != SQLITE_TEXT) return sqlite3_result_value(ctx, argv[0]);
  std::string mended = utf8::sanitize(std::string_view(reinterpret_cast<const char*>(sqlite3_value_text(argv[0])),
                                                       static_cast<std::size_t>(sqlite3_value_bytes(argv[0]))));
  sqlite3_result_text64(ctx, mended.data(), mended.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

// Equality takes in the SQL text, so an object of the same name with another definition counts as
// different.
struct SchemaObject {
  std::string type, name, sql;
  bool operator==(const SchemaObject&) const = default;
};

// Entries without SQL, such as the indexes SQLite makes itself for UNIQUE, are left out: they
// follow from their table's definition.
Result<std::vector<SchemaObject>> schema_of(RawFile& f) {
  sqlite3_stmt* st = nullptr;
  const char* sql = "SELECT type, name, sql FROM sqlite_schema WHERE sql IS NOT NULL ORDER BY type, name";
  if (sqlite3_prepare_v2(f.handle(), sql, -1, &st, nullptr) != SQLITE_OK) return AppError::db(sqlite3_errmsg(f.handle()));
  std::vector<SchemaObject> out;
  while (sqlite3_step(st) == SQLITE_ROW) {
    auto text = [&](int i) {
      const auto* t = sqlite3_column_text(st, i);
      return std::string(t ? reinterpret_cast<const char*>(t) : "");
    };
    out.push_back({text(0), text(1), text(2)});
  }
  // The loop ends alike on the last row and on an error; finalize returns the error of the last
  // step, so a list cut short is not taken for a whole schema.
  int rc = sqlite3_finalize(st);
  if (rc != SQLITE_OK) return AppError::db(sqlite3_errmsg(f.handle()));
  return out;
}

}  // namespace

Status migrate_file(const fs::path& file) {
  auto db = Db::open(file);
  if (!db) return AppError::io(fmt::format("it could not be opened: {}", db.error().to_string()));
  if (auto st = run_migrations(*db); !st.ok()) {
    (void)db->close();
    return AppError::io(fmt::format("the migrations did not run on it: {}", st.error().to_string()));
  }
  if (auto st = db->close(); !st.ok()) return AppError::io(fmt::format("it could not be closed: {}", st.error().to_string()));
  return {};
}

Status drop_triggers(RawFile& f) {
  // The names are gathered before the first drop, so the schema is not changed while a query is
  // reading it.
  auto triggers = QTRY(f.texts("SELECT name FROM sqlite_schema WHERE type = 'trigger'"));
  for (const auto& trigger : triggers) QTRY(f.exec("DROP TRIGGER IF EXISTS " + quote_identifier(trigger)));
  return {};
}

void forget_broken_search_indexes(const fs::path& fresh, Attempt& attempt) {
  RawFile f(fresh, false, &attempt);
  if (!f.handle()) return;
  for (const std::string base : kSearchIndexes) {
    auto entry = f.scalar("SELECT COUNT(*) FROM sqlite_schema WHERE name = " + quote_literal(base));
    // Counting the rows serves as the probe: an index that is absent or can be counted is left
    // alone.
    if (!entry || *entry == 0 || f.exec("SELECT COUNT(*) FROM " + quote_identifier(base)).ok()) continue;
    // A quit interrupts the probe and makes it fail too; without this look a sound index would be
    // taken for broken and lose its entry.
    if (attempt.stopped()) return;
    log::warn(kRepairTarget, "a search index came back broken; it is made anew", {{"index", base}});
    // Only the entry of the index itself goes. Its piece tables stay behind as plain tables until
    // rebuild_search_indexes drops them.
    auto st = f.exec("PRAGMA writable_schema = ON; DELETE FROM sqlite_schema WHERE name = " + quote_literal(base) +
                     "; PRAGMA writable_schema = OFF;");
    if (!st.ok()) log::warn(kRepairTarget, "a broken search index could not be taken out", {{"error", st.error().to_string()}});
  }
}

Status make_text_valid(RawFile& f) {
  for (const char* name : {"quillo_text_valid", "quillo_text_mended"}) {
    auto fn = std::string_view(name) == "quillo_text_valid" ? text_valid : text_mended;
    if (sqlite3_create_function_v2(f.handle(), name, 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, fn, nullptr,
                                   nullptr, nullptr) != SQLITE_OK)
      return AppError::db(sqlite3_errmsg(f.handle()));
  }
  auto tables = QTRY(f.texts(
      "SELECT name FROM sqlite_schema WHERE type = 'table' AND name NOT LIKE 'sqlite_%' AND sql NOT LIKE 'CREATE VIRTUAL%'"));
  auto triggers = QTRY(f.texts("SELECT name FROM sqlite_schema WHERE type = 'trigger'"));
  // One transaction covers the dropped triggers and the mended rows, so a failure halfway leaves
  // the file as it was before.
  std::string sql = "BEGIN;\n";
  for (const auto& trigger : triggers) sql += "DROP TRIGGER IF EXISTS " + quote_identifier(trigger) + ";\n";
  for (const auto& table : tables) {
    if (is_search_index(table)) continue;
    auto columns = QTRY(f.texts("SELECT name FROM pragma_table_info(" + quote_literal(table) + ")"));
    if (columns.empty()) continue;
    std::string set, where;
    for (const auto& column : columns) {
      std::string c = quote_identifier(column);
      set += (set.empty() ? "" : ", ") + c + " = quillo_text_mended(" + c + ")";
      where += (where.empty() ? "" : " OR ") + std::string("NOT quillo_text_valid(") + c + ")";
    }
    // For a table t with columns a and b this reads UPDATE "t" SET both through quillo_text_mended
    // WHERE NOT quillo_text_valid("a") OR NOT quillo_text_valid("b"). Rows whose text is valid are
    // not written.
    sql += "UPDATE " + quote_identifier(table) + " SET " + set + " WHERE " + where + ";\n";
  }
  sql += "COMMIT;";
  if (auto st = f.exec(sql); !st.ok()) {
    (void)f.exec("ROLLBACK");
    return st;
  }
  if (int mended = sqlite3_total_changes(f.handle()); mended > 0)
    log::warn(kRepairTarget, "text that was not valid UTF-8 was mended in the rebuilt file", {{"rows", mended}});
  return {};
}

void rebuild_search_indexes(RawFile& f) {
  auto tables = f.texts("SELECT name FROM sqlite_schema WHERE type = 'table'");
  if (!tables) return;
  auto has = [&](const std::string& name) { return std::find(tables->begin(), tables->end(), name) != tables->end(); };
  // The indexes are derived from these two tables, so without both there is nothing to fill them
  // from.
  if (!has("notes") || !has("tasks")) return;
  for (const std::string base : kSearchIndexes) {
    // Pieces of an index whose own entry was lost stand as plain tables and would block a new one.
    if (has(base)) continue;
    // With notes_fts missing, a left-over such as notes_fts_data matches the prefix and is
    // dropped.
    for (const auto& name : *tables)
      if (name.starts_with(base + "_")) (void)f.exec("DROP TABLE IF EXISTS " + quote_identifier(name));
  }
  if (auto st = f.exec(std::string("BEGIN;\n") + search_index_rebuild_sql() + "COMMIT;"); !st.ok()) {
    (void)f.exec("ROLLBACK");
    // A failure does not end the rebuild here, since the indexes hold nothing that the rows do
    // not.
    log::warn(kRepairTarget, "the search indexes were not made again", {{"error", st.error().to_string()}});
  }
}

// Needs `reference` to be a file the migrations have already made. Migrating comes first, so that
// an older but sound schema is brought forward before it is compared.
Status bring_to_current_schema(const fs::path& fresh, const fs::path& reference, Attempt& attempt) {
  if (auto st = migrate_file(fresh); !st.ok())
    return AppError::io(fmt::format("the rebuilt file is not at the current schema: {}", st.error().detail()));
  QTRY(attempt.check_stop());
  std::vector<SchemaObject> want;
  {
    RawFile ref(reference, true);
    if (!ref.handle()) return AppError::io(fmt::format("the schema to compare with could not be read: {}", ref.error()));
    want = QTRY(schema_of(ref));
  }
  RawFile f(fresh, false, &attempt);
  if (!f.handle()) return AppError::io(fmt::format("the rebuilt file cannot be opened: {}", f.error()));
  auto have = QTRY(schema_of(f));
  for (const auto& object : want) {
    // A missing table is not made here: an empty one would hide the loss, so the comparison below
    // fails on it instead.
    if (object.type != "index" && object.type != "trigger") continue;
    // An index with the right name but other SQL also counts as lacking; making it then fails on
    // the taken name, and with it the step.
    if (std::find(have.begin(), have.end(), object) != have.end()) continue;
    log::warn(kRepairTarget, "an index or trigger the rebuild lacked is made again", {{"name", object.name}});
    if (auto st = f.exec(object.sql); !st.ok())
      return AppError::io(fmt::format("the rebuilt file lacks {} and it could not be made: {}", object.name, st.error().detail()));
  }
  // Read anew to take in what was just made. The two loops then compare in both directions, for
  // objects missing or different and for objects too many.
  have = QTRY(schema_of(f));
  for (const auto& object : want)
    if (std::find(have.begin(), have.end(), object) == have.end())
      return AppError::io(fmt::format("the rebuilt file does not hold the current schema: {} {} is missing or differs", object.type, object.name));
  for (const auto& object : have)
    if (std::find(want.begin(), want.end(), object) == want.end())
      return AppError::io(fmt::format("the rebuilt file does not hold the current schema: it has {} {} besides", object.type, object.name));
  return {};
}

Status check_integrity(RawFile& f) {
  auto lines = f.texts("PRAGMA integrity_check");
  if (!lines) return AppError::io(fmt::format("the rebuilt file could not be checked: {}", lines.error().detail()));
  // SQLite answers with the single row "ok" or with one row per problem, of which only the first
  // goes into the error.
  if (lines->size() == 1 && lines->front() == "ok") return {};
  return AppError::io(fmt::format("the rebuilt file did not pass its integrity check: {}", lines->empty() ? "" : lines->front()));
}

}  // namespace quillo::repair
