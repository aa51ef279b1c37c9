#pragma once
// The files of a rebuild beside "db.sqlite", and the swap that puts the rebuilt one in its place.
// The damaged file stays "db.sqlite" until one rename puts the complete, synced rebuilt file over
// it: at no moment is there a half file under that name, nor none at all. The swap is never
// stopped once begun; a start after a crash in it finishes it.
#include <chrono>
#include <filesystem>
#include <optional>
#include <vector>

#include "db/repair/outcome.hpp"
#include "model/error.hpp"

namespace quillo {

// The files a rebuild writes beside "db.sqlite" while it runs (the text read from the damaged
// file, the new file) all begin with "db.sqlite.recovering", with names of each attempt's own: a
// `sqlite3` still running from a run that was killed writes only its own. The new file, once
// complete and synced, is "db.sqlite.rebuilt". The damaged file stays "db.sqlite" until that is
// renamed over it.
std::filesystem::path rebuilt_path(const std::filesystem::path& file);
// The files of rebuilds begun and not finished.
std::vector<std::filesystem::path> partial_rebuilds(const std::filesystem::path& file);
void remove_partial_rebuilds(const std::filesystem::path& file);

// At start, before "db.sqlite" is opened: a rebuild that an earlier run completed but did not
// put in place is put in place now (answered as a report, resumed). A rebuild an earlier run (or
// an earlier version) left half done while "db.sqlite" was missing, or was a new empty file made
// in its absence, gets the damaged file back as "db.sqlite" (the empty one is kept aside), so the
// start's check rebuilds it again.
Result<std::optional<RecoveryReport>> finish_interrupted_repair(const std::filesystem::path& file,
                                                                std::chrono::system_clock::time_point now);

}  // namespace quillo

namespace quillo::repair {

// "db.sqlite.damaged-<time>", numbered on where that name is taken.
std::filesystem::path dated_aside_name(const std::filesystem::path& file, std::chrono::system_clock::time_point now);
// The damaged file gets its dated name beside "db.sqlite" as a second name of the same file,
// with its journals moved along; then one rename puts the rebuilt file in its place.
Status put_in_place(const std::filesystem::path& file, const std::filesystem::path& rebuilt, const std::filesystem::path& kept_as);
Status sync_path(const std::filesystem::path& path, bool folder);
Status rename_path(const std::filesystem::path& from, const std::filesystem::path& to);
void remove_with_journals(const std::filesystem::path& file);

}  // namespace quillo::repair
