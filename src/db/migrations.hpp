#pragma once
// The schema of "db.sqlite", made and kept current by an ordered list of forward-only migrations.
// Each applied migration is recorded in `schema_migrations` with a SHA-384 checksum of its SQL.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "db/db.hpp"
#include "model/error.hpp"

namespace quillo {

struct Migration {
  std::int64_t version;
  std::string description;
  std::string sql;
  // Rebuilds a table that others reference: runs with foreign keys off (so dropping the old table
  // does not cascade into its children) and is checked with foreign_key_check before commit.
  bool rebuilds_referenced_table = false;
};

inline constexpr std::string_view kMigrationsTable = "schema_migrations";

// The built-in list, versions 1.. in ascending order without gaps.
const std::vector<Migration>& builtin_migrations();

// SHA-384 of the SQL text (48 bytes).
std::vector<std::uint8_t> migration_checksum(std::string_view sql);

// Brings the database up to the given list (the built-in one by default). Every failure is
// AppError::Migrate. Nothing runs when the bookkeeping records a version the list lacks, a changed
// checksum or a partly applied migration.
Status run_migrations(const Db& db);
Status run_migrations(const Db& db, std::span<const Migration> list);
// Told, before the first of them runs, how many migrations an existing file is about to go
// through (never for a new file, nor when nothing is to run).
using UpgradeStarting = std::function<void(std::size_t pending)>;
Status run_migrations(const Db& db, std::span<const Migration> list, const UpgradeStarting& on_upgrade);

// Drops and makes again both full-text indexes with their triggers, filled from the rows.
const std::string& search_index_rebuild_sql();

}  // namespace quillo
