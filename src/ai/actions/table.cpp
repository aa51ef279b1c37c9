/*
 * Collects the action and undo rows of the areas into one table, checks it against the tool
 * catalogue and looks rows up by name. The first call to action_rows builds the rows, runs the
 * check and throws if it finds a fault, so a lookup never works on a table that failed it. The
 * check ties three lists together: the tools declared to the model, the tools answered inline and
 * the rows with their undo types. Adding a tool therefore means adding either a row or an inline
 * name, plus a handler for each undo type the row names. The finished table is shared and
 * read-only.
 */
#include <algorithm>
#include <map>
#include <set>
#include <stdexcept>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "ai/actions/action.hpp"
#include "ai/tools.hpp"

namespace quillo::ai {

// Each area appends its own rows, so the areas do not depend on one another. Names that clash
// between areas are caught afterwards by action_table_faults.
ActionRows build_action_rows() {
  ActionRows rows;
  add_task_actions(rows);
  add_project_actions(rows);
  add_rule_actions(rows);
  add_note_actions(rows);
  add_runtime_actions(rows);
  return rows;
}

// These tools must be in the catalogue and must not have an action row; action_table_faults
// reports either slip.
const std::vector<std::string>& inline_tool_names() {
  static const std::vector<std::string> names{"list_tasks", "read_system_notifications", "read_system_stats"};
  return names;
}

namespace {

const char* kind_name(ActionKind k) { return k == ActionKind::Data ? "data" : "runtime"; }

// Expects a list of groups, each with a "functionDeclarations" list of objects that have a text
// name. Whatever has another shape is skipped without an error; a tool lost that way shows up
// later as an action that is not in the catalogue.
std::vector<std::string> catalogue_names(const SortedJson& declarations) {
  std::vector<std::string> out;
  if (!declarations.is_array()) return out;
  for (const auto& group : declarations) {
    // A group that is no object yields end() itself, so the next test skips it without calling
    // find on it.
    auto it = group.is_object() ? group.find("functionDeclarations") : group.end();
    if (it == group.end() || !it->is_array()) continue;
    for (const auto& d : *it) {
      if (d.is_object() && d.contains("name") && d["name"].is_string()) out.push_back(d["name"].get<std::string>());
    }
  }
  return out;
}

}  // namespace

// Gathers the faults instead of stopping at the first, so one failed start names them together. An
// empty result means the table passed.
std::vector<std::string> action_table_faults(const ActionRows& rows, const SortedJson& tool_declarations,
                                             const std::vector<std::string>& inline_tools) {
  std::vector<std::string> faults;
  std::set<std::string> tools;
  for (auto& name : catalogue_names(tool_declarations)) tools.insert(std::move(name));
  const std::set<std::string> inlined(inline_tools.begin(), inline_tools.end());

  std::map<std::string, int> rows_by_name;
  for (const auto& row : rows.actions) ++rows_by_name[row.name];
  // A declared tool needs exactly one way to be answered: one row, or a place on the inline list.
  // Two rows for a tool are a fault because find_action would only ever reach the first.
  for (const auto& tool : tools) {
    int n = rows_by_name.count(tool) ? rows_by_name[tool] : 0;
    bool is_inline = inlined.count(tool) != 0;
    if (n == 0 && !is_inline) faults.push_back(fmt::format("tool {} has no action row", tool));
    if (n > 1) faults.push_back(fmt::format("tool {} has {} action rows", tool, n));
    if (n > 0 && is_inline) faults.push_back(fmt::format("tool {} is answered inline and has an action row", tool));
  }
  for (const auto& name : inlined) {
    if (!tools.count(name)) faults.push_back(fmt::format("inline tool {} is not in the catalogue", name));
  }

  std::map<std::string, std::vector<const UndoRow*>> undos;
  // The pointers refer into rows.undos, which stays unchanged for the length of this function.
  for (const auto& u : rows.undos) undos[u.type].push_back(&u);
  for (const auto& [type, list] : undos) {
    if (list.size() > 1) faults.push_back(fmt::format("undo type {} has {} handlers", type, list.size()));
    const UndoRow& u = *list.front();
    // A refusal text counts as handling the type. Otherwise the function must match the kind:
    // revert for data, act for runtime.
    bool handled = !u.refused.empty() || (u.kind == ActionKind::Data ? bool(u.revert) : bool(u.act));
    if (!handled) faults.push_back(fmt::format("undo type {} has no {} handler", type, kind_name(u.kind)));
  }

  for (const auto& row : rows.actions) {
    if (!tools.count(row.name)) faults.push_back(fmt::format("action {} is not in the catalogue", row.name));
    if (!row.propose) faults.push_back(fmt::format("action {} cannot be proposed", row.name));
    // Comparing the two bools with != means exactly one of apply and apply_whole: both set or both
    // empty is a fault. A runtime action needs act and neither of the others.
    bool applies = row.kind == ActionKind::Data ? (bool(row.apply) != bool(row.apply_whole)) && !row.act
                                                : bool(row.act) && !row.apply && !row.apply_whole;
    if (!applies) faults.push_back(fmt::format("action {} has not exactly the apply of a {} action", row.name,
                                               kind_name(row.kind)));
    if (row.undo_types.empty()) faults.push_back(fmt::format("action {} writes no undo type", row.name));
    for (const auto& type : row.undo_types) {
      auto it = undos.find(type);
      // An undo row must be of the same kind as the action that writes its type, since the kinds
      // use different handler functions. A refused type is exempt, as no handler of it would run.
      if (it == undos.end()) {
        faults.push_back(fmt::format("undo type {} of action {} has no handler", type, row.name));
      } else if (it->second.front()->kind != row.kind && it->second.front()->refused.empty()) {
        faults.push_back(fmt::format("undo type {} of {} action {} has a {} handler", type, kind_name(row.kind),
                                     row.name, kind_name(it->second.front()->kind)));
      }
    }
  }
  return faults;
}

const ActionRows& action_rows() {
  // The language runs this initializer once, even with several threads calling. If it throws, the
  // static stays uninitialized and the next call tries again. The table is never deleted, so
  // pointers into it hold until the process ends.
  static const ActionRows* rows = [] {
    auto* built = new ActionRows(build_action_rows());
    auto faults = action_table_faults(*built, build_tool_declarations(), inline_tool_names());
    if (!faults.empty()) throw std::logic_error(fmt::format("the action table is broken: {}", fmt::join(faults, "; ")));
    return built;
  }();
  return *rows;
}

// Returns null for an unknown name, which the caller has to check. The pointer leads into the
// shared table and is not the caller's to free.
const ActionRow* find_action(std::string_view name) {
  const auto& list = action_rows().actions;
  auto it = std::find_if(list.begin(), list.end(), [&](const ActionRow& r) { return r.name == name; });
  return it == list.end() ? nullptr : &*it;
}

// Works as find_action does, over the undo rows. A refused type is found too, so a non-null result
// does not mean that there is a handler to call.
const UndoRow* find_undo(std::string_view type) {
  const auto& list = action_rows().undos;
  auto it = std::find_if(list.begin(), list.end(), [&](const UndoRow& r) { return r.type == type; });
  return it == list.end() ? nullptr : &*it;
}

}  // namespace quillo::ai
