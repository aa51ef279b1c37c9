#pragma once
// Whether "db.sqlite" is whole, and the rebuild of a damaged one from what can still be read.
// The library here has no recovery of its own: the `sqlite3` program does the reading, as a child
// process over the damaged file (its .recover where it has one that works, else its .dump). A
// file whose header is damaged is read through a copy with the header written again from its
// pages; one whose schema is lost is read page by page by our own reader (db/pages.hpp).
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "db/db.hpp"
#include "model/error.hpp"

namespace quillo {

struct HealthReport {
  bool damaged = false;
  std::vector<std::string> findings;  // SQLite's own lines, the first few
};

// PRAGMA quick_check on a pooled connection. A file too damaged for the check to run counts as
// damaged (its error is the finding); other failures (a busy pool) are errors.
Result<HealthReport> quick_check(const Db& db);

struct TableRows {
  std::string table;
  std::optional<std::int64_t> before;  // what the damaged file still reported; none when it could not say
  std::int64_t after = 0;              // what the rebuilt file holds
};

struct RecoveryReport {
  std::filesystem::path file;     // the rebuilt "db.sqlite"
  std::filesystem::path kept_as;  // the damaged file, under its dated name
  std::vector<TableRows> tables;  // by table name
  bool resumed = false;           // an earlier run's rebuild was found unfinished and done again (or put in place)
  // Attachment files no row names any more, moved into the folder below rather than removed.
  std::filesystem::path recovered_attachments;
  std::vector<std::string> kept_attachment_files;
};

// How far a rebuild has come, from 0 to 1; called from the rebuilding thread.
using RepairProgress = std::function<void(double)>;

// The files a rebuild writes beside "db.sqlite" while it runs (the text read from the damaged
// file, the new file) all begin with "db.sqlite.recovering", with names of each attempt's own: a
// `sqlite3` still running from a run that was killed writes only its own. The new file, once
// complete and synced, is "db.sqlite.rebuilt". The damaged file stays "db.sqlite" until that is
// renamed over it.
std::filesystem::path rebuilt_path(const std::filesystem::path& file);
// The files of rebuilds begun and not finished.
std::vector<std::filesystem::path> partial_rebuilds(const std::filesystem::path& file);
void remove_partial_rebuilds(const std::filesystem::path& file);

// Rebuilds the damaged `file` (no connection may be open on it): `sqlite3` writes what it can
// read into a new file beside it, the search indexes are made again from the recovered rows, the
// new file is synced, the damaged one (with its journals) is kept as "db.sqlite.damaged-<UTC
// time>", and one rename puts the new file in its place. Until that rename "db.sqlite" is the
// damaged file: a rebuild that fails or is cut short leaves it as it was. `sqlite3` is looked up
// on PATH unless given.
// The new file is put in place only when every statement of the rebuild ran, it passes
// integrity_check, it holds the schema of the current migration, and no table the damaged file
// has readable rows in came back empty. Before it begins, the free room beside the file is
// weighed against what the rebuild needs; short of it, the error begins with kShortOfRoom.
Result<RecoveryReport> rebuild_database_file(const std::filesystem::path& file, std::chrono::system_clock::time_point now,
                                             const std::string& sqlite3_program = {}, const RepairProgress& progress = {});

// What the rebuild needs beside the file: the text read from it and the new file (about the
// damaged file's size each, its indexes included), and a copy where its header is written again.
std::uint64_t room_for_rebuild(const std::filesystem::path& file);
// The free room in a folder, for this user; none when it cannot be asked. Tests stand in a
// small disk with `set_free_room_reader` (an empty one asks the file system again).
using FreeRoomReader = std::function<std::optional<std::uint64_t>(const std::filesystem::path& folder)>;
void set_free_room_reader(FreeRoomReader reader);
inline constexpr const char* kShortOfRoom = "there is not enough free room to rebuild it";
bool short_of_room(const AppError& error);
// The quit stops a rebuild that runs (its `sqlite3` is ended); the rebuild then fails with
// kStoppedByQuit and leaves "db.sqlite" the damaged file as it was.
void stop_repairs();
inline constexpr const char* kStoppedByQuit = "the rebuild was stopped by the quit";
bool stopped_by_quit(const AppError& error);

// The same under a running pool: new callers are held back while it runs, then open their
// connections on the rebuilt file.
Result<RecoveryReport> recover_database(const Db& db, std::chrono::system_clock::time_point now,
                                        const std::string& sqlite3_program = {}, const RepairProgress& progress = {});

// At start, before "db.sqlite" is opened: a rebuild that an earlier run completed but did not
// put in place is put in place now (answered as a report, resumed). A rebuild an earlier run (or
// an earlier version) left half done while "db.sqlite" was missing, or was a new empty file made
// in its absence, gets the damaged file back as "db.sqlite" (the empty one is kept aside), so the
// start's check rebuilds it again.
Result<std::optional<RecoveryReport>> finish_interrupted_repair(const std::filesystem::path& file,
                                                                std::chrono::system_clock::time_point now);

// A repair made while the file was opened (one that could not be opened otherwise, or an earlier
// run's rebuild put in place), kept for the start's check to tell the user of.
void keep_repair_done_at_open(RecoveryReport report);
std::optional<RecoveryReport> take_repair_done_at_open(const std::filesystem::path& file);

// The title and text of the dialog that tells the user.
inline constexpr const char* kRepairedTitle = "Quillo repaired its data file";
inline constexpr const char* kNotRepairedTitle = "Quillo's data file is damaged";
std::string recovery_message(const RecoveryReport& report);
std::string failed_recovery_message(const std::filesystem::path& file, const AppError& error);
// Megabytes as the messages give them ("12.5 MB", "310 MB").
std::string megabytes(std::uint64_t bytes);

}  // namespace quillo
