#pragma once
// Opening the one database at start-up: the data folder, "db.sqlite", the schema migrations and
// the first project.
#include <filesystem>

#include "db/db.hpp"
#include "model/error.hpp"
#include "runtime/clock.hpp"

namespace quillo {

inline constexpr const char* kAppIdentifier = "co.vem.corvel";
inline constexpr const char* kDatabaseFileName = "db.sqlite";

// $XDG_DATA_HOME/co.vem.corvel, else ~/.local/share/co.vem.corvel. Empty when neither
// XDG_DATA_HOME nor a home folder can be found (the caller cannot start then).
std::filesystem::path default_data_dir();

// Creates the folder (a failure there shows up as the open's error), opens the pool on
// "db.sqlite", migrates (failures are Migrate) and stores the project "Inbox" when there is no
// project at all. Other failures are Db.
Result<Db> open_database(const std::filesystem::path& data_dir, Clock& clock, PoolOptions options = {});

}  // namespace quillo
