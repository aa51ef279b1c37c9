#pragma once
// The database's upkeep while the program runs: the check at start (a damaged file is rebuilt and
// the user told; a whole one has its stray attachment files swept), damage found by a statement
// later on (the user told, the file marked for a repair at the next start), and the folding of
// the write log into "db.sqlite" once writes have paused.
#include <chrono>
#include <filesystem>
#include <string>

#include "app/app.hpp"
#include "app/database_state.hpp"
#include "db/repair/outcome.hpp"
#include "db/repair/quick_check.hpp"

namespace quillo {

// How the user hears of a damaged file; the shell registers one as state (none: only the log).
// Called off the main thread: `repairing` as a rebuild begins, `progress` while it runs, then
// `repaired` once the pool runs on the rebuilt file, or `not_repaired` (on the damaged one; not
// for a rebuild a quit stopped). What the user reads comes from db/repair/words.hpp.
class DatabaseRepairNotice {
public:
  virtual ~DatabaseRepairNotice() = default;
  virtual void repairing() {}
  virtual void progress(double /*fraction*/) {}
  virtual void repaired(const RecoveryReport& report) = 0;
  virtual void not_repaired(const RepairFailed& failed) = 0;
};

// Beside "db.sqlite": the file is repaired at the next start, whatever its check says.
std::filesystem::path needs_repair_marker(const std::filesystem::path& file);

enum class StartCheck { Whole, Repaired, NotRepaired, NotChecked };

// A repair made while the file was opened is told of; else the quick check (a file a statement
// found damaged in the last run counts as damaged whatever it says) and, on damage, the rebuild
// and the notice. After a repair the attachment files no row names are kept in the folder
// kRecoveredAttachmentsFolder beside the data; the sweep runs only over a whole file and leaves
// files older than the last repair alone.
StartCheck check_database_at_start(App& app);

// What the windows are told when the disk failed to flush writes: they are made (every screen
// shows them and the file keeps them after a restart) but may not be on the disk yet.
inline constexpr const char* kFlushFailedText =
    "Quillo made your change, but the disk reported a failure while saving it: the change may be lost if the "
    "computer shuts down suddenly or the disk fails. Check the disk, and keep a copy of your data elsewhere.";

// Registers the DatabaseState and hears damage found by any statement from now on: logged,
// the file marked for the next start, and the windows told once ("database:damaged"). Each
// flush the disk fails is told to the windows too ("database:flush_failed", kFlushFailedText).
void watch_for_damage(App& app);

// The log is folded once writes have paused this long, or at the latest this long after the last
// fold; passes come this often. "db.sqlite" alone is then at most about 40 s behind.
inline constexpr std::chrono::seconds kFoldQuiet{3};
inline constexpr std::chrono::seconds kFoldLongest{30};
inline constexpr std::chrono::seconds kFoldPeriod{10};
// A connection's page cache is handed back once it has gone unused this long (a heavy user's
// screens leave several MiB cached); checked on the folding's passes.
inline constexpr std::chrono::seconds kCacheQuiet{15};

// Arms the folding and the cache shedding on the runtime's timer for the rest of the process.
void keep_database_tidy(App& app);

// The last step of every quit and of a restart: see Db::close. Logs how it went; a second call
// finds the file closed and does nothing.
void close_database_at_quit(const App& app);

}  // namespace quillo
