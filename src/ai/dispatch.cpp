#include "ai/dispatch.hpp"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "commands/note_attachments.hpp"
#include "commands/window.hpp"
#include "db/actions.hpp"
#include "db/events.hpp"
#include "db/notes.hpp"
#include "db/projects.hpp"
#include "db/recurring.hpp"
#include "db/tasks.hpp"
#include "desktop/system_stats.hpp"
#include "model/days.hpp"
#include "model/json_forms.hpp"
#include "model/json_read.hpp"
#include "model/weekdays.hpp"
#include "platform/notification_monitor.hpp"
#include "timer/session.hpp"

namespace quillo::ai {

namespace {

// A break longer than a day is no break; minutes are bounded before they become seconds.
constexpr std::int64_t kMaxBreakMinutes = 1440;

// ---- reading the model's arguments and the payloads: a member of another JSON type is absent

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

// Absent keeps; a value of the kind sets; anything else (null included) clears.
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

std::string dump_sorted(const SortedJson& v) { return v.dump(-1, ' ', false, SortedJson::error_handler_t::replace); }

SortedJson value_of(const Task& t) { return SortedJson(write_task_value(t)); }
SortedJson value_of(const Project& p) { return SortedJson(write_project_value(p)); }
SortedJson value_of(const RecurringRule& r) { return SortedJson(write_recurring_rule_value(r)); }
SortedJson value_of(const Note& n) {
  Json j = n;
  return SortedJson(j);
}

// ---- days from the model

std::string local_day(const App& app, int days_ahead) {
  auto today = local_date_of(local_now(*app.clock));
  return date_to_string(std::chrono::sys_days(today) + std::chrono::days(days_ahead));
}

// "today" and "tomorrow" become local dates, "" no day at all; any other text must be a real
// "YYYY-MM-DD" date, or the model hears why not.
Result<std::optional<std::string>> model_day(const App& app, const std::string& text, const char* name) {
  if (text.empty()) return std::optional<std::string>{};
  if (text == "today") return std::optional<std::string>{today_string(*app.clock)};
  if (text == "tomorrow") return std::optional<std::string>{local_day(app, 1)};
  if (!parse_day_text(text)) return AppError::ai(fmt::format("{} must be YYYY-MM-DD, 'today' or 'tomorrow'", name));
  return std::optional<std::string>{text};
}

std::int64_t break_minutes(const SortedJson& obj) {
  auto m = int_of(obj, "minutes");
  if (!m) return 5;
  return std::clamp<std::int64_t>(*m, 1, kMaxBreakMinutes);
}

}  // namespace

// ---- shared helpers

std::string truncate_chars(std::string_view text, std::size_t n) {
  std::size_t count = 0, i = 0;
  while (i < text.size()) {
    if (count == n) return std::string(text.substr(0, i));
    unsigned char c = static_cast<unsigned char>(text[i]);
    std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
    i += len;
    ++count;
  }
  return std::string(text);
}

Result<std::optional<Project>> find_project(const Db& db, const std::string& text) {
  if (auto by_id = get_project(db, text); by_id.ok()) return std::optional<Project>{std::move(by_id).value()};
  auto open = QTRY(select_projects(db, false));
  auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c; };
  for (auto& p : open) {
    if (p.name.size() != text.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < text.size() && same; ++i)
      same = lower(static_cast<unsigned char>(p.name[i])) == lower(static_cast<unsigned char>(text[i]));
    if (same) return std::optional<Project>{std::move(p)};
  }
  return std::optional<Project>{};
}

bool is_inline_tool(std::string_view name) {
  return name == "list_tasks" || name == "read_system_notifications" || name == "read_system_stats";
}

bool is_runtime_action(std::string_view t) {
  return t == "start_jolt" || t == "start_quick_break" || t == "enter_focus_mode" || t == "exit_focus_mode";
}

bool needs_confirmation(std::string_view t) {
  return t == "delete_task" || t == "delete_project" || t == "delete_recurring_rule";
}

// ---- read-only tools

