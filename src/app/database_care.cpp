/*
 * Checks the database once as the program starts and sets up its regular upkeep. The check's
 * result picks one path: a whole file gets the attachment sweep, while a damaged one goes to
 * recovery, whose outcome is logged and passed to a registered notice. The upkeep is a repeating
 * timer whose handle is stored in the app's state.
 */
#include "app/database_care.hpp"

#include "log/log.hpp"
#include "media/attachment_files.hpp"
#include "runtime/memory.hpp"
#include "runtime/runtime.hpp"

namespace quillo {

namespace {
constexpr const char* kDatabaseCareTarget = "quillo_lib::db";

// Owns the timer; kept in the app's state, it outlives the function that armed it.
struct DatabaseTidying {
  runtime::Timer timer;
};
}  // namespace

StartCheck check_database_at_start(App& app) {
  if (!app.db) return StartCheck::NotChecked;
  auto health = quick_check(app.db);
  // A check that could not run says nothing about the file, so neither the sweep nor a rebuild
  // follows.
  if (!health) {
    log::warn(kDatabaseCareTarget, "the start-up check of the database did not run", {{"error", health.error().to_string()}});
    return StartCheck::NotChecked;
  }
  if (!health->damaged) {
    sweep_unnamed_attachment_files(app, app.now());
    return StartCheck::Whole;
  }
  std::string findings;
  for (const auto& line : health->findings) findings += (findings.empty() ? "" : "; ") + line;
  log::error(kDatabaseCareTarget, "the database file is damaged; rebuilding it", {{"file", app.db.path().string()}, {"findings", findings}});

  auto notice = app.state<DatabaseRepairNotice>();
  auto recovered = recover_database(app.db, app.now());
  if (!recovered) {
    std::string message = failed_recovery_message(app.db.path(), recovered.error());
    log::error(kDatabaseCareTarget, "the damaged database file was not rebuilt", {{"message", message}});
    if (notice) notice->not_repaired(message);
    return StartCheck::NotRepaired;
  }
  std::string message = recovery_message(*recovered);
  log::warn(kDatabaseCareTarget, "the damaged database file was rebuilt", {{"message", message}});
  if (notice) notice->repaired(*recovered);
  return StartCheck::Repaired;
}

void keep_database_tidy(App& app) {
  auto tidying = std::make_shared<DatabaseTidying>();
  // The closure holds its own copy of `db` and no reference to `app`.
  tidying->timer = runtime::every(kFoldPeriod, kFoldPeriod, [db = app.db] {
    auto folded = db.fold_log(kFoldQuiet, kFoldLongest);
    // A failed fold does not end the pass: idle caches are still shed, and the next pass tries
    // again.
    if (!folded) log::debug(kDatabaseCareTarget, "log not folded", {{"error", folded.error().to_string()}});
    // The allocator keeps what SQLite hands back unless asked.
    runtime::release_memory_after(static_cast<std::size_t>(db.shed_idle_caches(kCacheQuiet)));
  });
  app.manage(std::move(tidying));
}

}  // namespace quillo
