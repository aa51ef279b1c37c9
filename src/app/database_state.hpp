#pragma once
// What the windows are told of the data file while the program runs: get_database_state, and the
// events "database:repairing" and "database:damaged". Kept by the database care (database_care.hpp).
#include <atomic>

namespace quillo {

struct DatabaseState {
  std::atomic<bool> repairing{false};
  // A statement found the file damaged after the start's check: the next start repairs it.
  std::atomic<bool> damaged{false};
  std::atomic<bool> checked{false};        // the start's check is over
  std::atomic<bool> damage_unsaid{false};  // damage found while the check still ran
};

}  // namespace quillo
