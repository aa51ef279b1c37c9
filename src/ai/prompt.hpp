#pragma once
// The co-pilot's system text: fixed instructions, then a snapshot of the user's day read afresh
// for every turn (date and offset, working hours, the last seven days, open projects, today's
// tasks, active recurring rules).
#include <string>

#include "db/db.hpp"
#include "model/clock.hpp"

namespace quillo::ai {

Result<std::string> build_system_prompt(const Db& db, const Clock& clock);

}  // namespace quillo::ai