namespace {

SortedJson task_summary(const Task& t) {
  return SortedJson{{"id", t.id},
                    {"title", t.title},
                    {"status", t.status},
                    {"priority", t.priority},
                    {"scheduled_for_date", opt_json(t.scheduled_for_date)},
                    {"deadline_at", opt_json(t.deadline_at)},
                    {"estimated_minutes", t.estimated_minutes ? SortedJson(*t.estimated_minutes) : SortedJson(nullptr)},
                    {"project_id", t.project_id}};
}

Result<SortedJson> list_tasks_tool(App& app, const SortedJson& args) {
  std::string filter = text_of(args, "filter").value_or("today");
  SortedJson tasks = SortedJson::array();
  auto answer = [&] { return SortedJson{{"count", tasks.size()}, {"filter", filter}, {"tasks", tasks}}; };
  TaskFilter f;
  if (auto project = text_of(args, "project")) {
    auto found = QTRY(find_project(app.db, *project));
    if (!found) return answer();
    f.project_id = found->id;
  }
  std::string today = today_string(*app.clock);
  bool upcoming = filter == "upcoming", overdue = filter == "overdue";
  if (filter == "today") f.date = today;
  else if (filter != "all" && !upcoming && !overdue) f.date = filter;
  for (const auto& t : QTRY(select_tasks(app.db, f))) {
    const std::string day = t.scheduled_for_date.value_or("");
    if (upcoming && !(parse_day_text(day) && day > today)) continue;
    if (overdue && !(parse_day_text(day) && day < today && (t.status == "todo" || t.status == "in_progress"))) continue;
    tasks.push_back(task_summary(t));
  }
  return answer();
}

SortedJson notifications_tool(App& app, const SortedJson& args) {
  std::uint32_t within = 86400;
  if (auto w = int_of(args, "within_secs"); w && *w >= 0) within = static_cast<std::uint32_t>(*w);
  std::int64_t limit = 50;
  if (auto l = int_of(args, "limit"); l && *l >= 0) limit = std::min<std::int64_t>(*l, 500);
  SortedJson list = SortedJson::array();
  auto monitor = app.state<platform::NotificationMonitor>();
  bool supported = monitor && monitor->inbox().state() != sysnotif::Inbox::State::Unsupported;
  SortedJson hint = nullptr;
  if (!monitor) hint = "the notification listener is not running";
  else if (!supported) hint = monitor->inbox().reason();
  if (supported) {
    // Other applications' words reach the model only as data inside this result.
    for (const auto& n : monitor->inbox().recent(monitor->clock().now(), std::chrono::seconds(within),
                                                 static_cast<std::size_t>(limit)))
      list.push_back(SortedJson(sysnotif::notification_json(n)));
  }
  return SortedJson{{"supported", supported},
                    {"permission_granted", supported},
                    {"permission_hint", hint},
                    {"count", list.size()},
                    {"notifications", list}};
}

}  // namespace

Result<SortedJson> run_inline_tool(App& app, const std::string& name, const SortedJson& args) {
  if (name == "list_tasks") return list_tasks_tool(app, args);
  if (name == "read_system_notifications") return notifications_tool(app, args);
  if (name == "read_system_stats") {
    auto sampler = app.state_or_make<SystemStatsState>();
    return SortedJson(system_stats_json(sampler->collect()));
  }
  return AppError::ai("not an inline tool: " + name);
}

// ---- proposals

namespace {

struct Made {
  SortedJson payload;
  SortedJson preview;
};

// A project named for a new task or note: the found one, or the name of one to create when the
// proposal is applied (proposing never creates it).
struct NamedProject {
  std::optional<Project> found;
  std::string text;
};

Result<NamedProject> named_project(const Db& db, const std::string& text) {
  return NamedProject{QTRY(find_project(db, text)), text};
}

void put_project(SortedJson& payload, const NamedProject& p) {
  payload["project_id"] = p.found ? SortedJson(p.found->id) : SortedJson(nullptr);
  if (!p.found) payload["new_project_name"] = p.text;
}

Result<Made> propose_create_task(App& app, const SortedJson& args) {
  auto project_text = text_of(args, "project");
  if (!project_text) return AppError::ai("missing project");
  auto project = QTRY(named_project(app.db, *project_text));
  auto title = QTRY(required_text(args, "title"));
  std::optional<std::string> day = today_string(*app.clock);
  if (auto given = text_of(args, "scheduled_for")) day = QTRY(model_day(app, *given, "scheduled_for"));
  const auto* recurring = member(args, "recurring");
  Made m;
  put_project(m.payload, project);
  m.payload["title"] = title;
  m.payload["estimated_minutes"] = int_of(args, "estimated_minutes").value_or(30);
  m.payload["priority"] = int_of(args, "priority").value_or(3);
  m.payload["scheduled_for_date"] = opt_json(day);
  m.payload["deadline_at"] = opt_json(text_of(args, "deadline"));
  m.payload["notes"] = opt_json(text_of(args, "notes"));
  m.payload["recurring"] = recurring ? *recurring : SortedJson(nullptr);
  m.payload["parent_task_id"] = opt_json(text_of(args, "parent_task_id"));
  m.preview = SortedJson{{"project_name", project.found ? project.found->name : project.text},
                         {"project_color", project.found ? SortedJson(project.found->color) : SortedJson(nullptr)},
                         {"title", title},
                         {"priority", m.payload["priority"]},
                         {"estimated_minutes", m.payload["estimated_minutes"]},
                         {"scheduled_for_date", m.payload["scheduled_for_date"]},
                         {"deadline_at", m.payload["deadline_at"]},
                         {"has_recurring", recurring != nullptr},
                         {"parent_task_id", m.payload["parent_task_id"]}};
  if (!project.found) m.preview["new_project"] = true;
  return m;
}

Result<Made> propose_update_task(App& app, const SortedJson& args) {
  auto id = QTRY(required_text(args, "id"));
  Task task = QTRY(get_task(app.db, id));
  SortedJson payload = args;
  payload.erase("project_id");
  if (auto day = text_of(args, "scheduled_for")) payload["scheduled_for"] = opt_json(QTRY(model_day(app, *day, "scheduled_for")));
  if (auto project = text_of(args, "project")) {
    auto found = QTRY(find_project(app.db, *project));
    if (!found) return AppError::ai("no project named " + *project);
    payload["project_id"] = found->id;
  }
  return Made{payload, SortedJson{{"id", id}, {"existing_title", task.title}, {"new", payload}}};
}

}  // namespace

