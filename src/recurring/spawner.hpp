#pragma once
// Turns every active recurring rule into dated tasks up to a week ahead and moves each rule's
// next spawn date past what it has examined.
#include <string>
#include <vector>

#include "db/db.hpp"
#include "model/clock.hpp"
#include "model/error.hpp"

namespace quillo {

// Days after today that get their tasks already, and days before today that a run still fills in.
inline constexpr long kSpawnAheadDays = 7;
inline constexpr long kCatchUpDays = 366;

// One run: for each active rule (oldest first), each date from its next spawn date up to today + 7
// on which it falls gets a task unless one of the rule's tasks is already scheduled that day (in
// any status); dates more than 366 days before today are passed over. Each rule's tasks and its
// new next spawn date are written in one transaction. Runs are serialised in the process. Answers
// the new task ids in order of creation, or the first error (rules finished before it stay done).
Result<std::vector<std::string>> spawn_recurring_tasks(const Db& db, const Clock& clock);

}  // namespace quillo
