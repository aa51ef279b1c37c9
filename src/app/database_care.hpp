#pragma once
// The database's upkeep while the program runs: the check at start (a damaged file is rebuilt and
// the user told; a whole one has its stray attachment files swept), and the folding of the write
// log into "db.sqlite" once writes have paused.
#include <chrono>
#include <string>

#include "app/app.hpp"
#include "db/health.hpp"

namespace quillo {

// How the user hears of a damaged file; the shell registers one as state (none: only the log).
// Called off the main thread, after the pool runs on the rebuilt file (or on the damaged one when
// the rebuild failed).
class DatabaseRepairNotice {
public:
  virtual ~DatabaseRepairNotice() = default;
  virtual void repaired(const RecoveryReport& report) = 0;
  virtual void not_repaired(const std::string& message) = 0;
};

enum class StartCheck { Whole, Repaired, NotRepaired, NotChecked };

// The quick check; on damage, the rebuild and the notice. The attachment sweep runs only over a
// whole file: rows lost to damage would otherwise take their files with them.
StartCheck check_database_at_start(App& app);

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

}  // namespace quillo
