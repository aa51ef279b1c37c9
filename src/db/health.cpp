#include "db/health.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include <fmt/format.h>
#include <sqlite3.h>

#include "db/migrations.hpp"
#include "log/log.hpp"
#include "model/ids.hpp"
#include "model/utf8.hpp"
#include "runtime/process.hpp"

namespace quillo {

namespace fs = std::filesystem;

namespace {

constexpr const char* kHealthTarget = "quillo_lib::db::health";
constexpr std::size_t kMostFindings = 20;
constexpr std::chrono::minutes kRecoverTimeout{10};

bool damage_code(int rc) {
  int primary = rc & 0xff;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

std::string quote_identifier(const std::string& name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// A connection of our own to the new file, outside the pool: it is not in place yet.
class RawFile {
public:
  explicit RawFile(const fs::path& path) {
    if (sqlite3_open_v2(path.c_str(), &h_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
      error_ = h_ ? sqlite3_errmsg(h_) : "out of memory";
      sqlite3_close_v2(h_);
      h_ = nullptr;
    }
  }
  ~RawFile() {
    if (h_) sqlite3_close_v2(h_);
  }
  RawFile(const RawFile&) = delete;
  RawFile& operator=(const RawFile&) = delete;
  sqlite3* handle() const { return h_; }
  const std::string& error() const { return error_; }

  Status exec(const std::string& sql) {
    char* msg = nullptr;
    if (sqlite3_exec(h_, sql.c_str(), nullptr, nullptr, &msg) == SQLITE_OK) return {};
    std::string text = msg ? msg : sqlite3_errmsg(h_);
    sqlite3_free(msg);
    return AppError::db(text);
  }

  Result<std::vector<std::string>> texts(const std::string& sql) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(h_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) return AppError::db(sqlite3_errmsg(h_));
    std::vector<std::string> out;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
      const auto* text = sqlite3_column_text(st, 0);
      out.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
    }
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE) return AppError::db(sqlite3_errmsg(h_));
    return out;
  }

  Result<std::int64_t> scalar(const std::string& sql) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(h_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) return AppError::db(sqlite3_errmsg(h_));
    std::int64_t v = 0;
    int rc = sqlite3_step(st);
    if (rc == SQLITE_ROW) v = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    if (rc != SQLITE_ROW) return AppError::db(sqlite3_errmsg(h_));
    return v;
  }

private:
  sqlite3* h_ = nullptr;
  std::string error_;
};

constexpr const char* kSearchIndexes[] = {"notes_fts", "tasks_fts"};

bool is_search_index(const std::string& table) {
  for (const std::string base : kSearchIndexes)
    if (table == base || table.starts_with(base + "_")) return true;
  return false;
}

std::string quote_literal(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') out += '\'';
    out += c;
  }
  return out + "'";
}

void text_valid(sqlite3_context* ctx, int, sqlite3_value** argv) {
  bool ok = sqlite3_value_type(argv[0]) != SQLITE_TEXT ||
            utf8::valid(std::string_view(reinterpret_cast<const char*>(sqlite3_value_text(argv[0])),
                                         static_cast<std::size_t>(sqlite3_value_bytes(argv[0]))));
  sqlite3_result_int(ctx, ok ? 1 : 0);
}

void text_mended(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) != SQLITE_TEXT) return sqlite3_result_value(ctx, argv[0]);
  std::string mended = utf8::sanitize(std::string_view(reinterpret_cast<const char*>(sqlite3_value_text(argv[0])),
                                                       static_cast<std::size_t>(sqlite3_value_bytes(argv[0]))));
  sqlite3_result_text64(ctx, mended.data(), mended.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

// A damaged page can leave text that is not well-formed UTF-8; the rebuilt file holds it as it
// reads (U+FFFD for each bad byte), so every later read, search and export sees one text. The
// search indexes' triggers go first: the indexes are made again from the mended rows after.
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
    sql += "UPDATE " + quote_identifier(table) + " SET " + set + " WHERE " + where + ";\n";
  }
  sql += "COMMIT;";
  if (auto st = f.exec(sql); !st.ok()) {
    (void)f.exec("ROLLBACK");
    return st;
  }
  if (int mended = sqlite3_total_changes(f.handle()); mended > 0)
    log::warn(kHealthTarget, "text that was not valid UTF-8 was mended in the rebuilt file", {{"rows", mended}});
  return {};
}

