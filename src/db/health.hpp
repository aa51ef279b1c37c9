#pragma once
// Whether "db.sqlite" is whole, and the rebuild of a damaged one from what can still be read.
// The library here has no recovery of its own: the `sqlite3` program does the reading, as a child
// process over the damaged file (its .recover where it has one that works, else its .dump).
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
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

struct RecoveryReport {
  std::filesystem::path file;     // the rebuilt "db.sqlite"
  std::filesystem::path kept_as;  // the damaged file, under its dated name
  std::vector<std::pair<std::string, std::int64_t>> tables;  // rows that came back, by table
};

// Swaps the pool's file for a rebuilt one: the damaged file (and its journals) is kept aside as
// "db.sqlite.damaged-<UTC time>", `sqlite3` writes what it can read of it into a new file,
// the search indexes are made again from the recovered rows, and the new file takes the old one's
// place. The pool opens its next connections on it. When the rebuild fails the damaged file is
// put back as it was. `sqlite3` is looked up on PATH unless given.
Result<RecoveryReport> recover_database(const Db& db, std::chrono::system_clock::time_point now,
                                        const std::string& sqlite3_program = {});

// The title and text of the dialog that tells the user.
inline constexpr const char* kRepairedTitle = "Quillo repaired its data file";
inline constexpr const char* kNotRepairedTitle = "Quillo's data file is damaged";
std::string recovery_message(const RecoveryReport& report);
std::string failed_recovery_message(const std::filesystem::path& file, const AppError& error);

}  // namespace quillo