Result<ProposedAction> propose_action(App& app, const std::string& name, SortedJson args) {
  const Db& db = app.db;
  Made m;
  if (name == "create_task") {
    m = QTRY(propose_create_task(app, args));
  } else if (name == "create_project") {
    auto n = QTRY(required_text(args, "name"));
    m.payload = SortedJson{{"name", n}, {"color", opt_json(text_of(args, "color"))},
                           {"client_name", opt_json(text_of(args, "client_name"))}};
    m.preview = SortedJson{{"name", n}};
  } else if (name == "update_task") {
    m = QTRY(propose_update_task(app, args));
  } else if (name == "complete_task" || name == "delete_task") {
    auto id = QTRY(required_text(args, "id"));
    Task t = QTRY(get_task(db, id));
    m.payload = SortedJson{{"id", id}};
    m.preview = SortedJson{{"id", id}, {"title", t.title}};
  } else if (name == "reorder_task") {
    auto id = QTRY(required_text(args, "id"));
    auto position = int_of(args, "position").value_or(0);
    Task t = QTRY(get_task(db, id));
    m.payload = SortedJson{{"id", id}, {"position", position}, {"scheduled_for_date", opt_json(t.scheduled_for_date)}};
    m.preview = SortedJson{{"title", t.title}, {"position", position}};
  } else if (name == "update_recurring_rule") {
    auto id = QTRY(required_text(args, "id"));
    RecurringRule r = QTRY(get_recurring_rule(db, id));
    m.payload = SortedJson{{"id", id}, {"existing", value_of(r)}, {"patch", args}};
    m.preview = SortedJson{{"id", id}, {"title", r.title_template}, {"patch", args}};
  } else if (name == "delete_recurring_rule") {
    auto id = QTRY(required_text(args, "id"));
    RecurringRule r = QTRY(get_recurring_rule(db, id));
    m.payload = SortedJson{{"id", id}};
    m.preview = SortedJson{{"title", r.title_template}};
  } else if (name == "update_project") {
    auto id = QTRY(required_text(args, "id"));
    Project p = QTRY(get_project(db, id));
    m.payload = SortedJson{{"id", id}, {"existing", value_of(p)}, {"patch", args}};
    m.preview = SortedJson{{"id", id}, {"name", p.name}, {"patch", args}};
  } else if (name == "archive_project") {
    auto id = QTRY(required_text(args, "id"));
    bool archived = bool_of(args, "archived").value_or(true);
    Project p = QTRY(get_project(db, id));
    m.payload = SortedJson{{"id", id}, {"archived", archived}};
    m.preview = SortedJson{{"name", p.name}, {"archived", archived}};
  } else if (name == "delete_project") {
    auto id = QTRY(required_text(args, "id"));
    Project p = QTRY(get_project(db, id));
    m.payload = SortedJson{{"id", id}};
    m.preview = SortedJson{{"name", p.name}, {"destructive", true}};
  } else if (name == "duplicate_task") {
    auto id = QTRY(required_text(args, "id"));
    Task t = QTRY(get_task(db, id));
    m.payload = SortedJson{{"id", id}};
    m.preview = SortedJson{{"title", t.title}};
  } else if (name == "pin_task") {
    auto id = QTRY(required_text(args, "id"));
    bool pinned = bool_of(args, "pinned").value_or(true);
    Task t = QTRY(get_task(db, id));
    m.payload = SortedJson{{"id", id}, {"pinned", pinned}};
    m.preview = SortedJson{{"title", t.title}, {"pinned", pinned}};
  } else if (name == "snooze_task") {
    auto id = QTRY(required_text(args, "id"));
    std::optional<std::string> until;
    if (auto given = text_of(args, "until")) until = QTRY(model_day(app, *given, "until"));
    Task t = QTRY(get_task(db, id));
    m.payload = SortedJson{{"id", id}, {"until", opt_json(until)}};
    m.preview = SortedJson{{"title", t.title}, {"until", opt_json(until)}};
  } else if (name == "start_jolt") {
    auto task_id = QTRY(required_text(args, "task_id"));
    std::string mode = text_of(args, "mode").value_or("count_up");
    Task t = QTRY(get_task(db, task_id));
    m.payload = SortedJson{{"task_id", task_id}, {"mode", mode}};
    m.preview = SortedJson{{"title", t.title}, {"mode", mode}};
  } else if (name == "start_quick_break") {
    m.payload = SortedJson{{"minutes", break_minutes(args)}};
    m.preview = m.payload;
  } else if (name == "enter_focus_mode" || name == "exit_focus_mode") {
    m.payload = SortedJson::object();
    m.preview = SortedJson{{"action", name}};
  } else if (name == "save_note") {
    std::optional<NamedProject> project;
    if (auto text = text_of(args, "project")) project = QTRY(named_project(db, *text));
    auto title = text_of(args, "title").value_or("");
    auto content = QTRY(required_text(args, "content"));
    if (project) put_project(m.payload, *project);
    else m.payload["project_id"] = nullptr;
    m.payload["title"] = title;
    m.payload["content"] = content;
    m.preview = SortedJson{
        {"project_name", project ? SortedJson(project->found ? project->found->name : project->text) : SortedJson(nullptr)},
        {"title", title.empty() ? truncate_chars(content, 40) : title},
        {"preview", truncate_chars(content, 120)}};
  } else if (name == "list_tasks") {
    return AppError::ai("list_tasks is read-only - handled inline by chat loop");
  } else {
    return AppError::ai("unknown tool: " + name);
  }
  return ProposedAction{new_id(), name, std::move(m.payload), std::move(m.preview)};
}

