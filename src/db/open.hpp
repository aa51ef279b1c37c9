#pragma once
// Opening the one database at start-up: the data folder, "db.sqlite", the schema migrations and
// the first project.
#include <filesystem>
#include <optional>

#include "db/db.hpp"
#include "db/repair/rebuild.hpp"
#include "db/migrations.hpp"
#include "model/clock.hpp"
#include "model/error.hpp"

namespace quillo {

inline constexpr const char* kAppIdentifier = "co.vem.corvel";
inline constexpr const char* kDatabaseFileName = "db.sqlite";

// $XDG_DATA_HOME/co.vem.corvel, else ~/.local/share/co.vem.corvel. Empty when neither
// XDG_DATA_HOME nor a home folder can be found (the caller cannot start then).
std::filesystem::path default_data_dir();

// Creates the folder, checks that the folder and the database files can be written (a
// write-protected one fails here, by name, rather than at every later write), waits for any other
// process that is opening the same file (one at a time, under open_lock_file), keeps a zero-byte
// database file aside (see below), opens the pool on "db.sqlite", migrates (failures are
// Migrate) and stores the project "Inbox" when there is no project at all. Other failures are Db.
// `on_upgrade` hears when an existing file is about to go through migrations (see run_migrations).
// A rebuild an earlier run left unfinished is finished or begun again first (see
// finish_interrupted_repair). A file that cannot be opened as it is damaged is rebuilt from what
// can be read of it (`on_repair` hears how far it has come), and the start's check tells the user;
// one from which nothing can be read, or that is not a database, is refused with its path and
// what the user can do about it. A quit (stop_repairs, or stop_lock_waits before it) stops that
// rebuild at its next step: the open then fails with kOpenStopped, the file as it was. Every
// refusal's detail is in the user's words (the start shows it as it is).
Result<Db> open_database(const std::filesystem::path& data_dir, Clock& clock, PoolOptions options = {},
                         const UpgradeStarting& on_upgrade = {}, const RepairProgress& on_repair = {});
// Held while a process opens, upgrades and seeds the database (see open_database).
std::filesystem::path open_lock_file(const std::filesystem::path& data_dir);
// The failure of an open given up because the program is quitting (see stop_lock_waits).
inline constexpr const char* kOpenStopped = "the start was stopped: the program is quitting";

// Whether a failed open or statement says the file is damaged (or is no database at all).
bool damage_found(const AppError& error);

// The refusal for a file the pool could not open: what is wrong, where, and what to do.
AppError open_refusal(const std::filesystem::path& file, const AppError& error);

// A "db.sqlite" of zero bytes (what a failed copy or a full disk leaves behind) would otherwise be
// taken for a new, empty database. It is renamed "db.sqlite.empty-<UTC time>" with its journal
// files, and logged, so nothing is replaced unseen. Answers the new name, or none when there was
// nothing to move.
Result<std::optional<std::filesystem::path>> set_aside_empty_database(const std::filesystem::path& data_dir,
                                                                      std::chrono::system_clock::time_point now);

// Db when the folder, or an existing database file or journal, cannot be written by this process.
Status check_database_writable(const std::filesystem::path& data_dir);

}  // namespace quillo
