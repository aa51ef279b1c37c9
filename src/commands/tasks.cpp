/*
 * Serves the task commands: a handler reads typed arguments, checks them, replaces the word
 * "today" by a date where a day is accepted, and then calls the database. Changes are announced
 * after they are stored, and the result of the announcement is dropped, so a stored change is
 * never reported as failed because of its event. Bad arguments found here are thrown as ArgError,
 * while errors from the database calls and shared checks return through QTRY. The larger lists
 * pass on rows already written as JSON text instead of building Task objects.
 */
#include "commands/tasks.hpp"

#include <array>
#include <span>

#include <fmt/format.h>

#include "app/event_names.hpp"
#include "commands/ics.hpp"
#include "commands/note_text.hpp"
#include "db/fts.hpp"
#include "db/notes.hpp"
#include "db/projects.hpp"
#include "db/tasks.hpp"
#include "ipc/args_reader.hpp"
#include "ipc/call_args.hpp"
#include "ipc/table.hpp"
#include "ipc/text_limits.hpp"
#include "log/log.hpp"
#include "model/checks.hpp"
#include "model/days.hpp"
#include "model/json_forms.hpp"

namespace quillo {

namespace {

constexpr const char* kTasksTarget = "quillo_lib::commands::tasks";
// The most rows one page of a list may ask for.
constexpr std::int64_t kTaskPageMax = 5000;


// The exact word "today" stands for the current local day; any other text is kept as it is.
bool is_today_word(const std::string& day) { return day == "today"; }

// Gives the database a real date, so that a task stored for "today" does not move along with the
// calendar. No day stays no day.
std::optional<std::string> resolve_day(std::optional<std::string> day, const Clock& clock) {
  if (day && is_today_word(*day)) return today_string(clock);
  return day;
}

struct TemplateTask {
  const char* title;
  std::int64_t estimated_minutes;
  std::int64_t priority;
};

// One starter set for a project: a note and the tasks that go with it. The span does not own its
// tasks, so it must point at an array that lives as long as the template, as the constants below
// do.
struct ProjectTemplate {
  const char* key;
  const char* note_title;
  const char* note_content;
  std::span<const TemplateTask> tasks;
};

constexpr std::array<TemplateTask, 4> kSoftwareTasks{{{"Set up repo + CI", 30, 2},
                                                      {"Draft README", 30, 3},
                                                      {"Define MVP scope", 60, 1},
                                                      {"First demo to stakeholders", 45, 3}}};
constexpr std::array<TemplateTask, 4> kClientTasks{{{"Kickoff call agenda", 30, 1},
                                                    {"Signed SOW", 30, 1},
                                                    {"Discovery questions", 45, 2},
                                                    {"Schedule weekly review", 15, 3}}};
constexpr std::array<TemplateTask, 3> kPersonalTasks{{{"Define the win condition", 30, 1},
                                                      {"Identify first concrete step", 30, 2},
                                                      {"Block calendar time daily", 15, 2}}};

// Looked up by exact key in seed_project_from_template. "habits" has an empty task list and brings
// its note alone.
const std::array<ProjectTemplate, 4> kTemplates{{
    {"software", "Project brief",
     "# Project brief\n\n## Problem\n\n## Goal / MVP\n\n## Tech stack\n\n## Risks\n\n## Milestones\n- [ ] Alpha\n"
     "- [ ] Beta\n- [ ] Ship\n",
     kSoftwareTasks},
    {"client", "Client engagement brief",
     "# Client engagement\n\n## Stakeholders\n\n## Scope\n\n## Deliverables\n- \n\n## Out of scope\n- \n\n"
     "## Communication cadence\n",
     kClientTasks},
    {"personal", "Personal goal",
     "# Personal goal\n\n## Why this matters\n\n## What success looks like\n\n## Weekly check-in\n- [ ] Week 1\n"
     "- [ ] Week 2\n",
     kPersonalTasks},
    {"habits", "Habits charter",
     "# Habits\n\nList daily/weekly habits. Track via the Habits tracker.\n\n## Daily\n- [ ] Habit 1\n\n## Weekly\n"
     "- [ ] Habit 1\n",
     {}},
}};

// The stale-task cut-off: now minus `days` whole days, in seconds, clamped to the years 0001 to
// 9999 so that no threshold can overflow or leave the stored text form.
std::string stale_cutoff(Instant now, std::int64_t days) {
  constexpr std::int64_t kMin = -62135596800;  // 0001-01-01T00:00:00Z
  constexpr std::int64_t kMax = 253402300799;  // 9999-12-31T23:59:59Z
  auto [secs, sub] = unix_time_of(now);
  std::int64_t span = 0, cut = 0;
  // Either step can overflow for extreme day counts, and the sign of days tells which way the
  // cut-off ran. 200000000000000 days do not fit in 64 bits as seconds, so the cut-off becomes the
  // earliest one; an equally large negative count points to the future and gives the latest.
  if (__builtin_mul_overflow(days, std::int64_t{86400}, &span) || __builtin_sub_overflow(secs, span, &cut)) {
    cut = days > 0 ? kMin : kMax;
    // The fraction belongs to the original instant, so it is dropped when a limit takes the place
    // of that instant.
    sub = 0;
  } else if (cut < kMin || cut > kMax) {
    // Reached without overflow too: 1000000 days are 86400000000 seconds, which taken from a
    // present-day time lands before year 1 and is raised to kMin.
    cut = std::clamp(cut, kMin, kMax);
    sub = 0;
  }
  return format_rfc3339_parts(cut, sub);
}

}  // namespace

// The payload is the whole task as stored, so a listener can update its copy without asking for
// the row.
Status emit_task_event(const App& app, std::string_view name, const Task& task) {
  return emit_json_event(app, name, Json(task));
}

struct TaskFilterArgs {
  TaskFilter filter;
};
QUILLO_DESCRIBE_CALL(TaskFilterArgs, QUILLO_ARG(TaskFilterArgs, filter, "filter"));
struct TaskPageArgs {
  TaskFilter filter;
  OptI64 offset;
  // The default of 0 lies outside the accepted range of 1 to kTaskPageMax, so it cannot pass for a
  // real page size.
  std::int64_t limit = 0;
};
QUILLO_DESCRIBE_CALL(TaskPageArgs, QUILLO_ARG(TaskPageArgs, filter, "filter"), QUILLO_ARG(TaskPageArgs, offset, "offset"),
                     QUILLO_ARG(TaskPageArgs, limit, "limit"));
QUILLO_DESCRIBE_INPUT(TaskCreate);
QUILLO_DESCRIBE_PATCH(TaskPatch);
struct ReorderTaskArgs {
  std::string id;
  std::int64_t new_position = 0;
  OptStr scheduled_for_date;
};
QUILLO_DESCRIBE_CALL(ReorderTaskArgs, QUILLO_ARG(ReorderTaskArgs, id, "id"),
                     QUILLO_ARG(ReorderTaskArgs, new_position, "newPosition"),
                     QUILLO_ARG(ReorderTaskArgs, scheduled_for_date, "scheduledForDate"));
struct TaskChildrenArgs {
  std::string parent_id;
};
QUILLO_DESCRIBE_CALL(TaskChildrenArgs, QUILLO_ARG(TaskChildrenArgs, parent_id, "parentId"));
struct TaskSearchArgs {
  std::string query;
  OptI64 limit;
};
QUILLO_DESCRIBE_CALL(TaskSearchArgs, QUILLO_ARG(TaskSearchArgs, query, "query"), QUILLO_ARG(TaskSearchArgs, limit, "limit"));
struct TaskPinArgs {
  std::string id;
  bool pinned = false;
};
QUILLO_DESCRIBE_CALL(TaskPinArgs, QUILLO_ARG(TaskPinArgs, id, "id"), QUILLO_ARG(TaskPinArgs, pinned, "pinned"));
struct StaleTasksArgs {
  OptI64 days_threshold;
};
QUILLO_DESCRIBE_CALL(StaleTasksArgs, QUILLO_ARG(StaleTasksArgs, days_threshold, "daysThreshold"));
struct SeedProjectArgs {
  std::string project_id;
  std::string template_key;
};
QUILLO_DESCRIBE_CALL(SeedProjectArgs, QUILLO_ARG(SeedProjectArgs, project_id, "projectId"),
                     QUILLO_ARG(SeedProjectArgs, template_key, "templateKey"));

// A project's id and how many of its tasks a filter finds; a parent task's id, its sub-tasks and
// how many of them are done: pairs and triples on the wire, half the bytes of records.
using ProjectTaskCountRow = std::pair<std::string, std::int64_t>;
using ChildCountRow = std::tuple<std::string, std::int64_t, std::int64_t>;

namespace {

// Prepares a filter for the commands that take one. A limit_per_project of 0 or less is thrown as
// an argument error; an absent one is left alone. The callers run check_task_filter on what comes
// back, so that check sees the resolved date and not the word "today".
TaskFilter checked_task_filter(CallContext& ctx, TaskFilter filter) {
  if (filter.limit_per_project && *filter.limit_per_project < 1)
    throw ArgError(invalid_args_message(ctx.command, "filter", "limit_per_project must be at least 1"));
  filter.date = resolve_day(std::move(filter.date), *ctx.app.clock);
  return filter;
}

}  // namespace

// The task lists answer a table of rows (see RawJson::rows): the member names once instead of in
// every row, half the bytes to write, hand over and parse for Today's 200 tasks.
Result<CommandReply> list_tasks(CallContext& ctx, const Json& args) {
  const Db& db = required_db(ctx);
  auto filter = checked_task_filter(ctx, read_call_args<TaskFilterArgs>(ctx, args).filter);
  QTRY(check_task_filter(filter));
  return raw_rows_reply(QTRY(select_tasks_json(db, filter, JsonRows::Table)));
}

// A long list read a part at a time: a screen draws its first rows without reading them all.
Result<CommandReply> list_tasks_page(CallContext& ctx, const Json& args) {
  const Db& db = required_db(ctx);
  auto a = read_call_args<TaskPageArgs>(ctx, args);
  auto filter = checked_task_filter(ctx, std::move(a.filter));
  QTRY(check_task_filter(filter));
  // A missing offset means the first page. Offset and limit are both checked before the query, so
  // a bad page never reaches the database: a limit of 5000 is accepted, 5001 and 0 are refused.
  auto offset = a.offset.value_or(0);
  auto limit = a.limit;
  if (offset < 0) throw ArgError(invalid_args_message(ctx.command, "offset", "offset must not be negative"));
  if (limit < 1 || limit > kTaskPageMax)
    throw ArgError(invalid_args_message(ctx.command, "limit", fmt::format("limit must be 1 to {}", kTaskPageMax)));
  return raw_rows_reply(QTRY(select_tasks_page_json(db, filter, offset, limit, JsonRows::Table)));
}

// Takes the same filter as list_tasks and answers (project id, count) pairs, so a page can show
// totals without loading the tasks.
Result<Json> count_tasks_by_project(CallContext& ctx, const Json& args) {
  const Db& db = required_db(ctx);
  auto filter = checked_task_filter(ctx, read_call_args<TaskFilterArgs>(ctx, args).filter);
  QTRY(check_task_filter(filter));
  auto counts = QTRY(count_task_rows_by_project(db, filter));
  std::vector<ProjectTaskCountRow> out;
  for (auto& c : counts) out.emplace_back(std::move(c.project_id), c.count);
  return answer_json(out);
}

Result<Json> create_task(CallContext& ctx, const Json& args) {
  const Db& db = required_db(ctx);
  auto input = read_call_args<InputArgs<TaskCreate>>(ctx, args).input;
  // The title is checked before anything is written, so a refused one leaves neither a row nor an
  // event.
  QTRY(check_task_title(input.title));
  input.scheduled_for_date = resolve_day(std::move(input.scheduled_for_date), *ctx.app.clock);
  Task task = QTRY(insert_task(db, ctx.app.now(), input));
  (void)emit_task_event(ctx.app, event::kTaskCreated, task);
  return Json(task);
}

Result<Json> update_task(CallContext& ctx, const Json& args) {
  const Db& db = required_db(ctx);
  auto [id, patch] = read_call_args<PatchArgs<TaskPatch>>(ctx, args);
  QTRY(check_task_title(patch));
  // The patch field is a Clearable, not the optional that resolve_day takes, so the word is
  // replaced here. value() is read only after is_set(), which leaves a patch that sets no day as
  // it was.
  if (patch.scheduled_for_date.is_set() && is_today_word(patch.scheduled_for_date.value()))
    patch.scheduled_for_date = Clearable<std::string>::set(today_string(*ctx.app.clock));
  Task task = QTRY(update_task_row(db, id, patch));
  (void)emit_task_event(ctx.app, event::kTaskUpdated, task);
  return Json(task);
}

// The row is gone when the event is sent, so the event carries the id instead of a task.
Result<Json> delete_task(CallContext& ctx, const Json& args) {
  const Db& db = required_db(ctx);
  auto id = read_call_args<IdArgs>(ctx, args).id;
  QTRY(delete_task_row(db, id));
  (void)emit_string_event(ctx.app, event::kTaskDeleted, id);
  return Json();
}

// Completion has no event of its own: listeners get the same updated event as for an edit, with
// the task as it stands after being marked done.
Result<Json> complete_task(CallContext& ctx, const Json& args) {
  const Db& db = required_db(ctx);
  auto id = read_call_args<IdArgs>(ctx, args).id;
  Task task = QTRY(mark_task_done(db, ctx.app.now(), id));
  (void)emit_task_event(ctx.app, event::kTaskUpdated, task);
  return Json(task);
}

Result<Json> reorder_task(CallContext& ctx, const Json& args) {
  const Db& db = required_db(ctx);
  auto [id, new_position, scheduled_for_date] = read_call_args<ReorderTaskArgs>(ctx, args);
  auto day = resolve_day(std::move(scheduled_for_date), *ctx.app.clock);
  // A missing day is passed on as none. The event that follows names no task, since a move can
  // shift the positions of others as well; listeners have to read the list again.
  QTRY(reorder_task_rows(db, id, new_position, day));
  (void)emit_app_event(ctx.app, event::kTasksReordered);
  return Json();
}

Result<Json> list_task_children(CallContext& ctx, const Json& args) {
  const Db& db = required_db(ctx);
  auto parent_id = read_call_args<TaskChildrenArgs>(ctx, args).parent_id;
  // The task itself is not used. Reading it makes an unreadable parent an error, where the query
  // below could not tell it from a parent without children.
  QTRY(get_task(db, parent_id));
  return Json(QTRY(select_task_children(db, parent_id)));
}

Result<Json> count_children(CallContext& ctx, const Json&) {
  const Db& db = required_db(ctx);
  auto counts = QTRY(count_task_children(db));
  std::vector<ChildCountRow> out;
  // The order is part of the answer's form: parent id, total, then done. The page reads the
  // numbers by position, so swapping them would go unnoticed by the types.
  for (auto& c : counts) out.emplace_back(std::move(c.parent_id), c.total, c.done);
  return answer_json(out);
}

Result<CommandReply> search_tasks(CallContext& ctx, const Json& args) {
  const Db& db = required_db(ctx);
  auto a = read_call_args<TaskSearchArgs>(ctx, args);
  const std::string& query = a.query;
  auto limit = a.limit.value_or(50);
  FtsQuery search = fts_query(query, unicode_lower);
  // Text that yields nothing to match answers an empty list without a search. The other path
  // answers at most `limit` rows, 50 unless the caller says otherwise.
  if (search.match.empty()) return Json::array();
  return raw_rows_reply(QTRY(search_task_rows_json(db, search, limit, JsonRows::Table)));
}

// Goes through the same insert as create_task, so the copy is a new row with its own creation
// time, and it is announced as created.
Result<Json> duplicate_task(CallContext& ctx, const Json& args) {
  const Db& db = required_db(ctx);
  auto id = read_call_args<IdArgs>(ctx, args).id;
  TaskCreate copy = create_args_of(QTRY(get_task(db, id)));
  copy.title = name_of_copy(copy.title);
  copy.recurring_rule_id.reset();  // a copy is a one-off
  Task task = QTRY(insert_task(db, ctx.app.now(), copy));
  (void)emit_task_event(ctx.app, event::kTaskCreated, task);
  return Json(task);
}

Result<Json> pin_task(CallContext& ctx, const Json& args) {
  const Db& db = required_db(ctx);
  auto a = read_call_args<TaskPinArgs>(ctx, args);
  const std::string& id = a.id;
  // Only `pinned` is set, so the update leaves the other fields of the task as they are.
  TaskPatch patch;
  patch.pinned = a.pinned;
  Task task = QTRY(update_task_row(db, id, patch));
  (void)emit_task_event(ctx.app, event::kTaskUpdated, task);
  return Json(task);
}

Result<Json> list_stale_tasks(CallContext& ctx, const Json& args) {
  const Db& db = required_db(ctx);
  auto days = read_call_args<StaleTasksArgs>(ctx, args).days_threshold.value_or(3);
  // The clock is read once, and both today and the cut-off come from that instant; two readings
  // around midnight could disagree about the day. Without a threshold the cut-off lies 3 days
  // back, which is 259200 seconds.
  Instant now = ctx.app.now();
  std::string today = date_to_string(local_date_of(to_local(now)));
  return Json(QTRY(select_stale_tasks(db, today, stale_cutoff(now, days))));
}

// Fills a project with a template's tasks, all scheduled for today, and its note. "software" adds
// four tasks and one note; "habits" adds just the note, as its loop has nothing to run over.
Result<Json> seed_project_from_template(CallContext& ctx, const Json& args) {
  const Db& db = required_db(ctx);
  auto [project_id, key] = read_call_args<SeedProjectArgs>(ctx, args);
  Instant now = ctx.app.now();
  std::string today = date_to_string(local_date_of(to_local(now)));
  const ProjectTemplate* tpl = nullptr;
  for (const auto& t : kTemplates)
    if (key == t.key) tpl = &t;
  // An unknown key answers null like a successful seed, before a transaction is opened or the
  // project is looked up.
  if (!tpl) return Json();
  // All or nothing: a seed that cannot be stored whole is reported and leaves no part behind.
  auto tx = QTRY(db_begin_transaction(db));
  // Read inside the transaction and before the inserts, so a project that cannot be read ends the
  // seed with its own error. From here on the calls must use tx, not db, to belong to the same
  // unit.
  QTRY(get_project(tx, project_id));
  for (const auto& t : tpl->tasks) {
    TaskCreate input;
    input.project_id = project_id;
    input.title = t.title;
    input.estimated_minutes = t.estimated_minutes;
    input.priority = t.priority;
    input.scheduled_for_date = today;
    QTRY(insert_task(tx, now, input));
  }
  NoteCreate note;
  note.project_id = project_id;
  note.title = tpl->note_title;
  note.content = tpl->note_content;
  QTRY(insert_note(tx, now, note));
  // The events come after the commit, so a listener that reads at once finds the rows. They carry
  // no payload: one stands for all the new tasks together, the other for the note.
  QTRY(tx.commit());
  (void)emit_app_event(ctx.app, event::kTaskCreated);
  (void)emit_app_event(ctx.app, event::kNoteCreated);
  return Json();
}

Result<Json> export_ics(CallContext& ctx, const Json&) {
  const Db& db = required_db(ctx);
  auto tasks = QTRY(select_tasks_with_deadline(db));
  // The callback gets the tasks whose deadline could not be understood. They are logged with their
  // id and the deadline's text, and the export goes on with the rest.
  return Json(build_ics(tasks, ctx.app.now(), [](const Task& t) {
    log::warn(kTasksTarget, "export_ics: deadline not understood, task left out",
              {{"task_id", t.id}, {"deadline_at", t.deadline_at.value_or("")}});
  }));
}

// Binds the command names to the handlers, with the types that describe what they take and answer.
// list_tasks, list_tasks_page and search_tasks are described as lists of Task although they send
// the table form, so the described type gives the content and not the bytes.
void register_task_commands(CommandTable& table) {
  using Tasks = std::vector<Task>;
  table.add("list_tasks", RunMode::Task, list_tasks).takes<TaskFilterArgs>().answers<Tasks>();
  table.add("create_task", RunMode::Task, create_task).takes<InputArgs<TaskCreate>>().answers<Task>();
  table.add("update_task", RunMode::Task, update_task).takes<PatchArgs<TaskPatch>>().answers<Task>();
  table.add("delete_task", RunMode::Task, delete_task).takes<IdArgs>().answers<std::nullptr_t>();
  table.add("complete_task", RunMode::Task, complete_task).takes<IdArgs>().answers<Task>();
  table.add("reorder_task", RunMode::Task, reorder_task).takes<ReorderTaskArgs>().answers<std::nullptr_t>();
  table.add("list_task_children", RunMode::Task, list_task_children).takes<TaskChildrenArgs>().answers<Tasks>();
  table.add("count_children", RunMode::Task, count_children).takes().answers<std::vector<ChildCountRow>>();
  table.add("search_tasks", RunMode::Task, search_tasks).takes<TaskSearchArgs>().answers<Tasks>();
  table.add("duplicate_task", RunMode::Task, duplicate_task).takes<IdArgs>().answers<Task>();
  table.add("pin_task", RunMode::Task, pin_task).takes<TaskPinArgs>().answers<Task>();
  table.add("list_stale_tasks", RunMode::Task, list_stale_tasks).takes<StaleTasksArgs>().answers<Tasks>();
  table.add("seed_project_from_template", RunMode::Task, seed_project_from_template)
      .takes<SeedProjectArgs>()
      .answers<std::nullptr_t>();
  table.add("export_ics", RunMode::Task, export_ics).takes().answers<std::string>();
  table.add("count_tasks_by_project", RunMode::Task, count_tasks_by_project)
      .takes<TaskFilterArgs>()
      .answers<std::vector<ProjectTaskCountRow>>();
  table.add("list_tasks_page", RunMode::Task, list_tasks_page).takes<TaskPageArgs>().answers<Tasks>();
}

}  // namespace quillo
