#pragma once
// The rowids of a long list in its order, so that its later pages are read by rowid instead of
// skipping every row before them (a page at 12,000 rows in cost 27 ms). The paged task lists
// keep theirs here.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "db/pool.hpp"
#include "model/error.hpp"

namespace quillo {

using RowOrder = std::shared_ptr<const std::vector<std::int64_t>>;

// One list is kept, under `key`, while nothing is written to the file and for at most `keep`;
// otherwise `read` reads it again. Nothing is kept from a read that a write may have overlapped.
Result<RowOrder> kept_row_order(const Db& db, const std::string& key, std::chrono::milliseconds keep,
                                const std::function<Result<std::vector<std::int64_t>>()>& read);

// Forgets the kept list once it was read `quiet` ago (the database's care sheds it with the
// connections' cached pages).
void shed_kept_row_order(std::chrono::milliseconds quiet);

}  // namespace quillo
