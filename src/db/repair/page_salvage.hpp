#pragma once
// The rows of a file whose schema cannot be read (its first page lost), read off its pages into
// a new file that has our own schema. We know our tables' columns: each table b-tree found goes
// to the table the schema rows found beside it name, else to the one of ours its rows fit (their
// column count, their types, and the shape of ids, days and times in them).
#include <cstdint>
#include <map>
#include <set>
#include <string>

#include <sqlite3.h>

#include "db/repair/attempt.hpp"
#include "db/repair/pages.hpp"
#include "model/error.hpp"

namespace quillo {

struct PageSalvage {
  std::map<std::string, std::int64_t> rows_found;  // by table, as read off the pages
  std::size_t trees_unmatched = 0;                 // table b-trees no table of ours fits
  std::size_t cells_unreadable = 0;
  // Tables of ours the pages show were empty: a schema row found names an empty page as the
  // table's root. A table neither found nor here may have lost its rows.
  std::set<std::string> found_empty;
};

// Copies every row found into `fresh` (a connection to a file at the current schema, its tables
// emptied first), in one transaction. The search indexes' pieces and the migrations' bookkeeping
// are not copied: the new file has its own. `fresh` must have no triggers.
// A quit stops the copy at its next row (the answer is then the attempt's stop).
Result<PageSalvage> copy_rows_from_pages(const pages::PageFile& damaged, sqlite3* fresh, repair::Attempt& attempt);
// Adds to the named tables of `fresh` the rows found on pages that the library did not reach (a
// table's interior page lost leaves its leaves unnamed), keeping the rows it has.
Result<PageSalvage> add_rows_from_pages(const pages::PageFile& damaged, sqlite3* fresh, const std::set<std::string>& tables,
                                        repair::Attempt& attempt);

}  // namespace quillo