// ---- applying data actions

namespace {

struct Outcome {
  SortedJson result;
  SortedJson undo;
};

// The payload's project, created now when the proposal named one that did not exist; its id
// goes into `undo` so that taking the action back takes the project back too.
Result<std::string> project_for(Tx& tx, Instant now, const SortedJson& payload, SortedJson& undo) {
  if (auto id = text_of(payload, "project_id")) return std::move(*id);
  if (auto name = text_of(payload, "new_project_name")) {
    ProjectCreate create;
    create.name = *name;
    std::string id = QTRY(insert_project(tx, now, create)).id;
    undo["created_project_id"] = id;
    return id;
  }
  return AppError::ai("missing project");
}

Result<Outcome> create_task_arm(Tx& tx, Instant now, const SortedJson& p) {
  SortedJson undo{{"type", "delete_task"}};
  TaskCreate c;
  c.project_id = QTRY(project_for(tx, now, p, undo));
  c.title = QTRY(required_text(p, "title"));
  c.notes = text_of(p, "notes");
  c.estimated_minutes = int_of(p, "estimated_minutes");
  c.priority = int_of(p, "priority");
  c.deadline_at = text_of(p, "deadline_at");
  c.scheduled_for_date = text_of(p, "scheduled_for_date");
  c.parent_task_id = text_of(p, "parent_task_id");
  if (const auto* rec = member(p, "recurring"); rec && !rec->is_null()) {
    SortedJson r = rec->is_object() ? *rec : SortedJson::object();
    RecurringCreate rc;
    rc.project_id = c.project_id;
    rc.title_template = c.title;
    rc.estimated_minutes = c.estimated_minutes;
    rc.priority = c.priority.value_or(3);
    rc.freq = text_of(r, "freq").value_or("daily");
    if (const auto* w = member(r, "weekdays"); w && w->is_array()) rc.weekdays = int_list(*w);
    rc.day_of_month = int_of(r, "day_of_month");
    rc.time_of_day = text_of(r, "time_of_day");
    rc.start_date = c.scheduled_for_date;
    RecurringRule rule = QTRY(insert_recurring_rule(tx, now, rc));
    // Linked, so the spawner sees this day as done and makes no second task for it.
    c.recurring_rule_id = rule.id;
    undo["rule_id"] = rule.id;
  }
  Task task = QTRY(insert_task(tx, now, c));
  undo["id"] = task.id;
  return Outcome{value_of(task), std::move(undo)};
}

Result<Outcome> update_task_arm(Tx& tx, const SortedJson& p) {
  auto id = QTRY(required_text(p, "id"));
  Task prev = QTRY(get_task(tx, id));
  TaskPatch patch;
  patch.title = text_of(p, "title");
  patch.notes = text_of(p, "notes");
  patch.priority = int_of(p, "priority");
  patch.estimated_minutes = clearable_int(p, "estimated_minutes");
  patch.deadline_at = clearable_text(p, "deadline");
  patch.scheduled_for_date = clearable_text(p, "scheduled_for");
  patch.project_id = text_of(p, "project_id");
  Task task = QTRY(update_task_row(tx, id, patch));
  return Outcome{value_of(task), SortedJson{{"type", "restore_task"}, {"prev", value_of(prev)}}};
}

Result<Outcome> task_change_arm(Tx& tx, Instant now, const std::string& type, const SortedJson& p) {
  auto id = QTRY(required_text(p, "id"));
  Task prev = QTRY(get_task(tx, id));
  Task task;
  if (type == "complete_task") {
    task = QTRY(mark_task_done(tx, now, id));
  } else if (type == "pin_task") {
    TaskPatch patch;
    patch.pinned = bool_of(p, "pinned").value_or(true);
    task = QTRY(update_task_row(tx, id, patch));
  } else {  // snooze_task
    TaskPatch patch;
    auto until = text_of(p, "until");
    patch.scheduled_for_date = until ? Clearable<std::string>::set(*until) : Clearable<std::string>::clear();
    task = QTRY(update_task_row(tx, id, patch));
  }
  return Outcome{value_of(task), SortedJson{{"type", "restore_task"}, {"prev", value_of(prev)}}};
}

RecurringPatch rule_patch_from(const SortedJson& patch_obj) {
  const SortedJson& o = patch_obj.is_object() ? patch_obj : SortedJson::object();
  RecurringPatch patch;
  patch.title_template = text_of(o, "title_template");
  patch.estimated_minutes = clearable_int(o, "estimated_minutes");
  patch.priority = int_of(o, "priority");
  patch.freq = text_of(o, "freq");
  if (const auto* w = member(o, "weekdays")) {
    patch.weekdays = w->is_array() ? Clearable<std::vector<std::int64_t>>::set(int_list(*w))
                                   : Clearable<std::vector<std::int64_t>>::clear();
  }
  patch.day_of_month = clearable_int(o, "day_of_month");
  patch.active = bool_of(o, "active");
  return patch;
}

Result<Outcome> data_arm(App& app, Tx& tx, const std::string& type, const SortedJson& p) {
  Instant now = app.now();
  if (type == "create_task") return create_task_arm(tx, now, p);
  if (type == "create_project") {
    ProjectCreate c;
    c.name = QTRY(required_text(p, "name"));
    c.color = text_of(p, "color");
    c.client_name = text_of(p, "client_name");
    c.description = text_of(p, "description");
    c.keywords = text_of(p, "keywords");
    Project project = QTRY(insert_project(tx, now, c));
    return Outcome{value_of(project), SortedJson{{"type", "delete_project"}, {"id", project.id}}};
  }
  if (type == "update_task") return update_task_arm(tx, p);
  if (type == "complete_task" || type == "pin_task" || type == "snooze_task") return task_change_arm(tx, now, type, p);
  if (type == "delete_task") {
    auto id = QTRY(required_text(p, "id"));
    Task prev = QTRY(get_task(tx, id));
    QTRY(delete_task_row(tx, id));
    return Outcome{SortedJson{{"id", id}}, SortedJson{{"type", "recreate_task"}, {"prev", value_of(prev)}}};
  }
  if (type == "reorder_task") {
    auto id = QTRY(required_text(p, "id"));
    auto position = int_of(p, "position").value_or(0);
    Task prev = QTRY(get_task(tx, id));
    QTRY(reorder_task_rows(tx, id, position, text_of(p, "scheduled_for_date")));
    return Outcome{SortedJson{{"id", id}, {"position", position}},
                   SortedJson{{"type", "reorder_task"},
                              {"id", id},
                              {"position", prev.position},
                              {"scheduled_for_date", opt_json(prev.scheduled_for_date)}}};
  }
  if (type == "update_recurring_rule") {
    auto id = QTRY(required_text(p, "id"));
    RecurringRule prev = QTRY(get_recurring_rule(tx, id));
    const auto* patch = member(p, "patch");
    RecurringRule rule = QTRY(update_recurring_rule_row(tx, id, rule_patch_from(patch ? *patch : SortedJson())));
    return Outcome{value_of(rule), SortedJson{{"type", "restore_recurring"}, {"prev", value_of(prev)}}};
  }
  if (type == "delete_recurring_rule") {
    auto id = QTRY(required_text(p, "id"));
    RecurringRule prev = QTRY(get_recurring_rule(tx, id));
    QTRY(delete_recurring_rule_row(tx, id));
    return Outcome{SortedJson{{"id", id}}, SortedJson{{"type", "recreate_recurring"}, {"prev", value_of(prev)}}};
  }
  if (type == "update_project" || type == "archive_project") {
    auto id = QTRY(required_text(p, "id"));
    Project prev = QTRY(get_project(tx, id));
    ProjectPatch patch;
    if (type == "archive_project") {
      patch.archived = bool_of(p, "archived").value_or(true);
    } else {
      const auto* po = member(p, "patch");
      SortedJson o = po && po->is_object() ? *po : SortedJson::object();
      patch.name = text_of(o, "name");
      patch.color = text_of(o, "color");
      patch.client_name = text_of(o, "client_name");
      patch.description = text_of(o, "description");
      patch.keywords = text_of(o, "keywords");
    }
    Project project = QTRY(update_project_row(tx, id, patch));
    return Outcome{value_of(project), SortedJson{{"type", "restore_project"}, {"prev", value_of(prev)}}};
  }
  if (type == "duplicate_task") {
    auto id = QTRY(required_text(p, "id"));
    TaskCreate c = create_args_of(QTRY(get_task(tx, id)));
    c.title += " (copy)";
    c.recurring_rule_id.reset();  // a copy is a one-off
    Task task = QTRY(insert_task(tx, now, c));
    return Outcome{value_of(task), SortedJson{{"type", "delete_task"}, {"id", task.id}}};
  }
  if (type == "save_note") {
    SortedJson undo{{"type", "delete_note"}};
    NoteCreate c;
    if (text_of(p, "project_id") || text_of(p, "new_project_name")) c.project_id = QTRY(project_for(tx, now, p, undo));
    c.title = text_of(p, "title").value_or("");
    c.content = text_of(p, "content").value_or("");
    Note note = QTRY(insert_note(tx, now, c));
    undo["id"] = note.id;
    return Outcome{value_of(note), std::move(undo)};
  }
  return AppError::ai("apply unsupported: " + type);
}

bool is_data_action(std::string_view t) {
  static constexpr std::string_view kTypes[] = {
      "create_task",   "create_project",  "update_task",  "complete_task", "delete_task",
      "reorder_task",  "update_recurring_rule",           "delete_recurring_rule",
      "update_project", "archive_project", "delete_project", "duplicate_task", "pin_task",
      "snooze_task",   "save_note"};
  return std::find(std::begin(kTypes), std::end(kTypes), t) != std::end(kTypes);
}

Result<AppliedAction> record_in(Tx& tx, Instant now, const std::string& type, const Outcome& o,
                                const std::optional<std::string>& chat_message_id) {
  return insert_applied_action(tx, now, type, dump_sorted(o.result), dump_sorted(o.undo), chat_message_id);
}

SortedJson applied_value(const AppliedAction& a) { return SortedJson(write_applied_action_value(a)); }

}  // namespace

