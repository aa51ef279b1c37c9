/*
 * Reads the loosely typed JSON of payloads and undo records, and builds rows for the action
 * tables. The readers share one lookup and give an empty value for an absent key or a wrong type,
 * which the required forms turn into an error. A project passes through three steps: named_project
 * looks its text up, put_project writes the id or the new name into the payload, and project_for
 * resolves that within a transaction, inserting the project if needed. The inserted id goes into
 * the undo record, where drop_created_project looks for it.
 */
#include "ai/actions/common.hpp"

#include <limits>

#include <fmt/format.h>

#include "ai/dispatch.hpp"
#include "db/projects.hpp"
#include "model/checks.hpp"
#include "model/days.hpp"
#include "model/json_forms.hpp"

namespace quillo::ai {

// The pointer aims into `obj`, so it must not outlive it. A key holding JSON null is still found,
// which lets callers tell null from absent.
const SortedJson* member(const SortedJson& obj, const char* key) {
  if (!obj.is_object()) return nullptr;
  auto it = obj.find(key);
  return it == obj.end() ? nullptr : &*it;
}

std::optional<std::string> text_of(const SortedJson& obj, const char* key) {
  const auto* v = member(obj, key);
  if (!v || !v->is_string()) return std::nullopt;
  return v->get<std::string>();
}

std::optional<std::int64_t> int_of(const SortedJson& obj, const char* key) {
  const auto* v = member(obj, key);
  if (!v) return std::nullopt;
  // Unsigned is tested first because the library's is_number_integer also accepts it; a value
  // above 2^63-1 would otherwise turn negative.
  if (v->is_number_unsigned()) {
    auto u = v->get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  if (v->is_number_integer()) return v->get<std::int64_t>();
  return std::nullopt;
}

std::optional<bool> bool_of(const SortedJson& obj, const char* key) {
  const auto* v = member(obj, key);
  if (!v || !v->is_boolean()) return std::nullopt;
  return v->get<bool>();
}

// Only an absent key keeps the stored value: 5 sets it, while null or the string "5" clears it.
Clearable<std::int64_t> clearable_int(const SortedJson& obj, const char* key) {
  if (!member(obj, key)) return Clearable<std::int64_t>::keep();
  if (auto v = int_of(obj, key)) return Clearable<std::int64_t>::set(*v);
  return Clearable<std::int64_t>::clear();
}

Clearable<std::string> clearable_text(const SortedJson& obj, const char* key) {
  if (!member(obj, key)) return Clearable<std::string>::keep();
  if (auto v = text_of(obj, key)) return Clearable<std::string>::set(*v);
  return Clearable<std::string>::clear();
}

std::vector<std::int64_t> int_list(const SortedJson& list) {
  std::vector<std::int64_t> out;
  for (const auto& e : list) {
    // Wrapped in an object so that int_of's type and range rules apply; elements that fail are
    // dropped, so [1, "2", 3] gives 1 and 3.
    SortedJson holder{{"v", e}};
    if (auto v = int_of(holder, "v")) out.push_back(*v);
  }
  return out;
}

SortedJson opt_json(const std::optional<std::string>& v) { return v ? SortedJson(*v) : SortedJson(nullptr); }

Result<std::string> required_text(const SortedJson& obj, const char* key) {
  auto v = text_of(obj, key);
  if (!v) return AppError::ai(fmt::format("missing {}", key));
  return std::move(*v);
}

Result<std::string> undo_row_id(const SortedJson& undo) {
  auto v = text_of(undo, "id");
  if (!v) return AppError::json("the undo record names no row");
  return std::move(*v);
}

SortedJson value_of(const Task& t) { return SortedJson(write_task_value(t)); }
SortedJson value_of(const Project& p) { return SortedJson(write_project_value(p)); }
SortedJson value_of(const RecurringRule& r) { return SortedJson(write_recurring_rule_value(r)); }
SortedJson value_of(const Note& n) {
  Json j = n;
  return SortedJson(j);
}

namespace {

// Adds calendar days to the local date, not hours to the instant, so a day of 23 or 25 hours
// cannot shift the result.
std::string local_day(const App& app, int days_ahead) {
  auto today = local_date_of(local_now(*app.clock));
  return date_to_string(std::chrono::sys_days(today) + std::chrono::days(days_ahead));
}

}  // namespace

// Empty text succeeds with no day. The relative words become a fixed date here, so a stored result
// keeps its meaning past midnight.
Result<std::optional<std::string>> model_day(const App& app, const std::string& text, const char* name) {
  if (text.empty()) return std::optional<std::string>{};
  if (text == "today") return std::optional<std::string>{today_string(*app.clock)};
  if (text == "tomorrow") return std::optional<std::string>{local_day(app, 1)};
  if (!parse_day_text(text)) return AppError::ai(fmt::format("{} must be YYYY-MM-DD, 'today' or 'tomorrow'", name));
  return std::optional<std::string>{text};
}

Result<NamedProject> named_project(const Db& db, const std::string& text) {
  return NamedProject{QTRY(find_project(db, text)), text};
}

void put_project(SortedJson& payload, const NamedProject& p) {
  // The null id makes text_of in project_for come back empty, so it goes on to the new name.
  payload["project_id"] = p.found ? SortedJson(p.found->id) : SortedJson(nullptr);
  if (!p.found) payload["new_project_name"] = p.text;
}

Result<std::string> project_for(Tx& tx, Instant now, const SortedJson& payload, SortedJson& undo) {
  if (auto id = text_of(payload, "project_id")) return std::move(*id);
  if (auto name = text_of(payload, "new_project_name")) {
    ProjectCreate create;
    create.name = *name;
    QTRY(check_project_create(create));
    std::string id = QTRY(insert_project(tx, now, create)).id;
    // Written only when a project was inserted here, so undoing never considers one that the
    // payload named by id.
    undo["created_project_id"] = id;
    return id;
  }
  return AppError::ai("missing project");
}

// Call this after the action's own rows are reverted: content still in the project makes the count
// nonzero and keeps it. A missing project counts as success.
Status drop_created_project(Tx& tx, const SortedJson& undo) {
  auto project_id = text_of(undo, "created_project_id");
  if (!project_id || !get_project(tx, *project_id).ok()) return {};
  if (QTRY(project_content_count(tx, *project_id)) != 0) return {};
  return delete_project_row(tx, *project_id);
}

// The kind stays at its default, Data; events are left for the caller to add.
ActionRow data_action(std::string name, decltype(ActionRow::propose) propose, decltype(ActionRow::apply) apply,
                      std::vector<std::string> undo_types, bool always_asks) {
  ActionRow row;
  row.name = std::move(name);
  row.always_asks = always_asks;
  row.propose = std::move(propose);
  row.apply = std::move(apply);
  row.undo_types = std::move(undo_types);
  return row;
}

ActionRow runtime_action(std::string name, decltype(ActionRow::propose) propose, decltype(ActionRow::act) act,
                         std::vector<std::string> undo_types) {
  ActionRow row;
  row.name = std::move(name);
  row.kind = ActionKind::Runtime;
  row.propose = std::move(propose);
  row.act = std::move(act);
  row.undo_types = std::move(undo_types);
  return row;
}

UndoRow data_undo(std::string type, decltype(UndoRow::revert) revert) {
  UndoRow row;
  row.type = std::move(type);
  row.revert = std::move(revert);
  return row;
}

UndoRow runtime_undo(std::string type, decltype(UndoRow::act) act) {
  UndoRow row;
  row.type = std::move(type);
  row.kind = ActionKind::Runtime;
  row.act = std::move(act);
  return row;
}

}  // namespace quillo::ai
