/*
 * Gives the records their JSON forms. Every to_json overload hands its record to one shared
 * writer; the value forms build on these overloads and then sort the keys at every depth. The
 * number helpers turn what JSON cannot hold, infinities and NaN, into null, and differ in how a
 * float is widened to a double.
 */
#include "model/json_forms.hpp"

#include <charconv>
#include <cmath>

namespace quillo {

using json_forms_detail::write_record;

// The JSON library finds these overloads by argument-dependent lookup, for single records as well
// as for vectors of them. A record without one does not convert by itself, so a new record type
// needs its own line here.
void to_json(Json& j, const Task& v) { write_record(j, v); }
void to_json(Json& j, const Project& v) { write_record(j, v); }
void to_json(Json& j, const Note& v) { write_record(j, v); }
void to_json(Json& j, const NoteSummary& v) { write_record(j, v); }
void to_json(Json& j, const NoteVersion& v) { write_record(j, v); }
void to_json(Json& j, const NoteAttachment& v) { write_record(j, v); }
void to_json(Json& j, const RecurringRule& v) { write_record(j, v); }
void to_json(Json& j, const Habit& v) { write_record(j, v); }
void to_json(Json& j, const Skill& v) { write_record(j, v); }
void to_json(Json& j, const SavedView& v) { write_record(j, v); }
void to_json(Json& j, const ChatThread& v) { write_record(j, v); }
void to_json(Json& j, const ChatMessage& v) { write_record(j, v); }
void to_json(Json& j, const AppliedAction& v) { write_record(j, v); }
void to_json(Json& j, const VaultEntry& v) { write_record(j, v); }
void to_json(Json& j, const ConnectorAccount& v) { write_record(j, v); }
void to_json(Json& j, const HabitWithCheckins& v) { write_record(j, v); }
void to_json(Json& j, const ExtractedAction& v) { write_record(j, v); }
void to_json(Json& j, const TriageNotification& v) { write_record(j, v); }
void to_json(Json& j, const TriageSuggestion& v) { write_record(j, v); }
void to_json(Json& j, const PrioritizationItem& v) { write_record(j, v); }
void to_json(Json& j, const PrioritizationResult& v) { write_record(j, v); }
void to_json(Json& j, const ChatImage& v) { write_record(j, v); }

// Sorts object keys in place through all levels. Arrays keep the order of their elements, though
// objects inside them are sorted, and other values are left alone. Keys compare by bytes, so "B"
// comes before "a".
void sort_json_keys(Json& v) {
  if (v.is_array()) {
    for (auto& e : v) sort_json_keys(e);
    return;
  }
  if (!v.is_object()) return;
  auto& obj = v.get_ref<Json::object_t&>();
  // The ordered object stores its keys as const, so its members cannot be sorted where they are.
  // They move into pairs with plain keys first.
  std::vector<std::pair<std::string, Json>> members;
  members.reserve(obj.size());
  for (auto& [k, val] : obj) members.emplace_back(k, std::move(val));
  std::sort(members.begin(), members.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  Json sorted = Json::object();
  for (auto& [k, val] : members) {
    sort_json_keys(val);
    // The ordered object keeps insertion order, so adding members in sorted order is what makes
    // the result sorted.
    sorted[k] = std::move(val);
  }
  v = std::move(sorted);
}

namespace {
template <class T>
Json value_form(const T& v) {
  // This conversion goes through the record's to_json and builds a new value, so sorting leaves
  // the record itself untouched.
  Json j = v;
  sort_json_keys(j);
  return j;
}
}  // namespace

Json write_task_value(const Task& v) { return value_form(v); }
Json write_project_value(const Project& v) { return value_form(v); }
Json write_recurring_rule_value(const RecurringRule& v) { return value_form(v); }
Json write_applied_action_value(const AppliedAction& v) { return value_form(v); }

// For output that should read like the float: 0.1f becomes the text "0.1" and then the double 0.1,
// where float32_value gives 0.10000000149011612.
Json float32_compact(float f) {
  if (!std::isfinite(f)) return Json(nullptr);
  // The double nearest to the float's shortest text prints as that text.
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, f);
  double d = 0;
  // Reads up to the end that to_chars reported, since to_chars writes no terminating null.
  std::from_chars(buf, res.ptr, d);
  return Json(d);
}

// Widens exactly, keeping the float's true value with all the digits that shows.
Json float32_value(float f) {
  if (!std::isfinite(f)) return Json(nullptr);
  return Json(static_cast<double>(f));
}

Json float64_json(double d) { return std::isfinite(d) ? Json(d) : Json(nullptr); }

std::string connector_accounts_file_text(const std::vector<ConnectorAccount>& accounts) {
  // Indented by two spaces; an empty list gives "[]". Invalid UTF-8 in an account is replaced
  // instead of making the write throw.
  return Json(accounts).dump(2, ' ', false, Json::error_handler_t::replace);
}

}  // namespace quillo
