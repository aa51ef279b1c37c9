// The task actions: create, update, complete, delete, reorder, duplicate, pin and snooze, and
// the undo records they write.
#include "ai/actions/common.hpp"
#include "ai/dispatch.hpp"
#include "db/recurring.hpp"
#include "db/tasks.hpp"
#include "ipc/text_limits.hpp"
#include "model/checks.hpp"
#include "model/days.hpp"
#include "model/utf8.hpp"

namespace quillo::ai {

namespace {

// ---- proposing

Result<Proposal> propose_create_task(App& app, const SortedJson& args) {
  // A task must name a project, though not an existing one: named_project may answer with a name
  // to create, and the creation waits until the proposal is applied.
  auto project_text = text_of(args, "project");
  if (!project_text) return AppError::ai("missing project");
  auto project = QTRY(named_project(app.db, *project_text));
  auto title = QTRY(required_text(args, "title"));
  // Without "scheduled_for" the task falls on today. An empty text replaces that with no day,
  // "tomorrow" with tomorrow's date, and a text that is no real date ends the proposal with an
  // error.
  std::optional<std::string> day = today_string(*app.clock);
  if (auto given = text_of(args, "scheduled_for")) day = QTRY(model_day(app, *given, "scheduled_for"));
  const auto* recurring = member(args, "recurring");
  Proposal m;
  put_project(m.payload, project);
  m.payload["title"] = title;
  // The defaults of 30 minutes and priority 3 are settled here and stored in the payload, so the
  // preview shows the numbers that will be applied.
  m.payload["estimated_minutes"] = int_of(args, "estimated_minutes").value_or(30);
  m.payload["priority"] = int_of(args, "priority").value_or(3);
  m.payload["scheduled_for_date"] = opt_json(day);
  m.payload["deadline_at"] = opt_json(text_of(args, "deadline"));
  m.payload["notes"] = opt_json(text_of(args, "notes"));
  // Passed on as given; its members are read and checked in apply_create_task.
  m.payload["recurring"] = recurring ? *recurring : SortedJson(nullptr);
  m.payload["parent_task_id"] = opt_json(text_of(args, "parent_task_id"));
  // Day, deadline, priority and minutes are taken from the payload rather than from the arguments,
  // so that preview and payload cannot drift apart.
  m.preview = SortedJson{{"project_name", project.found ? project.found->name : project.text},
                         {"project_color", project.found ? SortedJson(project.found->color) : SortedJson(nullptr)},
                         {"title", title},
                         {"priority", m.payload["priority"]},
                         {"estimated_minutes", m.payload["estimated_minutes"]},
                         {"scheduled_for_date", m.payload["scheduled_for_date"]},
                         {"deadline_at", m.payload["deadline_at"]},
                         {"has_recurring", recurring != nullptr},
                         {"parent_task_id", m.payload["parent_task_id"]}};
  // Tells the user that approving also creates a project. The member is left out when the project
  // was found.
  if (!project.found) m.preview["new_project"] = true;
  return m;
}

Result<Proposal> propose_update_task(App& app, const SortedJson& args) {
  auto id = QTRY(required_text(args, "id"));
  Task task = QTRY(get_task(app.db, id));
  // Starts from a full copy of the arguments, so members the model left out stay absent and later
  // mean "keep".
  SortedJson payload = args;
  // Any project_id from the model is dropped; the one in the payload can only come from the lookup
  // by name below.
  payload.erase("project_id");
  // An empty text becomes null here, which clears the day when applied, while "today" becomes a
  // date. Resolving it now fixes the day the user approves, even if the proposal is applied after
  // midnight.
  if (auto day = text_of(args, "scheduled_for")) payload["scheduled_for"] = opt_json(QTRY(model_day(app, *day, "scheduled_for")));
  if (auto project = text_of(args, "project")) {
    // Unlike creating a task, an update never makes a project: a name that is not found is an
    // error the model hears.
    auto found = QTRY(find_project(app.db, *project));
    if (!found) return AppError::ai("no project named " + utf8::echo(*project));
    payload["project_id"] = found->id;
  }
  return Proposal{payload, SortedJson{{"id", id}, {"existing_title", task.title}, {"new", payload}}};
}

// complete_task and delete_task.
Result<Proposal> propose_by_id(App& app, const SortedJson& args) {
  // The title is loaded for the preview alone; the payload is just the id, and the apply functions
  // read the task again.
  auto id = QTRY(required_text(args, "id"));
  Task t = QTRY(get_task(app.db, id));
  return Proposal{SortedJson{{"id", id}}, SortedJson{{"id", id}, {"title", t.title}}};
}

// The task's present day goes into the payload beside the position, so the task is placed within
// the day it was on when proposed. A missing position means 0.
Result<Proposal> propose_reorder_task(App& app, const SortedJson& args) {
  auto id = QTRY(required_text(args, "id"));
  auto position = int_of(args, "position").value_or(0);
  Task t = QTRY(get_task(app.db, id));
  return Proposal{SortedJson{{"id", id}, {"position", position}, {"scheduled_for_date", opt_json(t.scheduled_for_date)}},
                  SortedJson{{"title", t.title}, {"position", position}}};
}

// The copy is made from the task as it stands when the proposal is applied, so the payload needs
// no more than the id.
Result<Proposal> propose_duplicate_task(App& app, const SortedJson& args) {
  auto id = QTRY(required_text(args, "id"));
  Task t = QTRY(get_task(app.db, id));
  return Proposal{SortedJson{{"id", id}}, SortedJson{{"title", t.title}}};
}

// A missing or non-boolean "pinned" means true, so unpinning needs an explicit false.
Result<Proposal> propose_pin_task(App& app, const SortedJson& args) {
  auto id = QTRY(required_text(args, "id"));
  bool pinned = bool_of(args, "pinned").value_or(true);
  Task t = QTRY(get_task(app.db, id));
  return Proposal{SortedJson{{"id", id}, {"pinned", pinned}}, SortedJson{{"title", t.title}, {"pinned", pinned}}};
}

// Without "until", or with an empty one, the payload holds null, and applying it takes the task
// off its day altogether. Otherwise it holds the resolved date.
Result<Proposal> propose_snooze_task(App& app, const SortedJson& args) {
  auto id = QTRY(required_text(args, "id"));
  std::optional<std::string> until;
  if (auto given = text_of(args, "until")) until = QTRY(model_day(app, *given, "until"));
  Task t = QTRY(get_task(app.db, id));
  return Proposal{SortedJson{{"id", id}, {"until", opt_json(until)}},
                  SortedJson{{"title", t.title}, {"until", opt_json(until)}}};
}

// ---- applying

Result<Outcome> apply_create_task(App& app, Tx& tx, const SortedJson& p) {
  // One instant is read up front and used for the project, the rule and the task, so rows made by
  // one action share the same time.
  Instant now = app.now();
  // Filled in step by step: project_for may add the created project, then come the rule's id and
  // the task's. undo_delete_task reads them to take back whatever was made.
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
  // The title is checked before it is also used as the template of a recurring rule.
  QTRY(check_task_title(c.title));
  // A null "recurring", as the proposal writes when none was asked for, makes no rule. Any other
  // value does: one that is no object, such as true, counts as an empty object and gives a daily
  // rule.
  if (const auto* rec = member(p, "recurring"); rec && !rec->is_null()) {
    SortedJson r = rec->is_object() ? *rec : SortedJson::object();
    RecurringCreate rc;
    // Project, title, minutes, priority and first day come from the task, not from the "recurring"
    // object, so the rule matches the task it is created with.
    rc.project_id = c.project_id;
    rc.title_template = c.title;
    rc.estimated_minutes = c.estimated_minutes;
    rc.priority = c.priority.value_or(3);
    rc.freq = text_of(r, "freq").value_or("daily");
    // Weekdays are set only from a list. Anything else leaves them unset, and
    // check_recurring_create then judges the rule as a whole.
    if (const auto* w = member(r, "weekdays"); w && w->is_array()) rc.weekdays = int_list(*w);
    rc.day_of_month = int_of(r, "day_of_month");
    rc.time_of_day = text_of(r, "time_of_day");
    rc.start_date = c.scheduled_for_date;
    QTRY(check_recurring_create(rc));
    RecurringRule rule = QTRY(insert_recurring_rule(tx, now, rc));
    // Linked, so the spawner sees this day as done and makes no second task for it.
    c.recurring_rule_id = rule.id;
    // Lets the undo remove the rule along with the task.
    undo["rule_id"] = rule.id;
  }
  // Comes after the rule, because the task row stores the rule's id.
  Task task = QTRY(insert_task(tx, now, c));
  undo["id"] = task.id;
  return Outcome{value_of(task), std::move(undo)};
}

// The shared result of the actions that change a task in place: the new row for the caller, the
// complete old row for undo_restore_task. The old one must therefore be read before the change.
Outcome restoring(const Task& task, const Task& prev) {
  return Outcome{value_of(task), SortedJson{{"type", "restore_task"}, {"prev", value_of(prev)}}};
}

// Title, notes, priority and project treat null like a missing member and keep the old value.
// Minutes, deadline and day can be emptied: "estimated_minutes" 45 sets, null clears, absent
// keeps. The deadline and the day are read under the model's own argument names, since the payload
// is a copy of its arguments.
Result<Outcome> apply_update_task(App&, Tx& tx, const SortedJson& p) {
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
  QTRY(check_task_title(patch));
  Task task = QTRY(update_task_row(tx, id, patch));
  return restoring(task, prev);
}

// Completion goes through mark_task_done with the current time, not through a patch. The previous
// task is read first, so its old status and completion time are in the undo record.
Result<Outcome> apply_complete_task(App& app, Tx& tx, const SortedJson& p) {
  auto id = QTRY(required_text(p, "id"));
  Task prev = QTRY(get_task(tx, id));
  Task task = QTRY(mark_task_done(tx, app.now(), id));
  return restoring(task, prev);
}

// The patch carries the pinned flag and nothing else, with the same default of true as in the
// proposal.
Result<Outcome> apply_pin_task(App&, Tx& tx, const SortedJson& p) {
  auto id = QTRY(required_text(p, "id"));
  Task prev = QTRY(get_task(tx, id));
  TaskPatch patch;
  patch.pinned = bool_of(p, "pinned").value_or(true);
  Task task = QTRY(update_task_row(tx, id, patch));
  return restoring(task, prev);
}

Result<Outcome> apply_snooze_task(App&, Tx& tx, const SortedJson& p) {
  auto id = QTRY(required_text(p, "id"));
  Task prev = QTRY(get_task(tx, id));
  TaskPatch patch;
  // Always sets or clears, never keeps: a null "until" means the day is removed, not that it is
  // left alone.
  patch.scheduled_for_date = set_or_clear(text_of(p, "until"));
  Task task = QTRY(update_task_row(tx, id, patch));
  return restoring(task, prev);
}

// The full task is saved before the delete, because undo_recreate_task builds the new row from
// that record alone.
Result<Outcome> apply_delete_task(App&, Tx& tx, const SortedJson& p) {
  auto id = QTRY(required_text(p, "id"));
  Task prev = QTRY(get_task(tx, id));
  QTRY(delete_task_row(tx, id));
  return Outcome{SortedJson{{"id", id}}, SortedJson{{"type", "recreate_task"}, {"prev", value_of(prev)}}};
}

// The old position must be read before the rows move. A task moved from position 4 to 0 gets an
// undo record with 4 and its former day, and undo_reorder_task feeds both to the same reordering
// function.
Result<Outcome> apply_reorder_task(App&, Tx& tx, const SortedJson& p) {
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

// Copies through the create arguments, so the new row is inserted like any new task, under an
// adjusted title. The undo type is that of a created task, but with no rule or project in the
// record, so taking it back removes just the copy.
Result<Outcome> apply_duplicate_task(App& app, Tx& tx, const SortedJson& p) {
  auto id = QTRY(required_text(p, "id"));
  TaskCreate c = create_args_of(QTRY(get_task(tx, id)));
  c.title = name_of_copy(c.title);
  c.recurring_rule_id.reset();  // a copy is a one-off
  Task task = QTRY(insert_task(tx, app.now(), c));
  return Outcome{value_of(task), SortedJson{{"type", "delete_task"}, {"id", task.id}}};
}

// ---- taking back

Status undo_delete_task(App&, Tx& tx, const SortedJson& undo, std::vector<AttachmentFile>&) {
  // The order is task, then rule, then project. drop_created_project keeps a project in which
  // something else lives, so the task and the rule made with it have to be gone first.
  auto task_id = QTRY(undo_row_id(undo));
  QTRY(delete_task_row(tx, task_id));
  if (auto rule = text_of(undo, "rule_id")) QTRY(delete_recurring_rule_row(tx, *rule));
  return drop_created_project(tx, undo);
}

Status undo_restore_task(App&, Tx& tx, const SortedJson& undo, std::vector<AttachmentFile>&) {
  // Undoes update, complete, pin and snooze alike by writing the whole earlier record back, so
  // changes made to these fields since the action are overwritten as well.
  Task prev = QTRY(read_prev<Task>(undo));
  TaskPatch patch;
  patch.title = prev.title;
  patch.priority = prev.priority;
  patch.status = prev.status;
  patch.project_id = prev.project_id;
  patch.pinned = prev.pinned != 0;
  // Set or cleared explicitly, since a value that was empty before must be emptied again; a member
  // left out of the patch would keep the newer value.
  patch.estimated_minutes = set_or_clear(prev.estimated_minutes);
  patch.deadline_at = set_or_clear(prev.deadline_at);
  patch.scheduled_for_date = set_or_clear(prev.scheduled_for_date);
  patch.parent_task_id = set_or_clear(prev.parent_task_id);
  QTRY(update_task_row(tx, prev.id, patch));
  // Notes and the completion time come back exactly, NULL included.
  QTRY(restore_task_notes_and_completion(tx, prev.id, prev.notes, prev.completed_at));
  return {};
}

// The row no longer exists, so the task is inserted anew from the saved record. The link to its
// rule is looked up first and dropped if that lookup fails.
Status undo_recreate_task(App& app, Tx& tx, const SortedJson& undo, std::vector<AttachmentFile>&) {
  TaskCreate c = create_args_of(QTRY(read_prev<Task>(undo)));
  // A rule deleted since is no reason to lose the task.
  if (c.recurring_rule_id && !get_recurring_rule(tx, *c.recurring_rule_id).ok()) c.recurring_rule_id.reset();
  QTRY(insert_task(tx, app.now(), c));
  return {};
}

Status undo_reorder_task(App&, Tx& tx, const SortedJson& undo, std::vector<AttachmentFile>&) {
  // The id sits directly in the record here, not under "prev". A missing day passes as no day,
  // just as it was written for an unscheduled task.
  auto task_id = QTRY(undo_row_id(undo));
  return reorder_task_rows(tx, task_id, int_of(undo, "position").value_or(0), text_of(undo, "scheduled_for_date"));
}

}  // namespace

// Actions that change a task in place share the restore_task undo, and create and duplicate share
// delete_task. Deletion is the one task action registered to always ask. complete_task and
// delete_task also share propose_by_id, as both need no more than an id.
void add_task_actions(ActionRows& rows) {
  rows.actions.push_back(data_action("create_task", propose_create_task, apply_create_task, {"delete_task"}));
  rows.actions.push_back(data_action("update_task", propose_update_task, apply_update_task, {"restore_task"}));
  rows.actions.push_back(data_action("complete_task", propose_by_id, apply_complete_task, {"restore_task"}));
  rows.actions.push_back(data_action("delete_task", propose_by_id, apply_delete_task, {"recreate_task"}, true));
  rows.actions.push_back(data_action("reorder_task", propose_reorder_task, apply_reorder_task, {"reorder_task"}));
  rows.actions.push_back(data_action("duplicate_task", propose_duplicate_task, apply_duplicate_task, {"delete_task"}));
  rows.actions.push_back(data_action("pin_task", propose_pin_task, apply_pin_task, {"restore_task"}));
  rows.actions.push_back(data_action("snooze_task", propose_snooze_task, apply_snooze_task, {"restore_task"}));

  // The type texts must match those written into the undo records above. A type named by an action
  // but missing here makes the table check fail when the table is first built.
  rows.undos.push_back(data_undo("delete_task", undo_delete_task));
  rows.undos.push_back(data_undo("restore_task", undo_restore_task));
  rows.undos.push_back(data_undo("recreate_task", undo_recreate_task));
  rows.undos.push_back(data_undo("reorder_task", undo_reorder_task));
}

}  // namespace quillo::ai
