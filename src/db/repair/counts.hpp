#pragma once
// What a table holds, before the rebuild (what the damaged file still says) and after it (what the
// new file holds), for the report the user reads.
#include <filesystem>
#include <string>
#include <vector>

#include "db/repair/attempt.hpp"
#include "db/repair/outcome.hpp"
#include "db/repair/raw_file.hpp"
#include "model/error.hpp"

namespace quillo::repair {

// The search indexes, derived from the rows: made again, never counted.
inline constexpr const char* kSearchIndexes[] = {"notes_fts", "tasks_fts"};

// The tables a report counts: every plain table but the bookkeeping of the migrations and the
// pieces of the search indexes, which are made again from the rows.
Result<std::vector<std::string>> counted_tables(RawFile& f);
bool is_search_index(const std::string& table);
// Counts of the damaged file, taken before the rebuild reads it; empty when its schema cannot be read.
std::vector<TableRows> count_before(const std::filesystem::path& damaged, Attempt& attempt);
// The rebuilt file's counts, joined to those of before by table.
Status count_after(RawFile& f, std::vector<TableRows>& tables);
// Whether any row of the table can be read from its first or its last end (along the table
// itself: an index that still reads holds no row).
bool any_row_readable(const std::filesystem::path& file, const std::string& table);

}  // namespace quillo::repair
