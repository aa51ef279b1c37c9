#pragma once
// Task rows written straight from the statement as the JSON text of their compact form, for the
// long lists of the task commands: the same text as dump_json(Json(tasks)) and the same decode
// failures as decode_task_row, without building a Task or a Json tree per row.
#include <string>

#include "db/db.hpp"

namespace quillo {

// Runs `stmt` (which selects the columns of `tasks`) and answers the rows as a JSON array.
Result<std::string> fetch_tasks_json(const Db& db, const Stmt& stmt);

// Appends `text` as a JSON string, escaped as dump_json does. Fails with DecodeError naming
// `column` when the text is not well-formed UTF-8, as the row decoders do.
void append_json_string(std::string& out, std::string_view text, std::string_view column);

}  // namespace quillo
