#include "db/repair/rebuild.hpp"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "db/repair/attempt.hpp"
#include "db/repair/checks.hpp"
#include "db/repair/counts.hpp"
#include "db/repair/page_salvage.hpp"
#include "db/repair/pages.hpp"
#include "db/repair/raw_file.hpp"
#include "db/repair/reading.hpp"
#include "db/repair/room.hpp"
#include "db/repair/sqlite3_program.hpp"
#include "db/repair/swap.hpp"
#include "log/log.hpp"

namespace quillo {

namespace fs = std::filesystem;
using namespace repair;

namespace {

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

// Rows the library could not reach (the interior page above them lost) may still be on their
// leaves: our reader adds them to the tables that came back short, or whose count was unknown.
void add_what_the_library_missed(const fs::path& damaged, RawFile& f, const std::vector<TableRows>& tables, Attempt& attempt) {
  std::set<std::string> short_ones;
  for (const auto& t : tables)
    if (!t.before || t.after < *t.before) short_ones.insert(t.table);
  if (short_ones.empty()) return;
  auto pages = pages::PageFile::open(damaged);
  if (!pages) return;
  pages->stop_when(attempt.stop_check());
  auto added = add_rows_from_pages(*pages, f.handle(), short_ones, attempt);
  if (!added) {
    log::warn(kRepairTarget, "rows on the damaged file's pages were not added", {{"error", added.error().to_string()}});
    return;
  }
  for (const auto& [table, rows] : added->rows_found)
    log::info(kRepairTarget, "rows read off the damaged file's pages were added where they were missing",
              {{"table", table}, {"rows_seen", rows}});
}

// The rows of a file whose schema is lost, read off its pages into `fresh`, a file the
// migrations made; the tables' counts of before are what the pages showed, where every cell read.
Status copy_off_the_pages(const fs::path& file, const fs::path& fresh, std::vector<TableRows>& tables,
                          std::map<std::string, std::int64_t>& found_on_pages, Attempt& attempt) {
  log::warn(kRepairTarget, "the damaged file's schema cannot be read; its rows are read off its pages", {{"file", file.string()}});
  // The damaged file itself, not a copy with a new header: its free page list, found by the
  // trunk pages' shape where the header is lost, keeps deleted rows from coming back.
  auto pages = QTRY(pages::PageFile::open(file));
  pages.stop_when(attempt.stop_check());
  QTRY(migrate_file(fresh));
  RawFile f(fresh, false, &attempt);
  if (!f.handle()) return AppError::io(fmt::format("the new file cannot be opened: {}", f.error()));
  QTRY(f.exec("PRAGMA journal_mode = DELETE"));
  auto salvaged = copy_rows_from_pages(pages, f.handle(), attempt);
  if (!salvaged) return AppError::io(fmt::format("the rows read off its pages could not be written: {}", salvaged.error().detail()));
  log::warn(kRepairTarget, "rows were read off the damaged file's pages",
            {{"tables", static_cast<std::int64_t>(salvaged->rows_found.size())},
             {"tables_empty", static_cast<std::int64_t>(salvaged->found_empty.size())},
             {"trees_unmatched", static_cast<std::int64_t>(salvaged->trees_unmatched)},
             {"cells_unreadable", static_cast<std::int64_t>(salvaged->cells_unreadable)}});
  found_on_pages = salvaged->rows_found;
  // Where every cell read, what the pages held is what the file had; a table the pages show was
  // empty had nothing to lose.
  if (salvaged->cells_unreadable == 0)
    for (const auto& [table, rows] : found_on_pages) tables.push_back({table, rows, 0});
  for (const auto& table : salvaged->found_empty)
    if (!is_search_index(table)) tables.push_back({table, 0, 0});
  return {};
}

// What the rebuild's files beside the damaged one hold now.
std::uint64_t bytes_written(const std::vector<fs::path>& files) {
  std::uint64_t total = 0;
  std::error_code ec;
  for (const auto& file : files) {
    for (const std::string suffix : {"", "-journal", "-wal"}) {
      auto size = fs::file_size(file.string() + suffix, ec);
      if (!ec) total += size;
    }
  }
  return total;
}

}  // namespace

RepairOutcome rebuild_database_file(const fs::path& file, std::chrono::system_clock::time_point now, const RepairOptions& options) {
  Attempt attempt(file, options.stop);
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
  if (report.resumed) log::warn(kRepairTarget, "an earlier repair was not finished; repairing again", {{"file", file.string()}});
  remove_partial_rebuilds(file);
  remove_with_journals(rebuilt);

  Reading reading = how_to_read(file);
  const std::uint64_t estimate = room_needed(file, reading);
  ProgressWatch watch(file, sql, fresh, options.progress);
  std::map<std::string, std::int64_t> found_on_pages;
  fs::path source = file;
  auto built = [&]() -> Status {
    std::string program;
    if (reading != Reading::Pages) program = QTRY(sqlite3_program(options.sqlite3_program, attempt));
    QTRY(check_room(attempt, estimate));
    QTRY(attempt.check_stop());
    if (reading == Reading::NewHeader) {
      attempt.begin(RepairPhase::NewHeader);
      QTRY(copy_with_new_header(file, copy, attempt));
      source = copy;
      reading = schema_readable(copy) ? Reading::Library : Reading::Pages;
    }
    QTRY(migrate_file(reference));
    QTRY(attempt.check_stop());
    if (reading == Reading::Library) {
      attempt.begin(RepairPhase::Dump);
      report.tables = count_before(source, attempt);
      QTRY(attempt.check_stop());
      QTRY(dump_damaged_file(program, source, sql, attempt));
      attempt.begin(RepairPhase::Statements);
      QTRY(run_statements(program, sql, fresh, attempt));
      fs::remove(sql, ec);
      attempt.begin(RepairPhase::PageReader);
    } else {
      attempt.begin(RepairPhase::PageReader);
      QTRY(copy_off_the_pages(file, fresh, report.tables, found_on_pages, attempt));
      attempt.begin(RepairPhase::Checks);
    }
    QTRY(attempt.check_stop());
    watch.say(0.9);
    forget_broken_search_indexes(fresh, attempt);
    QTRY(attempt.check_stop());
    {
      RawFile f(fresh, false, &attempt);
      if (!f.handle()) return AppError::db(fmt::format("the recovered file cannot be opened: {}", f.error()));
      QTRY(count_after(f, report.tables));
      if (std::none_of(report.tables.begin(), report.tables.end(), [](const TableRows& t) { return t.after > 0 || t.before; }))
        return attempt.fail(RepairFailure::NothingReadable, "nothing could be read from it");
      QTRY(drop_triggers(f));
      if (reading == Reading::Library) {
        add_what_the_library_missed(file, f, report.tables, attempt);
        QTRY(attempt.check_stop());
        attempt.begin(RepairPhase::Checks);
      }
      if (auto mended = make_text_valid(f); !mended.ok())
        log::warn(kRepairTarget, "text that is not valid UTF-8 was not mended", {{"error", mended.error().to_string()}});
      QTRY(attempt.check_stop());
      rebuild_search_indexes(f);
      QTRY(attempt.check_stop());
    }
    QTRY(bring_to_current_schema(fresh, reference, attempt));
    QTRY(attempt.check_stop());
    {
      RawFile f(fresh, false, &attempt);
      if (!f.handle()) return AppError::db(fmt::format("the recovered file cannot be opened: {}", f.error()));
      QTRY(check_integrity(f));
      QTRY(count_after(f, report.tables));
    }
    QTRY(attempt.check_stop());
    // A table that came back empty while the damaged file has rows in it is a rebuild that failed.
    for (const auto& t : report.tables) {
      if (t.after > 0) continue;
      bool had = found_on_pages.count(t.table) ? found_on_pages[t.table] > 0
                                               : t.before && *t.before > 0 && any_row_readable(source, t.table);
      if (had) return AppError::io(fmt::format("the table {} came back empty, yet the damaged file has rows in it", t.table));
    }
    attempt.begin(RepairPhase::Sync);
    QTRY(sync_path(fresh, false));
    // A quit during the sync: the damaged file stays. From the rename on, a start that finds the
    // rebuilt file puts it in place, and so does this one, quit or not.
    QTRY(attempt.check_stop());
    QTRY(rename_path(fresh, rebuilt));
    return sync_path(file.parent_path(), true);
  }();
  if (!built.ok()) {
    const std::uint64_t written = bytes_written({sql, fresh, copy, reference});
    const RepairFailure why = attempt.stopped() ? RepairFailure::Stopped
                                                : attempt.why().value_or(disk_nearly_full(attempt.folder())
                                                                             ? RepairFailure::DiskFilled
                                                                             : RepairFailure::NotRebuilt);
    for (const auto& partial : {sql, fresh, copy, reference}) remove_with_journals(partial);
    if (why == RepairFailure::DiskFilled) weigh_room_after_full_disk(attempt, estimate, written);
    if (why == RepairFailure::Stopped)
      log::warn(kRepairTarget, "the rebuild was stopped by the quit; the damaged file stays as it was", {{"file", file.string()}});
    else
      log::error(kRepairTarget, "the rebuild was not put in place; the damaged file stays as it was",
                 {{"file", file.string()}, {"error", built.error().to_string()}});
    return RepairFailed{why, file, attempt.room, built.error().to_string()};
  }
  for (const auto& partial : {reference, copy}) remove_with_journals(partial);
  attempt.begin(RepairPhase::Swap);
  if (auto st = put_in_place(file, rebuilt, report.kept_as); !st.ok()) {
    log::error(kRepairTarget, "the rebuilt file could not be put in place; the next start puts it there",
               {{"file", file.string()}, {"error", st.error().to_string()}});
    return RepairFailed{RepairFailure::NotRebuilt, file, {}, st.error().to_string()};
  }
  watch.say(1.0);
  return report;
}

RepairOutcome recover_database(const Db& db, std::chrono::system_clock::time_point now, const RepairOptions& options) {
  std::optional<RepairOutcome> outcome;
  auto swapped = db.replace_file([&]() -> Status {
    outcome = rebuild_database_file(db.path(), now, options);
    return {};
  });
  if (!outcome) return RepairFailed{RepairFailure::NotRebuilt, db.path(), {}, swapped.error().to_string()};
  return std::move(*outcome);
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

}  // namespace quillo