Result<SortedJson> apply_action(App& app, const ProposedAction& action,
                                const std::optional<std::string>& chat_message_id) {
  const std::string& type = action.action_type;
  if (!is_data_action(type)) return AppError::ai("apply unsupported: " + type);
  const SortedJson& p = action.payload;
  if (type == "delete_project") {
    // The project's notes go with it, and their attachment files once that has committed.
    auto id = QTRY(required_text(p, "id"));
    AppliedAction record;
    QTRY(delete_with_attachment_files(
        app, [&](Tx& tx) { return project_attachment_files(tx, id); },
        [&](Tx& tx) -> Status {
          Project prev = QTRY(get_project(tx, id));
          QTRY(delete_project_row(tx, id));
          Outcome o{SortedJson{{"id", id}}, SortedJson{{"type", "noop_recreate_project"}, {"prev", value_of(prev)}}};
          record = QTRY(record_in(tx, app.now(), type, o, chat_message_id));
          return {};
        }));
    return applied_value(record);
  }
  auto tx = QTRY(db_begin_transaction(app.db));
  Outcome o = QTRY(data_arm(app, tx, type, p));
  AppliedAction record = QTRY(record_in(tx, app.now(), type, o, chat_message_id));
  QTRY(tx.commit());
  return applied_value(record);
}

