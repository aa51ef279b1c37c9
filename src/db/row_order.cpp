/*
 * Keeps the last list of row ids read, so that asking again for the same key on an unchanged file
 * needs no new read. The single slot is shared by all callers under one mutex, which is not held
 * while the caller's read runs.
 */
#include "db/row_order.hpp"

#include <mutex>
#include <optional>

namespace quillo {

namespace {
struct KeptOrder {
  std::uint64_t mark = 0;  // the file's write mark when it was read
  std::string key;
  std::chrono::steady_clock::time_point at{};
  RowOrder rows;
};

std::mutex& kept_mu() {
  // Never deleted, so the mutex and the slot can still be used while other statics are destroyed
  // at exit.
  static auto* mu = new std::mutex();
  return *mu;
}
KeptOrder& kept() {
  static auto* order = new KeptOrder();
  return *order;
}
}  // namespace

Result<RowOrder> kept_row_order(const Db& db, const std::string& key, std::chrono::milliseconds keep,
                                const std::function<Result<std::vector<std::int64_t>>()>& read) {
  if (!db) return AppError::db("database is not open");
  // A write mark belongs to one file, so the mark alone tells the files apart.
  const std::optional<std::uint64_t> before = db.write_mark();
  {
    std::lock_guard lock(kept_mu());
    const KeptOrder& k = kept();
    const bool fresh = before && k.rows && k.mark == *before && k.key == key &&
                       std::chrono::steady_clock::now() - k.at < keep;
    if (fresh) return k.rows;
    kept() = {};
  }
  auto rows = std::make_shared<const std::vector<std::int64_t>>(QTRY(read()));
  const std::optional<std::uint64_t> after = db.write_mark();
  // A write during the read changes the mark, so those rows are returned but not kept. Without a
  // mark nothing is kept either.
  if (before && after == before) {
    std::lock_guard lock(kept_mu());
    kept() = {*before, key, std::chrono::steady_clock::now(), rows};
  }
  return RowOrder(std::move(rows));
}

void shed_kept_row_order(std::chrono::milliseconds quiet) {
  std::lock_guard lock(kept_mu());
  if (std::chrono::steady_clock::now() - kept().at >= quiet) kept() = {};
}

}  // namespace quillo