// The search indexes are derived data: whatever of them came back is thrown away and they are
// filled again from the recovered rows, so search finds exactly what is there.
void rebuild_search_indexes(RawFile& f) {
  auto tables = f.texts("SELECT name FROM sqlite_schema WHERE type = 'table'");
  if (!tables) return;
  auto has = [&](const std::string& name) { return std::find(tables->begin(), tables->end(), name) != tables->end(); };
  if (!has("notes") || !has("tasks")) return;
  for (const std::string base : kSearchIndexes) {
    // Pieces of an index whose own entry was lost stand as plain tables and would block a new one.
    if (has(base)) continue;
    for (const auto& name : *tables)
      if (name.starts_with(base + "_")) (void)f.exec("DROP TABLE IF EXISTS " + quote_identifier(name));
  }
  if (auto st = f.exec(std::string("BEGIN;\n") + search_index_rebuild_sql() + "COMMIT;"); !st.ok()) {
    (void)f.exec("ROLLBACK");
    log::warn(kHealthTarget, "the search indexes were not made again", {{"error", st.error().to_string()}});
  }
}

Result<std::vector<std::pair<std::string, std::int64_t>>> count_rows(RawFile& f) {
  auto names = QTRY(f.texts(
      "SELECT name FROM pragma_table_list WHERE schema = 'main' AND type = 'table' AND name NOT LIKE 'sqlite_%' "
      "AND name <> 'schema_migrations' ORDER BY name"));
  std::vector<std::pair<std::string, std::int64_t>> out;
  for (const auto& name : names) out.emplace_back(name, QTRY(f.scalar("SELECT COUNT(*) FROM " + quote_identifier(name))));
  return out;
}

void remove_with_journals(const fs::path& file) {
  std::error_code ec;
  fs::remove(file, ec);
  for (const char* suffix : kJournalSuffixes) fs::remove(file.string() + suffix, ec);
}

// The file and its journals moved together (journals first: a main file moved alone could be
// paired with a stale journal).
Status move_with_journals(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  for (const char* suffix : kJournalSuffixes) {
    fs::path journal = from.string() + suffix;
    if (fs::exists(journal, ec) && std::rename(journal.c_str(), (to.string() + suffix).c_str()) != 0)
      return AppError::io(fmt::format("could not move {}: {}", journal.string(), std::strerror(errno)));
  }
  if (std::rename(from.c_str(), to.c_str()) != 0)
    return AppError::io(fmt::format("could not move {}: {}", from.string(), std::strerror(errno)));
  return {};
}

// What `sqlite3` can read of the damaged file, as SQL. Its .recover first; where the program's
// library lacks the page reader that needs (Debian 12's does), its .dump, which on a read error
// goes back over the table from the far end, so rows on both sides of the damage are kept; the
// ROLLBACK it ends with after an error becomes a COMMIT of what it did read. Neither reads the
// user's ~/.sqliterc.
Result<std::string> salvage(const std::string& program, const fs::path& damaged) {
  auto run = [&](const char* command) {
    runtime::ProcessRequest read;
    read.program = program;
    read.args = {"-batch", "-init", "/dev/null", damaged.string(), command};
    read.timeout = kRecoverTimeout;
    return runtime::run_process(read);
  };
  auto sql = run(".recover");
  if (sql.failure == runtime::ProcessResult::Failure::None && sql.status == 0 && !sql.out.empty())
    return std::move(sql.out);
  log::info(kHealthTarget, "recovery by pages is not available; reading the tables instead",
            {{"status", sql.status}, {"stderr", sql.err}});
  sql = run(".dump");
  if (sql.failure != runtime::ProcessResult::Failure::None)
    return AppError::io(fmt::format("{} did not run: {}", program, sql.error));
  if (sql.out.empty())
    return AppError::io(fmt::format("{} read nothing (exit status {}): {}", program, sql.status, sql.err));
  if (!sql.err.empty()) log::warn(kHealthTarget, "the damaged file was read with complaints", {{"stderr", sql.err}});
  constexpr std::string_view kGaveUp = "ROLLBACK; -- due to errors\n";
  if (std::string_view(sql.out).ends_with(kGaveUp)) {
    sql.out.resize(sql.out.size() - kGaveUp.size());
    sql.out += "COMMIT;\n";
  }
  return std::move(sql.out);
}

