#pragma once
// The task store: the SQL on `tasks`.
#include <string_view>

#include "db/db.hpp"
#include "model/error.hpp"
#include "model/ids.hpp"
#include "model/records.hpp"

namespace quillo {

// One task by id; NotFound when no row has it.
Result<Task> get_task(const Db& db, std::string_view id);

// Sets status "done" and completed_at = now (also on a task already done) and reads the task
// back. Changes no other column; an unknown id changes nothing and the read-back is NotFound.
Result<Task> mark_task_done(const Db& db, Instant now, std::string_view id);

}  // namespace quillo
