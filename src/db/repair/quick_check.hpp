#pragma once
// Whether "db.sqlite" is whole, asked of the pool's file at start.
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

}  // namespace quillo