// ---- runtime actions

Result<SortedJson> apply_runtime(App& app, const ProposedAction& action,
                                 const std::optional<std::string>& chat_message_id) {
  const std::string& type = action.action_type;
  const SortedJson& p = action.payload;
  SortedJson result = SortedJson::object(), undo;
  if (type == "start_jolt") {
    auto task_id = text_of(p, "task_id");
    if (!task_id) return AppError::ai("missing task_id");
    std::string mode = text_of(p, "mode").value_or("count_up");
    auto timer = app.state<TimerHandle>();
    if (!timer) return AppError::ai("timer handle not available");
    QTRY(timer_start_session(app, *timer, *task_id, read_pomodoro_config(app.db), parse_timer_mode(mode)));
    result = SortedJson{{"mode", mode}, {"task_id", *task_id}};
    undo = SortedJson{{"type", "stop_timer"}, {"task_id", *task_id}};
  } else if (type == "start_quick_break") {
    std::int64_t minutes = break_minutes(p);
    if (auto timer = app.state<TimerHandle>())
      timer_start_quick_break(app, *timer, static_cast<std::uint32_t>(minutes * 60));
    result = SortedJson{{"minutes", minutes}};
    undo = SortedJson{{"type", "finish_phase"}};
  } else if (type == "enter_focus_mode" || type == "exit_focus_mode") {
    std::lock_guard lock(window_mode_lock());
    // The undo puts back the mode the window had, whichever that was.
    std::string before = window_mode(app);
    if (type == "enter_focus_mode") enter_compact_mode(app);
    else exit_compact_mode(app);
    undo = SortedJson{{"type", before == "compact" ? "enter_focus_mode" : "exit_focus_mode"}};
  } else {
    return AppError::ai("apply_runtime unsupported: " + type);
  }
  auto record = QTRY(insert_applied_action(app.db, app.now(), type, dump_sorted(result), dump_sorted(undo),
                                           chat_message_id));
  return applied_value(record);
}

