#pragma once
// The agent's actions as table rows, as commands are: one row per action the model can call
// (its kind, whether it always asks, how it is proposed and applied, the event it sends and the
// undo records it can write), and one row per undo record type (how it is taken back). Each area
// adds its rows from its own file (tasks.cpp, projects.cpp, rules.cpp, notes.cpp, runtime.cpp).
//
// The process's table is checked when it is first built (set-up builds it): every tool of the
// catalogue has an action row or is answered inline, and every undo type a row can write has a
// handler of the same kind. A broken table throws std::logic_error, so it never ships quietly.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "ai/provider.hpp"
#include "app/app.hpp"
#include "db/db.hpp"
#include "db/note_attachments.hpp"
#include "model/records.hpp"

namespace quillo::ai {

// Data actions change stored records: the change and its applied-action record commit together.
// Runtime actions act on the running program (timer, window): the effect first, then its record.
enum class ActionKind { Data, Runtime };

// What proposing writes: the payload applying reads, and what the page shows.
struct Proposal {
  SortedJson payload;
  SortedJson preview;
};

// What applying did: the applied-action record's result and its undo record ({"type", ...}).
struct Outcome {
  SortedJson result;
  SortedJson undo;
};

// Writes the applied-action record of an outcome, in the transaction given.
using RecordFn = std::function<Result<AppliedAction>(Tx& tx, const Outcome& outcome)>;

struct ActionRow {
  std::string name;  // the catalogue tool's name, which is also the applied action's type
  ActionKind kind = ActionKind::Data;
  bool always_asks = false;  // never applied without the user, whatever the auto-apply setting
  // Validates the model's arguments; writes nothing.
  std::function<Result<Proposal>(App& app, const SortedJson& args)> propose;
  // Data rows: the change, in the transaction its record commits in. Rows that must manage the
  // transaction themselves (files to remove once it has committed) set `apply_whole` instead.
  std::function<Result<Outcome>(App& app, Tx& tx, const SortedJson& payload)> apply;
  std::function<Result<AppliedAction>(App& app, const SortedJson& payload, const RecordFn& record)> apply_whole;
  // Runtime rows: the effect; its record is written after it.
  std::function<Result<Outcome>(App& app, const SortedJson& payload)> act;
  // The events sent, in order, before "task:updated" once applied.
  std::vector<std::string> events;
  // Every undo record type `apply`, `apply_whole` or `act` can write.
  std::vector<std::string> undo_types;
};

struct UndoRow {
  std::string type;
  ActionKind kind = ActionKind::Data;
  // Data: reverts inside the transaction that marks the record undone; `doomed` receives the
  // attachment files of what it deletes, removed once that has committed.
  std::function<Status(App& app, Tx& tx, const SortedJson& undo, std::vector<AttachmentFile>& doomed)> revert;
  // Runtime: reverts the effect after the record has been claimed.
  std::function<Status(App& app, const SortedJson& undo)> act;
  // Set for a record that cannot be taken back: the reason, given before anything is touched.
  std::string refused;
};

struct ActionRows {
  std::vector<ActionRow> actions;
  std::vector<UndoRow> undos;
};

// Each area's rows.
void add_task_actions(ActionRows& rows);
void add_project_actions(ActionRows& rows);
void add_rule_actions(ActionRows& rows);
void add_note_actions(ActionRows& rows);
void add_runtime_actions(ActionRows& rows);

// Every area's rows, unchecked.
ActionRows build_action_rows();

// The catalogue's tool names that are answered at once rather than proposed.
const std::vector<std::string>& inline_tool_names();

// Every fault of `rows` against the catalogue `tool_declarations` (build_tool_declarations()'s
// form) and the inline tools, one line each; empty when the table is whole: each catalogue tool
// has exactly one action row or is inline, each row is a catalogue tool, each row has the
// functions its kind calls for, and each undo type a row can write has one handler of its kind.
std::vector<std::string> action_table_faults(const ActionRows& rows, const SortedJson& tool_declarations,
                                             const std::vector<std::string>& inline_tools);

// The process's rows, built and checked on first use and never destroyed; throws
// std::logic_error naming the faults when the check fails.
const ActionRows& action_rows();

const ActionRow* find_action(std::string_view name);
const UndoRow* find_undo(std::string_view type);

}  // namespace quillo::ai
