#pragma once
// The rebuild of a damaged "db.sqlite" from what can still be read. The library here has no
// recovery of its own: where it reads the file's schema the `sqlite3` program does the reading
// (db/repair/sqlite3_program.hpp); a file whose header is damaged is read through a copy with the
// header written again from its pages; one whose schema is lost is read page by page by our own
// reader (db/repair/pages.hpp). The room it needs is weighed first (db/repair/room.hpp), the new
// file is checked (db/repair/checks.hpp) and swapped in (db/repair/swap.hpp), and the outcome is
// one of a closed set (db/repair/outcome.hpp) that the user's words come from (db/repair/words.hpp).
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "db/db.hpp"
#include "db/repair/outcome.hpp"
#include "db/repair/stop.hpp"

namespace quillo {

// How far a rebuild has come, from 0 to 1; called from the rebuilding thread.
using RepairProgress = std::function<void(double)>;

struct RepairOptions {
  std::string sqlite3_program;  // looked up on PATH when empty
  RepairProgress progress;
  RepairStop stop;  // made with the options: a quit from then on stops the rebuild
};

// Rebuilds the damaged `file` (no connection may be open on it): what can be read of it goes into
// a new file beside it, the search indexes are made again from the recovered rows, the new file
// is synced, the damaged one (with its journals) is kept as "db.sqlite.damaged-<UTC time>", and
// one rename puts the new file in its place. Until that rename "db.sqlite" is the damaged file: a
// rebuild that fails or is stopped leaves it as it was, and a quit stops it at its next step.
// The new file is put in place only when every statement of the rebuild ran, it passes
// integrity_check, it holds the schema of the current migration, and no table the damaged file
// has readable rows in came back empty. Before it begins, the free room beside the file is
// weighed against what the rebuild needs.
RepairOutcome rebuild_database_file(const std::filesystem::path& file, std::chrono::system_clock::time_point now,
                                    const RepairOptions& options = {});

// The same under a running pool: new callers are held back while it runs, then open their
// connections on the rebuilt file (or on the damaged one, where it failed).
RepairOutcome recover_database(const Db& db, std::chrono::system_clock::time_point now, const RepairOptions& options = {});

// A repair made while the file was opened (one that could not be opened otherwise, or an earlier
// run's rebuild put in place), kept for the start's check to tell the user of.
void keep_repair_done_at_open(RecoveryReport report);
std::optional<RecoveryReport> take_repair_done_at_open(const std::filesystem::path& file);

}  // namespace quillo
