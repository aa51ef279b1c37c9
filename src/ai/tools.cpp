/*
 * Builds the JSON description of the tools a model may call, each with a name, an optional
 * description and a schema for its arguments. Small helpers make the schema pieces, decl joins
 * them into one declaration, and build_tool_declarations collects the declarations into a single
 * group. Nothing is executed or validated here: the descriptions and schemas only tell the model
 * what to send, so defaults and limits written in them are words to the model. The code keeps no
 * state between calls.
 */
#include "ai/tools.hpp"

#include <initializer_list>
#include <optional>
#include <utility>

namespace quillo::ai {

namespace {

using Props = std::initializer_list<std::pair<const char*, SortedJson>>;

// Without a description the key is left out altogether, so the property's name and type are all
// the model has to go by.
SortedJson prop(const char* type, const char* description = nullptr) {
  SortedJson p{{"type", type}};
  if (description) p["description"] = description;
  return p;
}

// Limits a string to the listed values; the model sees them in the order given here.
SortedJson enum_prop(std::initializer_list<const char*> values) {
  SortedJson p{{"type", "string"}, {"enum", SortedJson::array()}};
  for (const char* v : values) p["enum"].push_back(v);
  return p;
}

SortedJson int_array() { return SortedJson{{"type", "array"}, {"items", {{"type", "integer"}}}}; }

// Starting from object() and not from a default value makes an empty list come out as {} instead
// of null, which tools without arguments such as enter_focus_mode rely on. If a name is given
// twice, the later schema wins.
SortedJson properties(Props props) {
  SortedJson out = SortedJson::object();
  for (const auto& [name, schema] : props) out[name] = schema;
  return out;
}

// Starts from array() for the same reason: an empty list has to become [] and not null.
SortedJson names(std::initializer_list<const char*> list) {
  SortedJson out = SortedJson::array();
  for (const char* n : list) out.push_back(n);
  return out;
}

// Without `has_required` the member is left out; an empty list writes [].
SortedJson decl(const char* name, const char* description, Props props, std::initializer_list<const char*> required,
                bool has_required = true) {
  // `props` and `required` are separate lists that nothing compares, so a name in `required` has
  // to be spelled exactly as in `props`. A null description leaves the key out of the declaration.
  SortedJson params{{"type", "object"}, {"properties", properties(props)}};
  if (has_required) params["required"] = names(required);
  SortedJson d{{"name", name}, {"parameters", std::move(params)}};
  if (description) d["description"] = description;
  return d;
}

// Shared by create_task and update_recurring_rule, so that both explain the scale in the same
// words.
constexpr const char* kPriority = "1=urgent, 2=important, 3=normal, 4=low";

}  // namespace

SortedJson build_tool_declarations() {
  // The nested schema for create_task's `recurring` argument. Only `freq` is required, because
  // which of the other fields matter depends on it. update_recurring_rule does not use this
  // object: it lists its rule fields at the top level beside the id.
  SortedJson recurring{{"type", "object"},
                       {"properties", properties({{"freq", enum_prop({"daily", "weekly", "monthly"})},
                                                  {"weekdays", int_array()},
                                                  {"day_of_month", prop("integer")},
                                                  {"time_of_day", prop("string")}})},
                       {"required", names({"freq"})}};

  SortedJson decls = SortedJson::array();
  // Only title and project are required; the description tells the model which defaults stand for
  // the rest. Day and time go to separate fields: for "5pm Friday", `deadline` takes the full
  // date-time with offset and `scheduled_for` only the date. The rule is repeated in the field
  // descriptions, so the model meets it again where it fills them in.
  decls.push_back(decl(
      "create_task",
      "Create a task in a project. Defaults: scheduled_for=today, priority=3, estimated_minutes=30 if missing. "
      "IMPORTANT: any time-of-day the user mentions (e.g. 'today at 9am', '5pm Friday', 'by EOD tomorrow') must "
      "populate `deadline` as a full ISO 8601 date-time; never drop the time.",
      {{"title", prop("string")},
       {"project", prop("string", "Project name or id; matched case-insensitively")},
       {"estimated_minutes", prop("integer")},
       {"priority", prop("integer", kPriority)},
       {"deadline", prop("string",
                         "Full ISO 8601 date-time with timezone offset, e.g. 2026-05-17T09:00:00+08:00. REQUIRED "
                         "whenever the user gives a specific time of day. If only a vague time is given ('morning', "
                         "'EOD'), pick a sensible hour (morning=09:00, EOD=17:00) and use the user's local timezone.")},
       {"scheduled_for", prop("string",
                              "Date the task should appear under (YYYY-MM-DD). NOT the time; if the user gave a time "
                              "of day, also fill `deadline`.")},
       {"notes", prop("string")},
       {"parent_task_id", prop("string", "Optional parent task id for creating a subtask")},
       {"recurring", recurring}},
      {"title", "project"}));
  // Only the id is required, so a call can carry just the fields that change. `parent_task_id` and
  // `recurring` are offered by create_task alone.
  decls.push_back(decl(
      "update_task",
      "Update fields on a task by id. Same date/time rules as create_task: time-of-day cues populate `deadline`, "
      "never get dropped.",
      {{"id", prop("string")},
       {"title", prop("string")},
       {"estimated_minutes", prop("integer")},
       {"priority", prop("integer")},
       {"deadline", prop("string", "Full ISO 8601 date-time. Required when the user mentions a specific time of day.")},
       {"scheduled_for", prop("string", "YYYY-MM-DD only.")},
       {"notes", prop("string")},
       {"project", prop("string")}},
      {"id"}));
  // This and the next few tools pass nullptr as description and leave the model to work from the
  // names and the schema.
  decls.push_back(decl("complete_task", nullptr, {{"id", prop("string")}}, {"id"}));
  decls.push_back(decl("delete_task", nullptr, {{"id", prop("string")}}, {"id"}));
  // Both are required, as a move without a target position would mean nothing.
  decls.push_back(
      decl("reorder_task", nullptr, {{"id", prop("string")}, {"position", prop("integer")}}, {"id", "position"}));
  decls.push_back(decl("create_project", nullptr,
                       {{"name", prop("string")}, {"color", prop("string")}, {"client_name", prop("string")}},
                       {"name"}));
  // `filter` is required, so listing everything has to be asked for with "all"; `project` may
  // narrow any of the four choices.
  decls.push_back(decl("list_tasks", nullptr,
                       {{"filter", enum_prop({"today", "upcoming", "overdue", "all"})}, {"project", prop("string")}},
                       {"filter"}));
  // Takes no arguments, but has_required keeps its default, so the schema still carries an empty
  // `required` list.
  decls.push_back(decl(
      "read_system_stats",
      "Snapshot of current machine health: CPU usage / brand / per-core load, memory + swap, temperature sensors, GPU "
      "info, fan RPMs (when supported), uptime, load average. Use when the user asks about machine performance, heat, "
      "fans, GPU, memory pressure, or unusual slowness. Read-only.",
      {}, {}));
  // Both arguments are optional. The default of 86400 seconds is 24 x 3600, one day; it and the
  // maximum of 500 stand only in the text, as the schema sets no bounds.
  decls.push_back(decl(
      "read_system_notifications",
      "Read recent notifications delivered by the OS notification center across ALL apps (Slack, Teams, Calendar, "
      "Mail, etc.). Use when the user asks what was pinged, what they missed, or wants context about recent activity "
      "outside Quillo. Read-only; requires Full Disk Access on macOS.",
      {{"within_secs", prop("integer",
                            "How far back to look, in seconds. Default 86400 (24h). Use 3600 for last hour, 600 for "
                            "last 10 minutes.")},
       {"limit", prop("integer", "Max notifications to return. Default 50, max 500.")}},
      {}));
  // `active` is a boolean beside the other optional fields, so a rule can be switched off without
  // being deleted.
  decls.push_back(decl("update_recurring_rule", "Update an existing recurring task rule by id.",
                       {{"id", prop("string")},
                        {"title_template", prop("string")},
                        {"estimated_minutes", prop("integer")},
                        {"priority", prop("integer", kPriority)},
                        {"freq", enum_prop({"daily", "weekly", "monthly"})},
                        {"weekdays", int_array()},
                        {"day_of_month", prop("integer")},
                        {"active", prop("boolean")}},
                       {"id"}));
  decls.push_back(decl("delete_recurring_rule", "Delete a recurring task rule by id.", {{"id", prop("string")}}, {"id"}));
  decls.push_back(decl("update_project", "Update project name, color, or client. Pass only fields you want to change.",
                       {{"id", prop("string")},
                        {"name", prop("string")},
                        {"color", prop("string", "Hex like #RRGGBB")},
                        {"client_name", prop("string")}},
                       {"id"}));
  // `archived` is required, so a call names the state it wants instead of flipping the present
  // one. pin_task does the same with `pinned`.
  decls.push_back(decl("archive_project", "Archive (hide) a project. Tasks remain.",
                       {{"id", prop("string")}, {"archived", prop("boolean")}}, {"id", "archived"}));
  decls.push_back(decl("delete_project", "Permanently delete a project AND ALL its tasks. Confirm with the user first.",
                       {{"id", prop("string")}}, {"id"}));
  decls.push_back(
      decl("duplicate_task", "Make a copy of an existing task with title '(copy)'.", {{"id", prop("string")}}, {"id"}));
  decls.push_back(decl("pin_task", "Pin or unpin a task. Pinned tasks sort first.",
                       {{"id", prop("string")}, {"pinned", prop("boolean")}}, {"id", "pinned"}));
  // `until` is a plain string because it takes a word such as 'tomorrow' as well as a date. Only
  // the id is required.
  decls.push_back(decl(
      "snooze_task",
      "Move a task to backlog (no scheduled date) or to a specific future date. Useful for 'snooze' or 'remind me "
      "later'.",
      {{"id", prop("string")}, {"until", prop("string", "YYYY-MM-DD or 'tomorrow' or null for backlog")}}, {"id"}));
  decls.push_back(decl(
      "start_jolt",
      "Start a focus session (Jolt) on a task. Optionally pass mode 'count_up' (default) or 'pomodoro'.",
      {{"task_id", prop("string")}, {"mode", enum_prop({"count_up", "pomodoro"})}}, {"task_id"}));
  // Passing false leaves `required` out of the schema, here and in the two focus mode tools;
  // `minutes` is optional either way.
  decls.push_back(decl(
      "start_quick_break",
      "Take a quick break for N minutes (default 5). The user's current jolt pauses and resumes after.",
      {{"minutes", prop("integer")}}, {}, false));
  decls.push_back(decl("enter_focus_mode", "Enter compact (focus) mode - the main window shrinks to a slim sidebar.",
                       {}, {}, false));
  decls.push_back(decl("exit_focus_mode", "Exit compact mode and restore the full main window.", {}, {}, false));
  // Only the content is required, so a note may arrive without a title, and one without a project
  // is global.
  decls.push_back(decl(
      "save_note",
      "Create a markdown note. Optionally attach it to a project; if omitted the note is global (cross-project). Use "
      "this when the user asks to save, draft, or remember something as a note.",
      {{"project", prop("string", "Project name or id (optional). When omitted, the note is global.")},
       {"title", prop("string")},
       {"content", prop("string", "Markdown body")}},
      {"content"}));

  // array() is spelled out because a brace list around a single object may be taken as that object
  // itself. The result must be a list: OpenAiProvider::tool_entries returns no tools for anything
  // else.
  return SortedJson::array({SortedJson{{"functionDeclarations", std::move(decls)}}});
}

}  // namespace quillo::ai