Result<SortedJson> apply_proposal(App& app, const ProposedAction& action,
                                  const std::optional<std::string>& chat_message_id) {
  if (is_runtime_action(action.action_type)) return apply_runtime(app, action, chat_message_id);
  return apply_action(app, action, chat_message_id);
}

void emit_domain_event(App& app, std::string_view t) {
  if (t == "create_project") (void)emit_app_event(app, "project:created");
  else if (t == "update_project" || t == "archive_project") (void)emit_app_event(app, "project:updated");
  else if (t == "delete_project") {
    (void)emit_app_event(app, "project:deleted");
    // The project's notes went with it; a Notes screen open beside the chat reads its list again.
    (void)emit_app_event(app, "note:deleted");
  }
  else if (t == "save_note") (void)emit_app_event(app, "note:created");
  (void)emit_app_event(app, "task:updated");
}

// ---- undo

namespace {

template <class R>
Result<R> read_prev(const SortedJson& undo) {
  try {
    return read_json<R>(Json(undo.contains("prev") ? undo["prev"] : SortedJson()));
  } catch (const JsonReadError& e) {
    return AppError::json(e.what());
  }
}

Status restore_task(Tx& tx, const Task& prev) {
  TaskPatch patch;
  patch.title = prev.title;
  patch.priority = prev.priority;
  patch.status = prev.status;
  patch.project_id = prev.project_id;
  patch.pinned = prev.pinned != 0;
  auto clear_or = [](const auto& v) {
    using T = typename std::decay_t<decltype(v)>::value_type;
    return v ? Clearable<T>::set(*v) : Clearable<T>::clear();
  };
  patch.estimated_minutes = clear_or(prev.estimated_minutes);
  patch.deadline_at = clear_or(prev.deadline_at);
  patch.scheduled_for_date = clear_or(prev.scheduled_for_date);
  patch.parent_task_id = clear_or(prev.parent_task_id);
  QTRY(update_task_row(tx, prev.id, patch));
  // Notes and the completion time come back exactly, NULL included.
  QTRY(restore_task_notes_and_completion(tx, prev.id, prev.notes, prev.completed_at));
  return {};
}

Status restore_recurring(Tx& tx, const RecurringRule& prev) {
  RecurringPatch patch;
  patch.title_template = prev.title_template;
  patch.priority = prev.priority;
  patch.freq = prev.freq;
  patch.estimated_minutes =
      prev.estimated_minutes ? Clearable<std::int64_t>::set(*prev.estimated_minutes) : Clearable<std::int64_t>::clear();
  patch.day_of_month =
      prev.day_of_month ? Clearable<std::int64_t>::set(*prev.day_of_month) : Clearable<std::int64_t>::clear();
  patch.time_of_day = prev.time_of_day ? Clearable<std::string>::set(*prev.time_of_day) : Clearable<std::string>::clear();
  patch.active = prev.active != 0;
  patch.weekdays = prev.weekdays ? Clearable<std::vector<std::int64_t>>::set(split_weekdays(*prev.weekdays))
                                 : Clearable<std::vector<std::int64_t>>::clear();
  QTRY(update_recurring_rule_row(tx, prev.id, patch));
  return {};
}

// `doomed` receives the attachment files of what the undo deletes, removed once it has committed.
Status undo_data(App& app, Tx& tx, const std::string& type, const SortedJson& undo,
                 std::vector<AttachmentFile>& doomed) {
  Instant now = app.now();
  auto id = [&]() -> Result<std::string> {
    auto v = text_of(undo, "id");
    if (!v) return AppError::json("the undo record names no row");
    return std::move(*v);
  };
  // A project made for the created task or note goes too, unless something else lives in it now.
  auto drop_created_project = [&]() -> Status {
    auto project_id = text_of(undo, "created_project_id");
    if (!project_id || !get_project(tx, *project_id).ok()) return {};
    if (QTRY(project_content_count(tx, *project_id)) != 0) return {};
    return delete_project_row(tx, *project_id);
  };
  if (type == "delete_task") {
    auto task_id = QTRY(id());
    QTRY(delete_task_row(tx, task_id));
    if (auto rule = text_of(undo, "rule_id")) QTRY(delete_recurring_rule_row(tx, *rule));
    return drop_created_project();
  }
  if (type == "delete_project") {
    auto project_id = QTRY(id());
    QTRY(get_project(tx, project_id));
    if (QTRY(project_content_count(tx, project_id)) != 0)
      return AppError::ai("the project is no longer empty; move or delete its tasks, rules and notes first");
    return delete_project_row(tx, project_id);
  }
  if (type == "restore_task") return restore_task(tx, QTRY(read_prev<Task>(undo)));
  if (type == "recreate_task") {
    TaskCreate c = create_args_of(QTRY(read_prev<Task>(undo)));
    // A rule deleted since is no reason to lose the task.
    if (c.recurring_rule_id && !get_recurring_rule(tx, *c.recurring_rule_id).ok()) c.recurring_rule_id.reset();
    QTRY(insert_task(tx, now, c));
    return {};
  }
  if (type == "reorder_task") {
    auto task_id = QTRY(id());
    return reorder_task_rows(tx, task_id, int_of(undo, "position").value_or(0), text_of(undo, "scheduled_for_date"));
  }
  if (type == "restore_recurring") return restore_recurring(tx, QTRY(read_prev<RecurringRule>(undo)));
  if (type == "recreate_recurring") {
    auto prev = QTRY(read_prev<RecurringRule>(undo));
    RecurringCreate c;
    c.project_id = prev.project_id;
    c.title_template = prev.title_template;
    c.estimated_minutes = prev.estimated_minutes;
    c.priority = prev.priority;
    c.freq = prev.freq;
    c.day_of_month = prev.day_of_month;
    c.time_of_day = prev.time_of_day;
    if (prev.weekdays) c.weekdays = split_weekdays(*prev.weekdays);
    c.start_date = prev.next_spawn_date;
    QTRY(insert_recurring_rule(tx, now, c));
    return {};
  }
  if (type == "restore_project") {
    auto prev = QTRY(read_prev<Project>(undo));
    ProjectPatch patch;
    patch.name = prev.name;
    patch.color = prev.color;
    patch.position = prev.position;
    patch.archived = prev.archived != 0;
    patch.client_name = prev.client_name;
    patch.description = prev.description;
    patch.keywords = prev.keywords;
    QTRY(update_project_row(tx, prev.id, patch));
    return {};
  }
  if (type == "delete_note") {
    auto note_id = QTRY(id());
    doomed = QTRY(note_attachment_files(tx, note_id));
    QTRY(delete_note_row(tx, note_id));
    return drop_created_project();
  }
  return AppError::ai("unknown undo type " + type);
}

Status undo_runtime(App& app, const std::string& type, const SortedJson& undo) {
  if (type == "stop_timer" || type == "finish_phase") {
    auto timer = app.state<TimerHandle>();
    if (!timer) return AppError::ai("timer handle not available");
    auto running = timer_snapshot(*timer);
    if (type == "stop_timer") {
      auto task_id = text_of(undo, "task_id");
      if (!running || (task_id && running->task_id != *task_id))
        return AppError::ai("the Jolt this action started is no longer running");
      return timer_end_session(app, *timer, EndAction::Stop);
    }
    if (!running || running->engine.phase != TimerPhase::ShortBreak)
      return AppError::ai("the break this action started is already over");
    timer_finish_phase(app, *timer);
    return {};
  }
  // The window mode the action found.
  if (!main_window_exists(app)) return AppError::ai("there is no main window whose mode could be restored");
  std::lock_guard lock(window_mode_lock());
  if (type == "exit_focus_mode") exit_compact_mode(app);
  else enter_compact_mode(app);
  return {};
}

}  // namespace

