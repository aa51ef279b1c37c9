#pragma once
// The new file made fit to be put in place, and checked: its text made valid UTF-8, its search
// indexes made again from the recovered rows, the current schema (what lost its schema row made
// again), SQLite's integrity check. Each runs on a connection of the attempt's, so a quit
// interrupts it.
#include <filesystem>

#include "db/repair/attempt.hpp"
#include "db/repair/raw_file.hpp"
#include "model/error.hpp"

namespace quillo::repair {

// A file at the current schema, made by the migrations as a new start makes one.
Status migrate_file(const std::filesystem::path& file);
Status drop_triggers(RawFile& f);
// A search index that came back without the pieces it is kept in cannot be opened, so not dropped
// either: its entry is taken out of the schema (read again on the next open).
void forget_broken_search_indexes(const std::filesystem::path& fresh, Attempt& attempt);
// Text that is not well-formed UTF-8 held as it reads (U+FFFD for each bad byte). Triggers first
// dropped: the search indexes are made again after.
Status make_text_valid(RawFile& f);
// Whatever of the search indexes came back is thrown away; they are filled again from the rows.
void rebuild_search_indexes(RawFile& f);
// The rebuilt file brought to the current migration and compared with the schema the migrations
// make in `reference`: indexes and triggers whose schema rows were lost are made again; any other
// difference fails it.
Status bring_to_current_schema(const std::filesystem::path& fresh, const std::filesystem::path& reference, Attempt& attempt);
Status check_integrity(RawFile& f);

}  // namespace quillo::repair
