#pragma once
// The task commands: listing, creating, changing, ordering, searching and exporting tasks,
// stale tasks and project templates.
#include <string>

#include "ipc/command.hpp"
#include "model/records.hpp"

namespace quillo {

class CommandTable;

Result<CommandReply> list_tasks(CallContext& ctx, const Json& args);
Result<Json> create_task(CallContext& ctx, const Json& args);
Result<Json> update_task(CallContext& ctx, const Json& args);
Result<Json> delete_task(CallContext& ctx, const Json& args);
Result<Json> complete_task(CallContext& ctx, const Json& args);
Result<Json> reorder_task(CallContext& ctx, const Json& args);
Result<Json> list_task_children(CallContext& ctx, const Json& args);
Result<Json> count_children(CallContext& ctx, const Json& args);
Result<Json> count_tasks_by_project(CallContext& ctx, const Json& args);
Result<CommandReply> list_tasks_page(CallContext& ctx, const Json& args);
Result<CommandReply> search_tasks(CallContext& ctx, const Json& args);
Result<Json> duplicate_task(CallContext& ctx, const Json& args);
Result<Json> pin_task(CallContext& ctx, const Json& args);
Result<Json> list_stale_tasks(CallContext& ctx, const Json& args);
Result<Json> seed_project_from_template(CallContext& ctx, const Json& args);
Result<Json> export_ics(CallContext& ctx, const Json& args);

// Sends "task:created" / "task:updated" with the task as payload; the outcome is the shell's.
Status emit_task_event(const App& app, std::string_view name, const Task& task);

// list_tasks ... list_tasks_page, in table order.
void register_task_commands(CommandTable& table);

}  // namespace quillo
