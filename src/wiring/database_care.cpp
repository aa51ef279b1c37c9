#include "wiring/database_care.hpp"

#include <fstream>
#include <thread>

#include "app/event_names.hpp"
#include "db/repair/rebuild.hpp"
#include "db/repair/swap.hpp"
#include "db/repair/words.hpp"
#include "db/row_order.hpp"
#include "log/log.hpp"
#include "media/attachment_files.hpp"
#include "model/json.hpp"
#include "runtime/memory.hpp"
#include "runtime/runtime.hpp"

namespace quillo {

namespace fs = std::filesystem;

namespace {
constexpr const char* kDatabaseCareTarget = "quillo_lib::db";

struct DatabaseTidying {
  runtime::Timer timer;
};

// A file a statement found damaged in the last run is looked at whole (a quick check can miss
// a damaged index), and rebuilt when it was not.
Result<HealthReport> check_file(const App& app) {
  std::error_code ec;
  fs::path marker = needs_repair_marker(app.db.path());
  if (!fs::exists(marker, ec)) return quick_check(app.db);
  std::ifstream in(marker);
  std::string seen((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  HealthReport report;
  report.damaged = true;
  report.findings.push_back("a statement found damage in the last run: " + seen);
  return report;
}

// Every outcome of a repair is told the same way: what came back, and the attachment files no
// row names any more, kept rather than swept.
void tell_repaired(App& app, RecoveryReport report, const std::shared_ptr<DatabaseRepairNotice>& notice) {
  report.kept_attachment_files = keep_unnamed_attachment_files(app);
  report.recovered_attachments = app.data_dir / kRecoveredAttachmentsFolder;
  std::error_code ec;
  fs::remove(needs_repair_marker(report.file), ec);
  log::warn(kDatabaseCareTarget, "the damaged database file was rebuilt", {{"message", recovery_message(report)}});
  if (notice) notice->repaired(report);
}

}  // namespace

fs::path needs_repair_marker(const fs::path& file) { return file.string() + ".needs-repair"; }

StartCheck check_database_at_start(App& app) {
  // A quit from here on stops the rebuild, however soon it comes.
  RepairOptions repair;
  auto state = app.state_or_make<DatabaseState>();
  struct Checked {
    DatabaseState& state;
    ~Checked() { state.checked = true; }
  } checked{*state};
  if (!app.db) return StartCheck::NotChecked;
  auto notice = app.state<DatabaseRepairNotice>();
  if (auto done = take_repair_done_at_open(app.db.path())) {
    tell_repaired(app, std::move(*done), notice);
    return StartCheck::Repaired;
  }
  auto health = check_file(app);
  if (!health) {
    log::warn(kDatabaseCareTarget, "the start-up check of the database did not run", {{"error", health.error().to_string()}});
    return StartCheck::NotChecked;
  }
  if (!health->damaged) {
    // A rebuild an earlier run began over a file that turned out whole: nothing to finish.
    remove_partial_rebuilds(app.db.path());
    sweep_unnamed_attachment_files(app, app.now());
    // Damage a statement met while the check ran is told now: the file looked whole to the
    // check, and the next start looks at all of it.
    state->checked = true;
    if (state->damage_unsaid.exchange(false)) (void)emit_app_event(app, event::kDatabaseDamaged);
    return StartCheck::Whole;
  }
  std::string findings;
  for (const auto& line : health->findings) findings += (findings.empty() ? "" : "; ") + line;
  log::error(kDatabaseCareTarget, "the database file is damaged; rebuilding it", {{"file", app.db.path().string()}, {"findings", findings}});

  if (repair.stop.requested()) return StartCheck::NotRepaired;
  state->repairing = true;
  (void)emit_app_event(app, event::kDatabaseRepairing);
  if (notice) notice->repairing();
  repair.progress = [notice](double fraction) {
    if (notice) notice->progress(fraction);
  };
  auto outcome = recover_database(app.db, app.now(), repair);
  state->repairing = false;
  // What statements met before was in the file now replaced.
  state->damaged = false;
  state->damage_unsaid = false;
  if (auto* failed = std::get_if<RepairFailed>(&outcome)) {
    if (failed->why == RepairFailure::Stopped) {
      log::warn(kDatabaseCareTarget, "the repair was stopped by the quit; db.sqlite is the damaged file as it was, and the next start repairs it",
                {{"file", app.db.path().string()}});
      return StartCheck::NotRepaired;
    }
    // Whatever the next start's check says, it repairs the file (with room, or a sqlite3 installed).
    std::ofstream(needs_repair_marker(app.db.path()), std::ios::trunc) << findings << '\n';
    log::error(kDatabaseCareTarget, "the damaged database file was not rebuilt",
               {{"message", failed_recovery_message(*failed)}, {"error", failed->detail}});
    if (notice) notice->not_repaired(*failed);
    return StartCheck::NotRepaired;
  }
  tell_repaired(app, std::get<RecoveryReport>(std::move(outcome)), notice);
  return StartCheck::Repaired;
}

void watch_for_damage(App& app) {
  auto state = app.state_or_make<DatabaseState>();
  std::weak_ptr<DatabaseState> weak = state;
  app.db.on_damage([weak, events = app.events, file = app.db.path()](const std::string& error) {
    auto state = weak.lock();
    // During a repair the file under the statement is the one being replaced.
    if (!state || state->repairing || state->damaged.exchange(true)) return;
    log::error(kDatabaseCareTarget, "a statement found the database file damaged; the next start repairs it",
               {{"file", file.string()}, {"error", error}});
    std::ofstream(needs_repair_marker(file), std::ios::trunc) << error << '\n';
    // Before the start's check is over, it tells (or repairs the file now); the second look
    // catches a check that ended meanwhile.
    state->damage_unsaid = true;
    if (state->checked && state->damage_unsaid.exchange(false))
      events->deliver(std::string(event::kDatabaseDamaged), "null");
  });
  app.db.on_flush_failed([events = app.events] {
    log::warn(kDatabaseCareTarget, "writes the disk failed to flush are kept; the windows are told what they risk");
    if (events) events->deliver(std::string(event::kDatabaseFlushFailed), Json(kFlushFailedText).dump());
  });
}

void keep_database_tidy(App& app) {
  auto tidying = std::make_shared<DatabaseTidying>();
  tidying->timer = runtime::every(kFoldPeriod, kFoldPeriod, [db = app.db] {
    auto folded = db.fold_log(kFoldQuiet, kFoldLongest);
    if (!folded) log::debug(kDatabaseCareTarget, "log not folded", {{"error", folded.error().to_string()}});
    shed_kept_row_order(kCacheQuiet);
    // The allocator keeps what SQLite hands back unless asked.
    runtime::release_memory_after(static_cast<std::size_t>(db.shed_idle_caches(kCacheQuiet)));
  });
  app.manage(std::move(tidying));
}

void close_database_at_quit(const App& app) {
  // A rebuild under way is stopped, its sqlite3 ended: "db.sqlite" is still the damaged file, and
  // the next start repairs it again.
  stop_repairs();
  auto state = app.state<DatabaseState>();
  if (state && state->repairing) {
    log::warn(kDatabaseCareTarget,
              "the quit came while the data file was being repaired: the repair stops, db.sqlite stays the damaged file "
              "as it was, and the next start repairs it again",
              {{"file", app.db.path().string()}});
    // The rebuild ends within moments of being stopped; then the pool lets the close through.
    for (int i = 0; i < 250 && state->repairing; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // A quit closes early and again at the very end: the second call has nothing to say, unless a
  // fold that failed the first time went through.
  if (!app.db) return;
  const auto before = app.db.close_state();
  if (before == Db::CloseState::Whole) return;
  auto st = app.db.close();
  if (st.ok()) {
    log::info(kDatabaseCareTarget, before == Db::CloseState::Unfolded ? "database closed, its log folded at a second try"
                                                                       : "database closed");
  } else if (before == Db::CloseState::Open) {
    const std::string file = app.db.path().string();
    const std::string& why = st.error().detail();
    const bool full = why.find("(13)") != std::string::npos || why.find("full") != std::string::npos;
    log::error(kDatabaseCareTarget,
               std::string("the quit could not fold the write log into the database file") +
                   (full ? " (the disk is full): " : ": ") + file +
                   " alone is not current; it is whole only together with " + file +
                   "-wal, so keep the two together. The next start folds the log in first",
               {{"error", st.error().to_string()}});
  }
}

}  // namespace quillo
