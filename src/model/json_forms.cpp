#include "model/json_forms.hpp"

#include <charconv>
#include <cmath>

namespace quillo {

namespace {

template <class T>
Json opt(const std::optional<T>& v) {
  return v ? Json(*v) : Json(nullptr);
}

Json opt_f32(const std::optional<float>& v) { return v ? float32_compact(*v) : Json(nullptr); }

}  // namespace

void to_json(Json& j, const Task& v) {
  j = Json::object();
  j["id"] = v.id;
  j["project_id"] = v.project_id;
  j["title"] = v.title;
  j["notes"] = opt(v.notes);
  j["estimated_minutes"] = opt(v.estimated_minutes);
  j["actual_seconds"] = v.actual_seconds;
  j["priority"] = v.priority;
  j["status"] = v.status;
  j["deadline_at"] = opt(v.deadline_at);
  j["scheduled_for_date"] = opt(v.scheduled_for_date);
  j["recurring_rule_id"] = opt(v.recurring_rule_id);
  j["parent_task_id"] = opt(v.parent_task_id);
  j["position"] = v.position;
  j["created_at"] = v.created_at;
  j["started_at"] = opt(v.started_at);
  j["completed_at"] = opt(v.completed_at);
  j["pinned"] = v.pinned;
}

void to_json(Json& j, const Project& v) {
  j = Json::object();
  j["id"] = v.id;
  j["name"] = v.name;
  j["color"] = v.color;
  j["client_name"] = opt(v.client_name);
  j["archived"] = v.archived;
  j["position"] = v.position;
  j["created_at"] = v.created_at;
  j["description"] = opt(v.description);
  j["keywords"] = opt(v.keywords);
}

void to_json(Json& j, const Note& v) {
  j = Json::object();
  j["id"] = v.id;
  j["project_id"] = opt(v.project_id);
  j["title"] = v.title;
  j["content"] = v.content;
  j["created_at"] = v.created_at;
  j["updated_at"] = v.updated_at;
  j["pinned"] = v.pinned;
}

void to_json(Json& j, const NoteVersion& v) {
  j = Json::object();
  j["id"] = v.id;
  j["note_id"] = v.note_id;
  j["content"] = v.content;
  j["title"] = v.title;
  j["created_at"] = v.created_at;
}

void to_json(Json& j, const NoteAttachment& v) {
  j = Json::object();
  j["id"] = v.id;
  j["note_id"] = v.note_id;
  j["filename"] = v.filename;
  j["mime_type"] = v.mime_type;
  j["size_bytes"] = v.size_bytes;
  j["file_path"] = v.file_path;
  j["created_at"] = v.created_at;
}

void to_json(Json& j, const RecurringRule& v) {
  j = Json::object();
  j["id"] = v.id;
  j["project_id"] = v.project_id;
  j["title_template"] = v.title_template;
  j["estimated_minutes"] = opt(v.estimated_minutes);
  j["priority"] = v.priority;
  j["freq"] = v.freq;
  j["weekdays"] = opt(v.weekdays);
  j["day_of_month"] = opt(v.day_of_month);
  j["time_of_day"] = opt(v.time_of_day);
  j["next_spawn_date"] = v.next_spawn_date;
  j["active"] = v.active;
  j["created_at"] = v.created_at;
}

void to_json(Json& j, const Habit& v) {
  j = Json::object();
  j["id"] = v.id;
  j["name"] = v.name;
  j["color"] = v.color;
  j["frequency"] = v.frequency;
  j["weekdays"] = opt(v.weekdays);
  j["active"] = v.active;
  j["position"] = v.position;
  j["created_at"] = v.created_at;
}

void to_json(Json& j, const Skill& v) {
  j = Json::object();
  j["id"] = v.id;
  j["name"] = v.name;
  j["icon"] = v.icon;
  j["system_prompt"] = v.system_prompt;
  j["in_popover"] = v.in_popover;
  j["position"] = v.position;
  j["created_at"] = v.created_at;
}

void to_json(Json& j, const SavedView& v) {
  j = Json::object();
  j["id"] = v.id;
  j["name"] = v.name;
  j["filter_json"] = v.filter_json;  // the filter's text, not a nested object
  j["position"] = v.position;
  j["created_at"] = v.created_at;
}

void to_json(Json& j, const ChatThread& v) {
  j = Json::object();
  j["id"] = v.id;
  j["title"] = opt(v.title);
  j["created_at"] = v.created_at;
  j["updated_at"] = v.updated_at;
}

void to_json(Json& j, const ChatMessage& v) {
  j = Json::object();
  j["id"] = v.id;
  j["thread_id"] = v.thread_id;
  j["role"] = v.role;
  j["content"] = v.content;
  j["tool_calls"] = opt(v.tool_calls);
  j["created_at"] = v.created_at;
}

void to_json(Json& j, const AppliedAction& v) {
  j = Json::object();
  j["id"] = v.id;
  j["chat_message_id"] = opt(v.chat_message_id);
  j["action_type"] = v.action_type;
  j["payload"] = v.payload;
  j["undo_payload"] = v.undo_payload;
  j["applied_at"] = v.applied_at;
  j["undone_at"] = opt(v.undone_at);
}

void to_json(Json& j, const VaultEntry& v) {
  j = Json::object();
  j["id"] = v.id;
  j["platform"] = v.platform;
  j["label"] = opt(v.label);
  j["url"] = opt(v.url);
  j["username"] = opt(v.username);
  j["email"] = opt(v.email);
  j["has_password"] = v.has_password;
  j["has_notes"] = v.has_notes;
  j["created_at"] = v.created_at;
  j["updated_at"] = v.updated_at;
}

void to_json(Json& j, const ConnectorAccount& v) {
  j = Json::object();
  j["id"] = v.id;
  j["provider"] = v.provider;
  j["label"] = v.label;
  j["project_id"] = opt(v.project_id);
  j["created_at_ms"] = v.created_at_ms;
}

void to_json(Json& j, const HabitWithCheckins& v) {
  j = Json::object();
  j["habit"] = Json(v.habit);
  j["checkin_dates"] = v.checkin_dates;
}

void to_json(Json& j, const ExtractedAction& v) {
  j = Json::object();
  j["title"] = v.title;
  j["priority"] = opt(v.priority);
  j["estimated_minutes"] = opt(v.estimated_minutes);
}

void to_json(Json& j, const TriageNotification& v) {
  j = Json::object();
  j["key"] = v.key;
  j["source_app_id"] = v.source_app_id;
  j["source_app_name"] = v.source_app_name;
  j["title"] = v.title;
  j["subtitle"] = opt(v.subtitle);
  j["body"] = opt(v.body);
  j["delivered_at"] = v.delivered_at;
}

void to_json(Json& j, const TriageSuggestion& v) {
  j = Json::object();
  j["key"] = v.key;
  j["actionable"] = v.actionable;
  j["suggested_project_id"] = opt(v.suggested_project_id);
  j["suggested_title"] = opt(v.suggested_title);
  j["reason"] = opt(v.reason);
  j["confidence"] = opt_f32(v.confidence);
}

void to_json(Json& j, const PrioritizationItem& v) {
  j = Json::object();
  j["task_id"] = v.task_id;
  j["priority"] = v.priority;
  j["position"] = v.position;
  j["time_slot"] = opt(v.time_slot);
  j["reason"] = opt(v.reason);
}

void to_json(Json& j, const PrioritizationResult& v) {
  j = Json::object();
  j["items"] = v.items;
  j["summary"] = opt(v.summary);
}

void to_json(Json& j, const ChatImage& v) {
  j = Json::object();
  j["mime_type"] = v.mime_type;
  j["data"] = v.data;
}

void sort_json_keys(Json& v) {
  if (v.is_array()) {
    for (auto& e : v) sort_json_keys(e);
    return;
  }
  if (!v.is_object()) return;
  auto& obj = v.get_ref<Json::object_t&>();
  std::vector<std::pair<std::string, Json>> members;
  members.reserve(obj.size());
  for (auto& [k, val] : obj) members.emplace_back(k, std::move(val));
  std::sort(members.begin(), members.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  Json sorted = Json::object();
  for (auto& [k, val] : members) {
    sort_json_keys(val);
    sorted[k] = std::move(val);
  }
  v = std::move(sorted);
}

namespace {
template <class T>
Json value_form(const T& v) {
  Json j = v;
  sort_json_keys(j);
  return j;
}
}  // namespace

Json write_task_value(const Task& v) { return value_form(v); }
Json write_project_value(const Project& v) { return value_form(v); }
Json write_recurring_rule_value(const RecurringRule& v) { return value_form(v); }
Json write_applied_action_value(const AppliedAction& v) { return value_form(v); }

Json float32_compact(float f) {
  if (!std::isfinite(f)) return Json(nullptr);
  // The double nearest to the float's shortest text prints as that text.
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, f);
  double d = 0;
  std::from_chars(buf, res.ptr, d);
  return Json(d);
}

Json float32_value(float f) {
  if (!std::isfinite(f)) return Json(nullptr);
  return Json(static_cast<double>(f));
}

Json float64_json(double d) { return std::isfinite(d) ? Json(d) : Json(nullptr); }

std::string connector_accounts_file_text(const std::vector<ConnectorAccount>& accounts) {
  return Json(accounts).dump(2, ' ', false, Json::error_handler_t::replace);
}

}  // namespace quillo