// The salvaged SQL run by a second `sqlite3` into `fresh`.
Status rebuild(const std::string& program, const fs::path& damaged, const fs::path& fresh) {
  std::string sql = QTRY(salvage(program, damaged));
  runtime::ProcessRequest write;
  write.program = program;
  write.args = {"-batch", "-init", "/dev/null", fresh.string()};
  write.input = std::move(sql);
  write.timeout = kRecoverTimeout;
  auto wrote = runtime::run_process(write);
  if (wrote.failure != runtime::ProcessResult::Failure::None)
    return AppError::io(fmt::format("{} did not write the recovered file: {}", program, wrote.error));
  if (wrote.status != 0)
    log::warn(kHealthTarget, "some recovered statements failed", {{"status", wrote.status}, {"stderr", wrote.err}});
  std::error_code ec;
  if (!fs::is_regular_file(fresh, ec)) return AppError::io(fmt::format("{} made no recovered file", program));
  return {};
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

Result<RecoveryReport> recover_database(const Db& db, std::chrono::system_clock::time_point now,
                                        const std::string& sqlite3_program) {
  std::string program = sqlite3_program;
  if (program.empty()) {
    const char* path = std::getenv("PATH");
    auto found = runtime::find_on_path("sqlite3", path ? std::optional<std::string>(path) : std::nullopt);
    if (!found) return AppError::io("the program sqlite3 is missing (it comes in the package \"sqlite3\")");
    program = *found;
  }
  RecoveryReport report;
  report.file = db.path();
  std::error_code ec;
  std::string base = report.file.string() + ".damaged-" + format_file_stamp(now);
  std::string aside = base;
  for (int n = 2; fs::exists(aside, ec) || fs::exists(aside + "-wal", ec); ++n) aside = base + "-" + std::to_string(n);
  report.kept_as = aside;
  fs::path fresh = report.file.string() + ".recovering";

  QTRY(db.replace_file([&]() -> Status {
    QTRY(move_with_journals(report.file, report.kept_as));
    remove_with_journals(fresh);
    auto built = [&]() -> Status {
      QTRY(rebuild(program, report.kept_as, fresh));
      RawFile f(fresh);
      if (!f.handle()) return AppError::db(fmt::format("the recovered file cannot be opened: {}", f.error()));
      if (auto mended = make_text_valid(f); !mended.ok())
        log::warn(kHealthTarget, "text that is not valid UTF-8 was not mended", {{"error", mended.error().to_string()}});
      rebuild_search_indexes(f);
      report.tables = QTRY(count_rows(f));
      return {};
    }();
    if (!built.ok()) {
      remove_with_journals(fresh);
      if (auto back = move_with_journals(report.kept_as, report.file); !back.ok())
        log::error(kHealthTarget, "the damaged file could not be put back", {{"error", back.error().to_string()}});
      return built;
    }
    if (std::rename(fresh.c_str(), report.file.c_str()) != 0)
      return AppError::io(fmt::format("could not put the recovered file in place: {}", std::strerror(errno)));
    return {};
  }));
  return report;
}

std::string recovery_message(const RecoveryReport& report) {
  std::string text = fmt::format(
      "Quillo found damage in its data file and rebuilt it from what could still be read.\n\n"
      "Data file: {}\nThe damaged file is kept as: {}\n",
      report.file.string(), report.kept_as.string());
  std::string came_back, empty;
  for (const auto& [name, rows] : report.tables) {
    if (rows > 0) came_back += fmt::format("\n{}: {} row{}", name, rows, rows == 1 ? "" : "s");
    else empty += (empty.empty() ? "" : ", ") + name;
  }
  text += came_back.empty() ? "\nNo rows came back." : "\nRows that came back:" + came_back;
  if (!empty.empty()) text += "\n\nTables that came back empty: " + empty + ".";
  text += "\n\nLook over your recent tasks and notes. Anything missing may still be in a backup copy of the data file.";
  return text;
}

std::string failed_recovery_message(const fs::path& file, const AppError& error) {
  return fmt::format(
      "Quillo found damage in its data file {} but could not rebuild it: {}.\n\n"
      "Quillo goes on with the damaged file, and whatever cannot be read from it is missing. Quit Quillo and keep a "
      "copy of the file before more is written to it.",
      file.string(), error.to_string());
}

}  // namespace quillo
