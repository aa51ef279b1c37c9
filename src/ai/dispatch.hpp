#pragma once
// What the chat agent does with the model's tool calls: answers the read-only tools at once,
// turns every other call into a proposal (validated, with a preview, writing nothing), applies a
// proposal with its undo record, and takes an applied action back.
//
//   auto proposal = QTRY(ai::propose_action(app, "create_task", args));
//   SortedJson applied = QTRY(ai::apply_proposal(app, proposal));   // the applied-action record
//   ai::emit_domain_event(app, proposal.action_type);
//   ...
//   QTRY(ai::undo_applied_action(app, applied["id"]));
#include <optional>
#include <string>
#include <string_view>

#include "ai/pending.hpp"
#include "app/app.hpp"
#include "model/records.hpp"

namespace quillo::ai {

// The first `n` characters (code points) of `text`; nothing marks the cut.
std::string truncate_chars(std::string_view text, std::size_t n);

// The project `text` names: the one with that id (archived or not), else the first open project,
// by position, whose name equals it with A-Z taken as a-z. None when neither; never creates one.
Result<std::optional<Project>> find_project(const Db& db, const std::string& text);

// "list_tasks", "read_system_notifications", "read_system_stats".
bool is_inline_tool(std::string_view name);
Result<SortedJson> run_inline_tool(App& app, const std::string& name, const SortedJson& args);

// The four tools that act on the running program rather than on stored records.
bool is_runtime_action(std::string_view action_type);

Result<ProposedAction> propose_action(App& app, const std::string& name, SortedJson args);

// Deletes are never applied without the user, whatever the auto-apply setting says.
bool needs_confirmation(std::string_view action_type);

// Data actions: the change and its applied-action record commit together or not at all.
Result<SortedJson> apply_action(App& app, const ProposedAction& action,
                                const std::optional<std::string>& chat_message_id = std::nullopt);
// Jolt, quick break and focus mode: the effect first, then its record.
Result<SortedJson> apply_runtime(App& app, const ProposedAction& action,
                                 const std::optional<std::string>& chat_message_id = std::nullopt);
// Whichever of the two the action type calls for.
Result<SortedJson> apply_proposal(App& app, const ProposedAction& action,
                                  const std::optional<std::string>& chat_message_id = std::nullopt);

// The change events of an applied action type ("task:updated" for every type, after the
// project or note event of the types that have one).
void emit_domain_event(App& app, std::string_view action_type);

// Reverts the action and marks its record undone. Refused for a record already undone, for a
// deleted project, for a created project that has filled up since, and for a Jolt, break or
// window mode that has moved on in the meantime.
Status undo_applied_action(App& app, const std::string& applied_id);

}  // namespace quillo::ai
