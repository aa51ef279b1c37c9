#include "db/health.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <atomic>
#include <condition_variable>
#include <optional>
#include <set>
#include <thread>

#include <fmt/format.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "db/migrations.hpp"
#include "db/page_salvage.hpp"
#include "db/pages.hpp"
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
// Room beyond the estimate: the new file's journals, the search indexes made again.
constexpr std::uint64_t kRoomMargin = 8u << 20;

// Each quit counts one up; a rebuild begun before it is stopped.
std::atomic<std::uint64_t> g_quits{0};

std::mutex g_room_mu;
FreeRoomReader g_room_reader;

std::optional<std::uint64_t> free_room_in(const fs::path& folder) {
  {
    std::lock_guard lock(g_room_mu);
    if (g_room_reader) return g_room_reader(folder);
  }
  struct statvfs st {};
  if (::statvfs(folder.c_str(), &st) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(st.f_bavail) * st.f_frsize;
}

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

// A connection of our own, outside the pool: to the new file, which is not in place yet, or to
// the damaged one, to count what it still holds.
class RawFile {
public:
  explicit RawFile(const fs::path& path, bool read_only = false) {
    if (sqlite3_open_v2(path.c_str(), &h_, read_only ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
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

// A search index that came back without the pieces it is kept in (their rows were on lost pages)
// cannot be opened, so not dropped either: its entry is taken out of the schema, and the pieces
// left are plain tables the rebuild below drops. The schema is read again on the next open.
void forget_broken_search_indexes(const fs::path& fresh) {
  RawFile f(fresh);
  if (!f.handle()) return;
  for (const std::string base : kSearchIndexes) {
    auto entry = f.scalar("SELECT COUNT(*) FROM sqlite_schema WHERE name = " + quote_literal(base));
    if (!entry || *entry == 0 || f.exec("SELECT COUNT(*) FROM " + quote_identifier(base)).ok()) continue;
    log::warn(kHealthTarget, "a search index came back broken; it is made anew", {{"index", base}});
    auto st = f.exec("PRAGMA writable_schema = ON; DELETE FROM sqlite_schema WHERE name = " + quote_literal(base) +
                     "; PRAGMA writable_schema = OFF;");
    if (!st.ok()) log::warn(kHealthTarget, "a broken search index could not be taken out", {{"error", st.error().to_string()}});
  }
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

// The tables a report counts: every plain table but the bookkeeping of the migrations and the
// pieces of the search indexes, which are made again from the rows.
Result<std::vector<std::string>> counted_tables(RawFile& f) {
  auto names = QTRY(f.texts(
      "SELECT name FROM sqlite_schema WHERE type = 'table' AND name NOT LIKE 'sqlite_%' "
      "AND name <> 'schema_migrations' AND sql NOT LIKE 'CREATE VIRTUAL%' ORDER BY name"));
  std::erase_if(names, is_search_index);
  return names;
}

// What the damaged file still says of a table's rows: its count, read along the table or, where
// the table's own pages are hurt, along one of its indexes; none when neither can be read.
std::optional<std::int64_t> count_what_is_left(RawFile& f, const std::string& table) {
  if (auto n = f.scalar("SELECT COUNT(*) FROM " + quote_identifier(table))) return *n;
  auto indexes = f.texts("SELECT name FROM pragma_index_list(" + quote_literal(table) + ")");
  if (!indexes) return std::nullopt;
  for (const auto& index : *indexes)
    if (auto n = f.scalar("SELECT COUNT(*) FROM " + quote_identifier(table) + " INDEXED BY " + quote_identifier(index)))
      return *n;
  return std::nullopt;
}

// What our own reader counts along a table's b-tree, where every cell of it reads.
std::optional<std::int64_t> count_by_pages(const pages::PageFile& pages, RawFile& f, const std::string& table) {
  auto root = f.scalar("SELECT rootpage FROM sqlite_schema WHERE type = 'table' AND name = " + quote_literal(table));
  if (!root || *root < 1) return std::nullopt;
  std::int64_t rows = 0;
  std::size_t skipped = 0;
  pages.for_each_row(static_cast<std::uint32_t>(*root), [&](pages::Row&&) {
    ++rows;
    return true;
  }, &skipped);
  if (skipped) return std::nullopt;
  return rows;
}

Status drop_triggers(RawFile& f) {
  auto triggers = QTRY(f.texts("SELECT name FROM sqlite_schema WHERE type = 'trigger'"));
  for (const auto& trigger : triggers) QTRY(f.exec("DROP TRIGGER IF EXISTS " + quote_identifier(trigger)));
  return {};
}

// Rows the library could not reach (the interior page above them lost) may still be on their
// leaves: our reader adds them to the tables that came back short, or whose count was unknown.
void add_what_the_library_missed(const fs::path& damaged, RawFile& f, const std::vector<TableRows>& tables) {
  std::set<std::string> short_ones;
  for (const auto& t : tables)
    if (!t.before || t.after < *t.before) short_ones.insert(t.table);
  if (short_ones.empty()) return;
  auto pages = pages::PageFile::open(damaged);
  if (!pages) return;
  auto added = add_rows_from_pages(*pages, f.handle(), short_ones);
  if (!added) {
    log::warn(kHealthTarget, "rows on the damaged file's pages were not added", {{"error", added.error().to_string()}});
    return;
  }
  for (const auto& [table, rows] : added->rows_found)
    log::info(kHealthTarget, "rows read off the damaged file's pages were added where they were missing",
              {{"table", table}, {"rows_seen", rows}});
}

// Counts of the damaged file, taken before the rebuild reads it; empty when its schema cannot be read.
std::vector<TableRows> count_before(const fs::path& damaged) {
  std::vector<TableRows> out;
  // Read only: closing it must not fold a log into the damaged file.
  RawFile f(damaged, true);
  if (!f.handle()) return out;
  // A file shorter than its header says (cut off) is refused whole unless the schema may be
  // read as it is; then the tables on the pages that are left still count.
  (void)f.exec("PRAGMA writable_schema = ON");
  auto tables = counted_tables(f);
  if (!tables) return out;
  std::optional<pages::PageFile> pages;
  for (const auto& table : *tables) {
    auto before = count_what_is_left(f, table);
    // Where the library cannot count along the table, our reader may: its pages may all read.
    if (!before) {
      if (!pages)
        if (auto opened = pages::PageFile::open(damaged)) pages.emplace(std::move(opened).value());
      if (pages) before = count_by_pages(*pages, f, table);
    }
    out.push_back({table, before, 0});
  }
  return out;
}

// The rebuilt file's counts, joined to those of before by table.
Status count_after(RawFile& f, std::vector<TableRows>& tables) {
  for (const auto& table : QTRY(counted_tables(f))) {
    auto rows = QTRY(f.scalar("SELECT COUNT(*) FROM " + quote_identifier(table)));
    auto it = std::find_if(tables.begin(), tables.end(), [&](const TableRows& t) { return t.table == table; });
    if (it == tables.end()) tables.push_back({table, std::nullopt, rows});
    else it->after = rows;
  }
  std::sort(tables.begin(), tables.end(), [](const TableRows& a, const TableRows& b) { return a.table < b.table; });
  return {};
}

void remove_with_journals(const fs::path& file) {
  std::error_code ec;
  fs::remove(file, ec);
  for (const char* suffix : kJournalSuffixes) fs::remove(file.string() + suffix, ec);
}

Status sync_path(const fs::path& path, bool folder) {
  int fd = ::open(path.c_str(), (folder ? O_RDONLY | O_DIRECTORY : O_RDWR) | O_CLOEXEC);
  if (fd < 0) return AppError::io(fmt::format("could not open {} to sync it: {}", path.string(), std::strerror(errno)));
  int rc = ::fsync(fd);
  int err = errno;
  ::close(fd);
  if (rc != 0) return AppError::io(fmt::format("could not sync {}: {}", path.string(), std::strerror(err)));
  return {};
}

Status rename_path(const fs::path& from, const fs::path& to) {
  if (std::rename(from.c_str(), to.c_str()) == 0) return {};
  return AppError::io(fmt::format("could not move {} to {}: {}", from.string(), to.string(), std::strerror(errno)));
}

std::string sqlite3_program_or_path(const std::string& given, Status& missing) {
  if (!given.empty()) return given;
  const char* path = std::getenv("PATH");
  auto found = runtime::find_on_path("sqlite3", path ? std::optional<std::string>(path) : std::nullopt);
  if (!found) missing = AppError::io("the program sqlite3 is missing (it comes in the package \"sqlite3\")");
  return found.value_or("");
}

// The ROLLBACK that .dump ends with after a read error becomes a COMMIT of what it did read.
Status commit_what_was_read(const fs::path& sql) {
  constexpr std::string_view kGaveUp = "ROLLBACK; -- due to errors\n";
  std::error_code ec;
  auto size = fs::file_size(sql, ec);
  if (ec || size < kGaveUp.size()) return {};
  std::FILE* f = std::fopen(sql.c_str(), "r+b");
  if (!f) return AppError::io(fmt::format("could not open {}: {}", sql.string(), std::strerror(errno)));
  std::string tail(kGaveUp.size(), '\0');
  bool gave_up = std::fseek(f, static_cast<long>(size - kGaveUp.size()), SEEK_SET) == 0 &&
                 std::fread(tail.data(), 1, tail.size(), f) == tail.size() && tail == kGaveUp;
  std::fclose(f);
  if (!gave_up) return {};
  fs::resize_file(sql, size - kGaveUp.size(), ec);
  std::FILE* out = ec ? nullptr : std::fopen(sql.c_str(), "ab");
  if (!out) return AppError::io(fmt::format("could not finish {}", sql.string()));
  std::fputs("COMMIT;\n", out);
  std::fclose(out);
  return {};
}

// What `sqlite3` can read of the damaged file, as SQL in `sql`. Its .recover first; where the
// program's library lacks the page reader that needs (Debian 12's does), its .dump, which on a
// read error goes back over the table from the far end, so rows on both sides of the damage are
// kept. Neither reads the user's ~/.sqliterc.
Status salvage(const std::string& program, const fs::path& damaged, const fs::path& sql, const std::function<bool()>& stop) {
  auto run = [&](const char* command) {
    runtime::ProcessRequest read;
    read.program = program;
    read.args = {"-batch", "-readonly", "-init", "/dev/null", damaged.string(), command};
    read.output_file = sql.string();
    read.timeout = kRecoverTimeout;
    read.stop = stop;
    read.end_with_parent = true;
    return runtime::run_process(read);
  };
  std::error_code ec;
  auto recovered = run(".recover");
  if (recovered.failure == runtime::ProcessResult::Failure::None && recovered.status == 0 && fs::file_size(sql, ec) > 0)
    return {};
  log::info(kHealthTarget, "recovery by pages is not available; reading the tables instead",
            {{"status", recovered.status}, {"stderr", recovered.err}});
  if (stop()) return AppError::io(kStoppedByQuit);
  auto dumped = run(".dump");
  if (stop()) return AppError::io(kStoppedByQuit);
  if (dumped.failure != runtime::ProcessResult::Failure::None)
    return AppError::io(fmt::format("{} did not run: {}", program, dumped.error));
  if (fs::file_size(sql, ec) == 0 || ec)
    return AppError::io(fmt::format("{} read nothing (exit status {}): {}", program, dumped.status, dumped.err));
  if (!dumped.err.empty()) log::warn(kHealthTarget, "the damaged file was read with complaints", {{"stderr", dumped.err}});
  return commit_what_was_read(sql);
}

// The salvaged SQL run by a second `sqlite3` into `fresh`; every statement of it must run (a
// full disk fails the last ones, and the file they leave is no rebuild).
Status write_salvage(const std::string& program, const fs::path& sql, const fs::path& fresh, const std::function<bool()>& stop) {
  runtime::ProcessRequest write;
  write.program = program;
  write.args = {"-batch", "-init", "/dev/null", fresh.string()};
  write.input_file = sql.string();
  write.timeout = kRecoverTimeout;
  write.stop = stop;
  write.end_with_parent = true;
  auto wrote = runtime::run_process(write);
  if (stop()) return AppError::io(kStoppedByQuit);
  if (wrote.failure != runtime::ProcessResult::Failure::None)
    return AppError::io(fmt::format("{} did not write the recovered file: {}", program, wrote.error));
  // A damaged row its table's checks refuse (a value read as NULL) is left out, and the counts
  // say so; any other failure (a full disk, a failing one, text cut off) fails the rebuild.
  std::size_t refused = 0;
  std::string failed;
  for (std::size_t at = 0; at < wrote.err.size();) {
    std::size_t end = wrote.err.find('\n', at);
    if (end == std::string::npos) end = wrote.err.size();
    std::string line = wrote.err.substr(at, end - at);
    at = end + 1;
    if (line.empty()) continue;
    if (line.find("constraint failed") != std::string::npos) ++refused;
    else if (failed.empty()) failed = line;
  }
  if (refused) log::warn(kHealthTarget, "damaged rows the tables' checks refuse were left out", {{"rows", static_cast<std::int64_t>(refused)}});
  if (!failed.empty() || (wrote.status != 0 && !refused)) {
    log::warn(kHealthTarget, "statements of the rebuild failed", {{"status", wrote.status}, {"stderr", wrote.err}});
    return AppError::io(fmt::format("statements of the rebuild failed ({})", failed.empty() ? "exit status " + std::to_string(wrote.status) : failed));
  }
  std::error_code ec;
  if (!fs::is_regular_file(fresh, ec)) return AppError::io(fmt::format("{} made no recovered file", program));
  return {};
}

// Reports how far the rebuild has come while it runs, from the sizes of the files it writes: the
// text read from the damaged file (about the size of the file, or more), then the new file.
class ProgressWatch {
public:
  ProgressWatch(const fs::path& file, const fs::path& sql, const fs::path& fresh, const RepairProgress& progress)
      : progress_(progress) {
    if (!progress_) return;
    std::error_code ec;
    double size = std::max<double>(1.0, static_cast<double>(fs::file_size(file, ec)));
    say(0.0);
    thread_ = std::jthread([this, sql, fresh, size](std::stop_token stop) {
      std::mutex mu;
      std::condition_variable_any cv;
      std::unique_lock lock(mu);
      for (;;) {
        cv.wait_for(lock, stop, std::chrono::milliseconds(250), [] { return false; });
        if (stop.stop_requested()) return;
        std::error_code e;
        if (auto wrote = fs::file_size(fresh, e); !e)
          say(0.5 + 0.4 * std::min(1.0, static_cast<double>(wrote) / size));
        else if (auto read = fs::file_size(sql, e); !e)
          say(0.5 * std::min(1.0, static_cast<double>(read) / (1.2 * size)));
      }
    });
  }
  ~ProgressWatch() { thread_ = {}; }
  // Never backwards: the estimates of the two steps need not meet.
  void say(double fraction) {
    if (!progress_) return;
    std::lock_guard lock(mu_);
    if (fraction < shown_) return;
    shown_ = fraction;
    progress_(fraction);
  }

private:
  const RepairProgress& progress_;
  std::mutex mu_;
  double shown_ = -1;
  std::jthread thread_;
};

// "db.sqlite.damaged-<time>", numbered on where that name is taken.
fs::path dated_aside_name(const fs::path& file, std::chrono::system_clock::time_point now) {
  std::error_code ec;
  std::string base = file.string() + ".damaged-" + format_file_stamp(now);
  std::string aside = base;
  for (int n = 2; fs::exists(aside, ec) || fs::exists(aside + "-wal", ec); ++n) aside = base + "-" + std::to_string(n);
  return aside;
}

// The damaged file gets its dated name beside "db.sqlite" as a second name of the same file,
// with its journals moved along; then one rename puts the rebuilt file in its place. At no moment
// is there no "db.sqlite".
Status put_in_place(const fs::path& file, const fs::path& rebuilt, const fs::path& kept_as) {
  std::error_code ec;
  if (fs::exists(file, ec) && !fs::exists(kept_as, ec)) {
    if (::link(file.c_str(), kept_as.c_str()) != 0) {
      // A file system without hard links: a copy, synced, does as well.
      if (!fs::copy_file(file, kept_as, ec))
        return AppError::io(fmt::format("could not keep the damaged file as {}: {}", kept_as.string(), ec.message()));
      QTRY(sync_path(kept_as, false));
    }
  }
  // A journal left beside the new file would be read as its own.
  for (const char* suffix : kJournalSuffixes) {
    fs::path journal = file.string() + suffix;
    if (fs::exists(journal, ec)) QTRY(rename_path(journal, kept_as.string() + suffix));
  }
  QTRY(rename_path(rebuilt, file));
  return sync_path(file.parent_path(), true);
}

bool same_file(const fs::path& a, const fs::path& b) {
  struct stat sa {}, sb {};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// "db.sqlite.damaged-<time>[-n]" files beside `file` (not their journals), newest name last.
std::vector<fs::path> kept_damaged_files(const fs::path& file) {
  std::vector<fs::path> out;
  std::string prefix = file.filename().string() + ".damaged-";
  std::error_code ec;
  for (fs::directory_iterator it(file.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (!name.starts_with(prefix)) continue;
    bool journal = false;
    for (const char* suffix : kJournalSuffixes) journal = journal || name.ends_with(suffix);
    if (!journal) out.push_back(it->path());
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::optional<std::chrono::system_clock::time_point> stamp_of(const fs::path& kept) {
  std::string name = kept.filename().string();
  auto at = name.find(".damaged-");
  if (at == std::string::npos) return std::nullopt;
  std::tm tm{};
  const char* end = ::strptime(name.c_str() + at + 9, "%Y%m%dT%H%M%SZ", &tm);
  if (!end) return std::nullopt;
  return std::chrono::system_clock::from_time_t(::timegm(&tm));
}

// Whether a file holds no task and no note (a new database made where the user's was missing).
bool holds_nothing_of_the_user(const fs::path& file) {
  std::error_code ec;
  if (!fs::exists(file, ec)) return true;
  if (fs::file_size(file, ec) == 0) return true;
  RawFile f(file, true);
  if (!f.handle()) return false;
  auto n = f.scalar("SELECT (SELECT COUNT(*) FROM tasks) + (SELECT COUNT(*) FROM notes)");
  return n && *n == 0;
}

// Whether the library reads the file's schema (a cut file's too, as count_before reads it).
bool schema_readable(const fs::path& file) {
  RawFile f(file, true);
  if (!f.handle()) return false;
  (void)f.exec("PRAGMA writable_schema = ON");
  auto n = f.scalar("SELECT COUNT(*) FROM sqlite_schema WHERE type = 'table'");
  return n && *n > 0;
}

// How the damaged file is read: by the library (through `sqlite3`), by the library through a
// copy whose header is written again from the pages, or off the pages by our own reader.
enum class Reading { Library, NewHeader, Pages };

Reading how_to_read(const fs::path& file) {
  if (schema_readable(file)) return Reading::Library;
  auto pages = pages::PageFile::open(file);
  if (!pages) return Reading::Library;
  if (!pages->stored_header()) return pages->inferred_header() ? Reading::NewHeader : Reading::Library;
  return Reading::Pages;
}

std::uint64_t size_with_log(const fs::path& file) {
  std::error_code ec;
  std::uint64_t size = fs::file_size(file, ec);
  if (ec) size = 0;
  if (auto wal = fs::file_size(file.string() + "-wal", ec); !ec) size += wal;
  return size;
}

std::uint64_t room_needed(const fs::path& file, Reading reading) {
  const std::uint64_t size = size_with_log(file);
  // The text read from it and the new file, or (off the pages) the new file alone; a copy for a
  // header written again.
  std::uint64_t need = (reading == Reading::Pages ? 1 : 2) * size + kRoomMargin;
  if (reading == Reading::NewHeader) need += size;
  return need;
}

Status check_room(const fs::path& file, std::uint64_t need) {
  const fs::path folder = file.parent_path();
  auto free = free_room_in(folder);
  if (!free || *free >= need) return {};
  log::error(kHealthTarget, "not enough free room for the rebuild; the damaged file stays in place",
             {{"folder", folder.string()}, {"needed", static_cast<std::int64_t>(need)}, {"free", static_cast<std::int64_t>(*free)}});
  return AppError::io(fmt::format("{}: it needs about {} free in {}, and {} are free. Free at least {} there", kShortOfRoom,
                                  megabytes(need), folder.string(), megabytes(*free), megabytes(need - *free)));
}

// A copy of the damaged file with its header written again from what its pages show.
Status copy_with_new_header(const fs::path& file, const fs::path& copy) {
  auto pages = QTRY(pages::PageFile::open(file));
  auto header = pages.inferred_header();
  if (!header) return AppError::io("no page size fits its pages");
  std::error_code ec;
  fs::copy_file(file, copy, fs::copy_options::overwrite_existing, ec);
  if (ec) return AppError::io(fmt::format("could not copy {}: {}", file.string(), ec.message()));
  std::fstream out(copy, std::ios::in | std::ios::out | std::ios::binary);
  const std::string bytes = pages::header_bytes(*header);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) return AppError::io(fmt::format("could not write the header of {}", copy.string()));
  log::warn(kHealthTarget, "the damaged file's header was written again from its pages, in a copy",
            {{"page_size", static_cast<std::int64_t>(header->page_size)}, {"pages", static_cast<std::int64_t>(header->page_count)},
             {"encoding", static_cast<std::int64_t>(header->text_encoding)}});
  return {};
}

// A file at the current schema, made by the migrations as a new start makes one.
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

struct SchemaObject {
  std::string type, name, sql;
  bool operator==(const SchemaObject&) const = default;
};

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
  int rc = sqlite3_finalize(st);
  if (rc != SQLITE_OK) return AppError::db(sqlite3_errmsg(f.handle()));
  return out;
}

// The rebuilt file brought to the current migration (an older file's pending ones run on it
// here, before it is put in place) and compared with the schema the migrations make: indexes
// and triggers whose schema rows were lost are made again; any other difference fails it.
Status bring_to_current_schema(const fs::path& fresh, const fs::path& reference) {
  if (auto st = migrate_file(fresh); !st.ok())
    return AppError::io(fmt::format("the rebuilt file is not at the current schema: {}", st.error().detail()));
  std::vector<SchemaObject> want;
  {
    RawFile ref(reference, true);
    if (!ref.handle()) return AppError::io(fmt::format("the schema to compare with could not be read: {}", ref.error()));
    want = QTRY(schema_of(ref));
  }
  RawFile f(fresh);
  if (!f.handle()) return AppError::io(fmt::format("the rebuilt file cannot be opened: {}", f.error()));
  auto have = QTRY(schema_of(f));
  for (const auto& object : want) {
    if (object.type != "index" && object.type != "trigger") continue;
    if (std::find(have.begin(), have.end(), object) != have.end()) continue;
    log::warn(kHealthTarget, "an index or trigger the rebuild lacked is made again", {{"name", object.name}});
    if (auto st = f.exec(object.sql); !st.ok())
      return AppError::io(fmt::format("the rebuilt file lacks {} and it could not be made: {}", object.name, st.error().detail()));
  }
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
  if (lines->size() == 1 && lines->front() == "ok") return {};
  return AppError::io(fmt::format("the rebuilt file did not pass its integrity check: {}", lines->empty() ? "" : lines->front()));
}

// Whether any row of the table can be read from its first or its last end (along the table
// itself: an index that still reads holds no row).
bool any_row_readable(const fs::path& file, const std::string& table) {
  RawFile f(file, true);
  if (!f.handle()) return false;
  (void)f.exec("PRAGMA writable_schema = ON");
  for (const char* order : {"", " ORDER BY rowid DESC"}) {
    auto rows = f.texts("SELECT 1 FROM " + quote_identifier(table) + " NOT INDEXED" + order + " LIMIT 1");
    if (rows && !rows->empty()) return true;
  }
  return false;
}

}  // namespace

std::vector<fs::path> partial_rebuilds(const fs::path& file) {
  std::vector<fs::path> out;
  std::string prefix = file.filename().string() + ".recovering";
  std::error_code ec;
  for (fs::directory_iterator it(file.parent_path(), ec), end; !ec && it != end; it.increment(ec))
    if (it->path().filename().string().starts_with(prefix)) out.push_back(it->path());
  std::sort(out.begin(), out.end());
  return out;
}

void remove_partial_rebuilds(const fs::path& file) {
  std::error_code ec;
  for (const auto& partial : partial_rebuilds(file)) fs::remove(partial, ec);
}
fs::path rebuilt_path(const fs::path& file) { return file.string() + ".rebuilt"; }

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

std::uint64_t room_for_rebuild(const fs::path& file) { return room_needed(file, how_to_read(file)); }

void set_free_room_reader(FreeRoomReader reader) {
  std::lock_guard lock(g_room_mu);
  g_room_reader = std::move(reader);
}

bool short_of_room(const AppError& error) { return error.detail().starts_with(kShortOfRoom); }

void stop_repairs() { ++g_quits; }

bool stopped_by_quit(const AppError& error) { return error.detail() == kStoppedByQuit; }

std::string megabytes(std::uint64_t bytes) {
  const double mb = static_cast<double>(bytes) / 1e6;
  return mb < 10 ? fmt::format("{:.1f} MB", mb) : fmt::format("{:.0f} MB", mb);
}

Result<RecoveryReport> rebuild_database_file(const fs::path& file, std::chrono::system_clock::time_point now,
                                             const std::string& sqlite3_program, const RepairProgress& progress) {
  const std::uint64_t quits = g_quits.load();
  const std::function<bool()> stopped = [quits] { return g_quits.load() != quits; };
  RecoveryReport report;
  report.file = file;
  report.kept_as = dated_aside_name(file, now);
  static std::atomic<int> attempts{0};
  const fs::path fresh = fmt::format("{}.recovering-{}-{}", file.string(), ::getpid(), ++attempts);
  const fs::path sql = fresh.string() + ".sql", rebuilt = rebuilt_path(file);
  const fs::path reference = fresh.string() + ".schema", copy = fresh.string() + ".header";
  std::error_code ec;
  // What an earlier run began and did not finish is begun again.
  report.resumed = !partial_rebuilds(file).empty() || fs::exists(rebuilt, ec);
  if (report.resumed) log::warn(kHealthTarget, "an earlier repair was not finished; repairing again", {{"file", file.string()}});
  remove_partial_rebuilds(file);
  remove_with_journals(rebuilt);

  Reading reading = how_to_read(file);
  Status missing;
  std::string program = reading == Reading::Pages ? std::string() : sqlite3_program_or_path(sqlite3_program, missing);
  QTRY(std::move(missing));
  QTRY(check_room(file, room_needed(file, reading)));

  ProgressWatch watch(file, sql, fresh, progress);
  std::map<std::string, std::int64_t> found_on_pages;
  fs::path source = file;
  auto built = [&]() -> Status {
    if (reading == Reading::NewHeader) {
      QTRY(copy_with_new_header(file, copy));
      source = copy;
      reading = schema_readable(copy) ? Reading::Library : Reading::Pages;
    }
    QTRY(migrate_file(reference));
    if (reading == Reading::Library) {
      report.tables = count_before(source);
      QTRY(salvage(program, source, sql, stopped));
      QTRY(write_salvage(program, sql, fresh, stopped));
      fs::remove(sql, ec);
    } else {
      // The schema is lost: the rows are read off the pages into a file the migrations made.
      log::warn(kHealthTarget, "the damaged file's schema cannot be read; its rows are read off its pages", {{"file", file.string()}});
      // The damaged file itself, not a copy with a new header: its free page list, found by the
      // trunk pages' shape where the header is lost, keeps deleted rows from coming back.
      auto pages = QTRY(pages::PageFile::open(file));
      QTRY(migrate_file(fresh));
      RawFile f(fresh);
      if (!f.handle()) return AppError::io(fmt::format("the new file cannot be opened: {}", f.error()));
      QTRY(f.exec("PRAGMA journal_mode = DELETE"));
      auto salvaged = copy_rows_from_pages(pages, f.handle());
      if (!salvaged) return AppError::io(fmt::format("the rows read off its pages could not be written: {}", salvaged.error().detail()));
      log::warn(kHealthTarget, "rows were read off the damaged file's pages",
                {{"tables", static_cast<std::int64_t>(salvaged->rows_found.size())},
                 {"trees_unmatched", static_cast<std::int64_t>(salvaged->trees_unmatched)},
                 {"cells_unreadable", static_cast<std::int64_t>(salvaged->cells_unreadable)}});
      found_on_pages = salvaged->rows_found;
      // Where every cell read, what the pages held is what the file had.
      if (salvaged->cells_unreadable == 0)
        for (const auto& [table, rows] : found_on_pages) report.tables.push_back({table, rows, 0});
    }
    if (stopped()) return AppError::io(kStoppedByQuit);
    watch.say(0.9);
    forget_broken_search_indexes(fresh);
    {
      RawFile f(fresh);
      if (!f.handle()) return AppError::db(fmt::format("the recovered file cannot be opened: {}", f.error()));
      QTRY(count_after(f, report.tables));
      if (std::none_of(report.tables.begin(), report.tables.end(), [](const TableRows& t) { return t.after > 0 || t.before; }))
        return AppError::io("nothing could be read from it");
      QTRY(drop_triggers(f));
      if (reading == Reading::Library) add_what_the_library_missed(file, f, report.tables);
      if (auto mended = make_text_valid(f); !mended.ok())
        log::warn(kHealthTarget, "text that is not valid UTF-8 was not mended", {{"error", mended.error().to_string()}});
      rebuild_search_indexes(f);
    }
    QTRY(bring_to_current_schema(fresh, reference));
    {
      RawFile f(fresh);
      if (!f.handle()) return AppError::db(fmt::format("the recovered file cannot be opened: {}", f.error()));
      QTRY(check_integrity(f));
      QTRY(count_after(f, report.tables));
    }
    // A table that came back empty while the damaged file has rows in it is a rebuild that failed.
    for (const auto& t : report.tables) {
      if (t.after > 0) continue;
      bool had = found_on_pages.count(t.table) ? found_on_pages[t.table] > 0
                                               : t.before && *t.before > 0 && any_row_readable(source, t.table);
      if (had) return AppError::io(fmt::format("the table {} came back empty, yet the damaged file has rows in it", t.table));
    }
    QTRY(sync_path(fresh, false));
    // Complete and on disk: from here on a start that finds it puts it in place.
    QTRY(rename_path(fresh, rebuilt));
    return sync_path(file.parent_path(), true);
  }();
  for (const auto& partial : {reference, copy}) remove_with_journals(partial);
  if (!built.ok()) {
    for (const auto& partial : {sql, fresh}) remove_with_journals(partial);
    if (!stopped_by_quit(built.error()))
      log::error(kHealthTarget, "the rebuild was not put in place; the damaged file stays as it was",
                 {{"file", file.string()}, {"error", built.error().to_string()}});
    return built.error();
  }
  QTRY(put_in_place(file, rebuilt, report.kept_as));
  watch.say(1.0);
  return report;
}

Result<RecoveryReport> recover_database(const Db& db, std::chrono::system_clock::time_point now,
                                        const std::string& sqlite3_program, const RepairProgress& progress) {
  std::optional<RecoveryReport> report;
  QTRY(db.replace_file([&]() -> Status {
    report = QTRY(rebuild_database_file(db.path(), now, sqlite3_program, progress));
    return {};
  }));
  return std::move(*report);
}

Result<std::optional<RecoveryReport>> finish_interrupted_repair(const fs::path& file,
                                                                std::chrono::system_clock::time_point now) {
  std::error_code ec;
  const fs::path rebuilt = rebuilt_path(file);
  if (fs::exists(rebuilt, ec)) {
    // Complete and synced, only not yet in place: "db.sqlite" is still the damaged file.
    RecoveryReport report;
    report.file = file;
    report.resumed = true;
    auto kept = kept_damaged_files(file);
    auto same = std::find_if(kept.begin(), kept.end(), [&](const fs::path& k) { return same_file(k, file); });
    report.kept_as = same != kept.end() ? *same : dated_aside_name(file, now);
    report.tables = count_before(file);
    {
      RawFile f(rebuilt);
      if (f.handle()) (void)count_after(f, report.tables);
    }
    remove_partial_rebuilds(file);
    QTRY(put_in_place(file, rebuilt, report.kept_as));
    log::warn(kHealthTarget, "a repair an earlier run completed was put in place",
              {{"file", file.string()}, {"kept_as", report.kept_as.string()}});
    return std::optional<RecoveryReport>(std::move(report));
  }
  // An earlier version moved the damaged file aside before its rebuild: one cut short left no
  // "db.sqlite" (or a new, empty one made in its absence), the user's data only under the dated
  // name. The damaged file goes back, and the check after the open rebuilds it.
  auto partial = partial_rebuilds(file);
  if (partial.empty()) return std::optional<RecoveryReport>();
  auto kept = kept_damaged_files(file);
  if (kept.empty() || !holds_nothing_of_the_user(file)) return std::optional<RecoveryReport>();
  const fs::path newest = kept.back();
  struct stat st {};
  auto stamp = stamp_of(newest);
  auto partial_at = ::stat(partial.front().c_str(), &st) == 0
                        ? std::optional(std::chrono::system_clock::from_time_t(st.st_mtime))
                        : std::nullopt;
  // Only the damaged file that rebuild was made from: one of an older repair stays where it is. A
  // file's time comes from the kernel's coarse clock, a few milliseconds behind the one the name
  // was read from, so across a second's turn the rebuild may seem a second older than its source.
  if (!stamp || !partial_at || *partial_at + std::chrono::seconds(2) < *stamp || *partial_at - *stamp > std::chrono::hours(1))
    return std::optional<RecoveryReport>();
  if (fs::exists(file, ec)) {
    std::string aside = file.string() + ".empty-" + format_file_stamp(now);
    for (const char* suffix : kJournalSuffixes)
      if (fs::exists(file.string() + suffix, ec)) QTRY(rename_path(file.string() + suffix, aside + suffix));
    QTRY(rename_path(file, aside));
  }
  for (const char* suffix : kJournalSuffixes)
    if (fs::exists(newest.string() + suffix, ec)) QTRY(rename_path(newest.string() + suffix, file.string() + suffix));
  QTRY(rename_path(newest, file));
  QTRY(sync_path(file.parent_path(), true));
  log::warn(kHealthTarget, "a repair an earlier run began was cut short; the damaged file is back in place to be repaired again",
            {{"file", file.string()}, {"was_kept_as", newest.string()}});
  return std::optional<RecoveryReport>();
}

namespace {
std::mutex g_open_repairs_mu;
std::vector<RecoveryReport> g_open_repairs;
}  // namespace

void keep_repair_done_at_open(RecoveryReport report) {
  std::lock_guard lock(g_open_repairs_mu);
  g_open_repairs.push_back(std::move(report));
}

std::optional<RecoveryReport> take_repair_done_at_open(const fs::path& file) {
  std::lock_guard lock(g_open_repairs_mu);
  auto it = std::find_if(g_open_repairs.begin(), g_open_repairs.end(), [&](const RecoveryReport& r) { return r.file == file; });
  if (it == g_open_repairs.end()) return std::nullopt;
  RecoveryReport report = std::move(*it);
  g_open_repairs.erase(it);
  return report;
}

namespace {

// What the user calls each table's rows; the program's own bookkeeping is not named.
constexpr std::pair<std::string_view, std::string_view> kUserWords[] = {
    {"projects", "Projects"},
    {"tasks", "Tasks"},
    {"recurring_rules", "Recurring tasks"},
    {"sessions", "Focus sessions"},
    {"notes", "Notes"},
    {"note_versions", "Earlier versions of notes"},
    {"note_tags", "Tags on notes"},
    {"note_attachments", "Attachments"},
    {"habits", "Habits"},
    {"habit_checkins", "Habit check-ins"},
    {"keychain_entries", "Vault entries"},
    {"chat_threads", "Chats"},
    {"chat_messages", "Chat messages"},
    {"saved_views", "Saved views"},
    {"skills", "Skills"},
    {"notification_triage", "Notifications in the inbox"},
    {"settings", "Settings"},
};

}  // namespace

std::string recovery_message(const RecoveryReport& report) {
  std::string text = "Quillo found damage in its data file and rebuilt it from what could still be read.\n";
  if (report.resumed)
    text += "An earlier repair was cut short (Quillo was quit or stopped while it ran); it was done again.\n";
  // What shrank, and apart from it what may have: tables whose earlier count could not be read.
  std::string missing, uncounted;
  for (const auto& [table, words] : kUserWords) {
    auto t = std::find_if(report.tables.begin(), report.tables.end(), [&](const TableRows& r) { return r.table == table; });
    if (t == report.tables.end()) continue;
    if (!t->before) {
      uncounted += fmt::format("\n{}: {} came back", words, t->after == 0 ? std::string("none") : std::to_string(t->after));
    } else if (t->after < *t->before) {
      missing += fmt::format("\n{}: {} of {} came back", words, t->after, *t->before);
    }
  }
  if (!missing.empty()) text += "\nWhat is missing:" + missing + "\n";
  if (!uncounted.empty())
    text += "\nHow many rows these had before could not be read, so some of them may be missing:" + uncounted + "\n";
  if (missing.empty() && uncounted.empty())
    text += "\nNothing is missing: everything the damaged file still counted came back.\n";
  if (!report.kept_attachment_files.empty()) {
    text += fmt::format("\nAttachment files that no note names any more were kept in {}:", report.recovered_attachments.string());
    constexpr std::size_t kMostNamed = 10;
    for (std::size_t i = 0; i < report.kept_attachment_files.size() && i < kMostNamed; ++i)
      text += "\n" + report.kept_attachment_files[i];
    if (report.kept_attachment_files.size() > kMostNamed)
      text += fmt::format("\nand {} more", report.kept_attachment_files.size() - kMostNamed);
    text += "\n";
  }
  text += fmt::format("\nData file: {}\nThe damaged file is kept as: {}\n", report.file.string(), report.kept_as.string());
  text += "\nLook over your recent tasks and notes. Anything missing may still be in a backup copy of the data file.";
  return text;
}

std::string failed_recovery_message(const fs::path& file, const AppError& error) {
  if (short_of_room(error))
    return fmt::format(
        "Quillo found damage in its data file {} but {}.\n\n"
        "The damaged file stays in place as it is. Once there is room, restart Quillo: it repairs the file at the next "
        "start. Until then Quillo goes on with the damaged file, and whatever cannot be read from it is missing.",
        file.string(), error.detail());
  return fmt::format(
      "Quillo found damage in its data file {} but could not rebuild it: {}.\n\n"
      "Quillo goes on with the damaged file, and whatever cannot be read from it is missing. Quit Quillo and keep a "
      "copy of the file before more is written to it.",
      file.string(), error.to_string());
}

}  // namespace quillo