Status undo_applied_action(App& app, const std::string& applied_id) {
  AppliedAction row = QTRY(get_applied_action(app.db, applied_id));
  if (row.undone_at) return AppError::ai("this action was already undone");
  SortedJson undo;
  try {
    undo = SortedJson::parse(row.undo_payload);
  } catch (const SortedJson::exception& e) {
    return AppError::json(e.what());
  }
  std::string type = text_of(undo, "type").value_or("");
  if (type == "noop_recreate_project") return AppError::ai("Restoring a deleted project is not supported");
  bool runtime = type == "stop_timer" || type == "finish_phase" || type == "enter_focus_mode" ||
                 type == "exit_focus_mode";
  if (runtime) {
    // Claimed first, so two undos at once cannot both act; given back when the effect fails.
    if (!QTRY(claim_applied_action_undo(app.db, app.now(), applied_id)))
      return AppError::ai("this action was already undone");
    if (auto st = undo_runtime(app, type, undo); !st.ok()) {
      (void)release_applied_action_undo(app.db, applied_id);
      return st;
    }
    return {};
  }
  // The revert and the mark commit together: a failed step leaves the record not undone.
  auto tx = QTRY(db_begin_transaction(app.db));
  if (!QTRY(claim_applied_action_undo(tx, app.now(), applied_id))) return AppError::ai("this action was already undone");
  std::vector<AttachmentFile> doomed;
  QTRY(undo_data(app, tx, type, undo, doomed));
  QTRY(tx.commit());
  remove_attachment_files(app, doomed);
  return {};
}

}  // namespace quillo::ai
