#pragma once
// A task-row step the timer needs until the task store offers it.
#include <string>

#include "db/db.hpp"
#include "model/error.hpp"

namespace quillo {

// Status "skipped", nothing else; NotFound when no task has the id.
Status set_task_skipped(const Db& db, const std::string& id);

}  // namespace quillo
