#pragma once
// What the action rows of every area share: reading the model's arguments and the payloads (a
// member of another JSON type is absent), record values, days from the model, and the project a
// new task or note names.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ai/actions/action.hpp"
#include "model/args.hpp"
#include "model/json_read.hpp"

namespace quillo::ai {

const SortedJson* member(const SortedJson& obj, const char* key);
std::optional<std::string> text_of(const SortedJson& obj, const char* key);
std::optional<std::int64_t> int_of(const SortedJson& obj, const char* key);
std::optional<bool> bool_of(const SortedJson& obj, const char* key);
// Absent keeps; a value of the kind sets; anything else (null included) clears.
Clearable<std::int64_t> clearable_int(const SortedJson& obj, const char* key);
Clearable<std::string> clearable_text(const SortedJson& obj, const char* key);
// The integers of a list; other entries are skipped.
std::vector<std::int64_t> int_list(const SortedJson& list);
SortedJson opt_json(const std::optional<std::string>& v);
// "missing <key>" when absent or not text.
Result<std::string> required_text(const SortedJson& obj, const char* key);
// The undo record's "id", or why there is none.
Result<std::string> undo_row_id(const SortedJson& undo);

SortedJson value_of(const Task& t);
SortedJson value_of(const Project& p);
SortedJson value_of(const RecurringRule& r);
SortedJson value_of(const Note& n);

// A patch member set to the value, or cleared when there is none.
template <class T>
Clearable<T> set_or_clear(const std::optional<T>& v) {
  return v ? Clearable<T>::set(*v) : Clearable<T>::clear();
}

// The record the undo record carries under "prev".
template <class R>
Result<R> read_prev(const SortedJson& undo) {
  try {
    return read_json<R>(Json(undo.contains("prev") ? undo["prev"] : SortedJson()));
  } catch (const JsonReadError& e) {
    return AppError::json(e.what());
  }
}

// "today" and "tomorrow" become local dates, "" no day at all; any other text must be a real
// "YYYY-MM-DD" date, or the model hears why not.
Result<std::optional<std::string>> model_day(const App& app, const std::string& text, const char* name);

// A project named for a new task or note: the found one, or the name of one to create when the
// proposal is applied (proposing never creates it).
struct NamedProject {
  std::optional<Project> found;
  std::string text;
};
Result<NamedProject> named_project(const Db& db, const std::string& text);
// "project_id" (null when none was found) and, for a project to create, "new_project_name".
void put_project(SortedJson& payload, const NamedProject& p);

// The payload's project, created now when the proposal named one that did not exist; its id
// goes into `undo` so that taking the action back takes the project back too.
Result<std::string> project_for(Tx& tx, Instant now, const SortedJson& payload, SortedJson& undo);
// A project made for the created task or note goes too, unless something else lives in it now.
Status drop_created_project(Tx& tx, const SortedJson& undo);

// Rows, as the areas write them.
ActionRow data_action(std::string name, decltype(ActionRow::propose) propose, decltype(ActionRow::apply) apply,
                      std::vector<std::string> undo_types, bool always_asks = false);
ActionRow runtime_action(std::string name, decltype(ActionRow::propose) propose, decltype(ActionRow::act) act,
                         std::vector<std::string> undo_types);
UndoRow data_undo(std::string type, decltype(UndoRow::revert) revert);
UndoRow runtime_undo(std::string type, decltype(UndoRow::act) act);

}  // namespace quillo::ai
