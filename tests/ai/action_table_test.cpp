/*
 * Holds the assistant's action rows against the tool catalogue. The table as built must have no
 * faults, and each copy damaged on purpose must give the exact fault text that names the damage.
 * Cases change a table of their own from build_action_rows, while the checks on kinds, asking and
 * undo types read the one behind action_rows. Both sides use the real declarations and inline
 * names, so a tool added to the catalogue needs a row or an inline entry before these tests pass.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

#include "ai/actions/action.hpp"
#include "ai/tools.hpp"

namespace quillo::ai {
namespace {

// Catalogue and inline names are the real ones here, so a fault can come only from what a case did
// to the rows.
std::vector<std::string> faults_of(const ActionRows& rows) {
  return action_table_faults(rows, build_tool_declarations(), inline_tool_names());
}

// Compares whole texts, not parts of them. One broken rule may bring further faults along, and
// those are tolerated as long as the expected one is among them.
bool mentions(const std::vector<std::string>& faults, const std::string& text) {
  return std::any_of(faults.begin(), faults.end(), [&](const std::string& f) { return f == text; });
}

// The pointer leads into rows.actions, so a push_back or erase there ends its use. Cases
// dereference it directly: a name they ask for must be in the built table.
ActionRow* row_named(ActionRows& rows, const std::string& name) {
  for (auto& r : rows.actions)
    if (r.name == name) return &r;
  return nullptr;
}

TEST(ActionTable, EveryCatalogueToolHasOneRowOrIsInlineAndEveryUndoTypeAHandler) {
  // Compared with an empty list instead of asking empty(), so a failure prints the faults
  // themselves.
  EXPECT_EQ(faults_of(build_action_rows()), std::vector<std::string>{});
  EXPECT_NO_THROW(action_rows());

  const SortedJson catalogue = build_tool_declarations();
  std::set<std::string> tools;
  for (const auto& d : catalogue[0]["functionDeclarations"]) tools.insert(d["name"]);
  std::set<std::string> covered(inline_tool_names().begin(), inline_tool_names().end());
  for (const auto& r : action_rows().actions) covered.insert(r.name);
  // Equality of the sets works both ways: it catches a tool nobody answers and a row or inline
  // name the catalogue lacks. A doubled row vanishes in a set; the fault check above is what finds
  // it.
  EXPECT_EQ(covered, tools);
  for (const auto& r : action_rows().actions) {
    for (const auto& type : r.undo_types) EXPECT_NE(find_undo(type), nullptr) << r.name << " writes " << type;
  }
}

TEST(ActionTable, KindsAndAsking) {
  std::set<std::string> runtime, asks;
  for (const auto& r : action_rows().actions) {
    if (r.kind == ActionKind::Runtime) runtime.insert(r.name);
    if (r.always_asks) asks.insert(r.name);
  }
  // Exact lists on purpose: an action that becomes Runtime, or starts or stops asking, has to be
  // changed here too.
  EXPECT_EQ(runtime, (std::set<std::string>{"start_jolt", "start_quick_break", "enter_focus_mode", "exit_focus_mode"}));
  EXPECT_EQ(asks, (std::set<std::string>{"delete_task", "delete_project", "delete_recurring_rule"}));
}

// Each case breaks one rule of a whole table; the check must name it.
TEST(ActionTable, TheCheckFailsWhenARuleIsBroken) {
  struct Case {
    const char* what;
    std::function<void(ActionRows&)> breaks;
    std::string fault;
  };
  const std::vector<Case> cases = {
      {"a catalogue tool without a row",
       [](ActionRows& r) { std::erase_if(r.actions, [](const ActionRow& a) { return a.name == "snooze_task"; }); },
       "tool snooze_task has no action row"},
      {"a row twice",
       [](ActionRows& r) { r.actions.push_back(*row_named(r, "pin_task")); },
       "tool pin_task has 2 action rows"},
      {"a row the catalogue does not offer",
       [](ActionRows& r) {
         // A full copy under another name, so the row is sound in everything but its place in the
         // catalogue.
         ActionRow extra = *row_named(r, "pin_task");
         extra.name = "unpin_everything";
         r.actions.push_back(extra);
       },
       "action unpin_everything is not in the catalogue"},
      {"an inline tool with a row",
       [](ActionRows& r) {
         ActionRow extra = *row_named(r, "pin_task");
         extra.name = "list_tasks";
         r.actions.push_back(extra);
       },
       "tool list_tasks is answered inline and has an action row"},
      {"an undo type without a handler",
       [](ActionRows& r) { std::erase_if(r.undos, [](const UndoRow& u) { return u.type == "recreate_task"; }); },
       "undo type recreate_task of action delete_task has no handler"},
      {"an undo type written but never declared",
       [](ActionRows& r) { row_named(r, "save_note")->undo_types = {"forget_note"}; },
       "undo type forget_note of action save_note has no handler"},
      {"an undo handler of the other kind",
       [](ActionRows& r) { row_named(r, "start_jolt")->undo_types = {"restore_task"}; },
       "undo type restore_task of runtime action start_jolt has a data handler"},
      {"an undo row without its function",
       [](ActionRows& r) {
         // The row keeps its type and loses just its function, which differs from the erased
         // recreate_task row above: the type is still found, but nothing can be run.
         for (auto& u : r.undos)
           if (u.type == "finish_phase") u.act = nullptr;
       },
       "undo type finish_phase has no runtime handler"},
      {"a data row with the runtime apply",
       [](ActionRows& r) {
         ActionRow* jolt = row_named(r, "start_jolt");
         row_named(r, "complete_task")->act = jolt->act;
       },
       "action complete_task has not exactly the apply of a data action"},
      {"a row that cannot be proposed",
       [](ActionRows& r) { row_named(r, "create_project")->propose = nullptr; },
       "action create_project cannot be proposed"},
  };
  for (const auto& c : cases) {
    // A new table for each case, so the damage of one does not add to the next.
    ActionRows rows = build_action_rows();
    c.breaks(rows);
    auto faults = faults_of(rows);
    EXPECT_TRUE(mentions(faults, c.fault)) << c.what << ": " << testing::PrintToString(faults);
  }

  // A catalogue tool nobody answers.
  SortedJson tools = build_tool_declarations();
  // This time the catalogue grows and the rows stay as built. The declarations sit in the first
  // element of the outer array.
  tools[0]["functionDeclarations"].push_back(SortedJson{{"name", "water_plants"}});
  EXPECT_TRUE(mentions(action_table_faults(build_action_rows(), tools, inline_tool_names()),
                       "tool water_plants has no action row"));
}

}  // namespace
}  // namespace quillo::ai
