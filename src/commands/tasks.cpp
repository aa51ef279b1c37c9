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

std::optional<std::string> resolve_day(std::optional<std::string> day, const Clock& clock) {
  if (day && is_today_word(*day)) return today_string(clock);
  return day;
}

struct TemplateTask {
  const char* title;
  std::int64_t estimated_minutes;
  std::int64_t priority;
};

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
  if (__builtin_mul_overflow(days, std::int64_t{86400}, &span) || __builtin_sub_overflow(secs, span, &cut)) {
    cut = days > 0 ? kMin : kMax;
    sub = 0;
  } else if (cut < kMin || cut > kMax) {
    cut = std::clamp(cut, kMin, kMax);
    sub = 0;
  }
  return format_rfc3339_parts(cut, sub);
}

}  // namespace

Status emit_task_event(const App& app, std::string_view name, const Task& task) {
  return emit_json_event(app, name, Json(task));
}

namespace {

TaskFilter read_task_filter(CallContext& ctx, const Json& args) {
  auto filter = ArgsReader(ctx, args).required<TaskFilter>("filter");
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
  auto filter = read_task_filter(ctx, args);
  QTRY(check_task_filter(filter));
  return raw_rows_reply(QTRY(select_tasks_json(db, filter, JsonRows::Table)));
}

// A long list read a part at a time: a screen draws its first rows without reading them all.
Result<CommandReply> list_tasks_page(CallContext& ctx, const Json& args) {
  const Db& db = required_db(ctx);
  auto filter = read_task_filter(ctx, args);
  QTRY(check_task_filter(filter));
  ArgsReader reader(ctx, args);
  auto offset = reader.optional<std::int64_t>("offset").value_or(0);
  auto limit = reader.required<std::int64_t>("limit");
  if (offset < 0) throw ArgError(invalid_args_message(ctx.command, "offset", "offset must not be negative"));
  if (limit < 1 || limit > kTaskPageMax)
    throw ArgError(invalid_args_message(ctx.command, "limit", fmt::format("limit must be 1 to {}", kTaskPageMax)));
  return raw_rows_reply(QTRY(select_tasks_page_json(db, filter, offset, limit, JsonRows::Table)));
}

Result<Json> count_tasks_by_project(CallContext& ctx, const Json& args) {
  const Db& db = required_db(ctx);
  auto filter = read_task_filter(ctx, args);
  QTRY(check_task_filter(filter));
  auto counts = QTRY(count_task_rows_by_project(db, filter));
  Json out = Json::array();
  for (auto& c : counts) out.push_back(Json::array({std::move(c.project_id), c.count}));
  return out;
}

Result<Json> create_task(CallContext& ctx, const Json& args) {
  const Db& db = required_db(ctx);
  auto input = ArgsReader(ctx, args).required<TaskCreate>("input");
  QTRY(check_task_title(input.title));
  input.scheduled_for_date = resolve_day(std::move(input.scheduled_for_date), *ctx.app.clock);
  Task task = QTRY(insert_task(db, ctx.app.now(), input));
  (void)emit_task_event(ctx.app, event::kTaskCreated, task);
  return Json(task);
}

Result<Json> update_task(CallContext& ctx, const Json& args) {
  const Db& db = required_db(ctx);
  ArgsReader reader(ctx, args);
  auto id = reader.required<std::string>("id");
  auto patch = reader.required<TaskPatch>("patch");
  QTRY(check_task_title(patch));
  if (patch.scheduled_for_date.is_set() && is_today_word(patch.scheduled_for_date.value()))
    patch.scheduled_for_date = Clearable<std::string>::set(today_string(*ctx.app.clock));
  Task task = QTRY(update_task_row(db, id, patch));
  (void)emit_task_event(ctx.app, event::kTaskUpdated, task);
  return Json(task);
}

Result<Json> delete_task(CallContext& ctx, const Json& args) {
  const Db& db = required_db(ctx);
  auto id = ArgsReader(ctx, args).required<std::string>("id");
  QTRY(delete_task_row(db, id));
  (void)emit_string_event(ctx.app, event::kTaskDeleted, id);
  return Json();
}

Result<Json> complete_task(CallContext& ctx, const Json& args) {
  const Db& db = required_db(ctx);
  auto id = ArgsReader(ctx, args).required<std::string>("id");
  Task task = QTRY(mark_task_done(db, ctx.app.now(), id));
  (void)emit_task_event(ctx.app, event::kTaskUpdated, task);
  return Json(task);
}

Result<Json> reorder_task(CallContext& ctx, const Json& args) {
  const Db& db = required_db(ctx);
  ArgsReader reader(ctx, args);
  auto id = reader.required<std::string>("id");
  auto new_position = reader.required<std::int64_t>("newPosition");
  auto day = resolve_day(reader.optional<std::string>("scheduledForDate"), *ctx.app.clock);
  QTRY(reorder_task_rows(db, id, new_position, day));
  (void)emit_app_event(ctx.app, event::kTasksReordered);
  return Json();
}

Result<Json> list_task_children(CallContext& ctx, const Json& args) {
  const Db& db = required_db(ctx);
  auto parent_id = ArgsReader(ctx, args).required<std::string>("parentId");
  QTRY(get_task(db, parent_id));
  return Json(QTRY(select_task_children(db, parent_id)));
}

Result<Json> count_children(CallContext& ctx, const Json&) {
  const Db& db = required_db(ctx);
  auto counts = QTRY(count_task_children(db));
  Json out = Json::array();
  for (auto& c : counts) out.push_back(Json::array({std::move(c.parent_id), c.total, c.done}));
  return out;
}

Result<CommandReply> search_tasks(CallContext& ctx, const Json& args) {
  const Db& db = required_db(ctx);
  ArgsReader reader(ctx, args);
  auto query = reader.required<std::string>("query");
  auto limit = reader.optional<std::int64_t>("limit").value_or(50);
  FtsQuery search = fts_query(query, unicode_lower);
  if (search.match.empty()) return Json::array();
  return raw_rows_reply(QTRY(search_task_rows_json(db, search, limit, JsonRows::Table)));
}

Result<Json> duplicate_task(CallContext& ctx, const Json& args) {
  const Db& db = required_db(ctx);
  auto id = ArgsReader(ctx, args).required<std::string>("id");
  TaskCreate copy = create_args_of(QTRY(get_task(db, id)));
  copy.title = name_of_copy(copy.title);
  copy.recurring_rule_id.reset();  // a copy is a one-off
  Task task = QTRY(insert_task(db, ctx.app.now(), copy));
  (void)emit_task_event(ctx.app, event::kTaskCreated, task);
  return Json(task);
}

Result<Json> pin_task(CallContext& ctx, const Json& args) {
  const Db& db = required_db(ctx);
  ArgsReader reader(ctx, args);
  auto id = reader.required<std::string>("id");
  TaskPatch patch;
  patch.pinned = reader.required<bool>("pinned");
  Task task = QTRY(update_task_row(db, id, patch));
  (void)emit_task_event(ctx.app, event::kTaskUpdated, task);
  return Json(task);
}

Result<Json> list_stale_tasks(CallContext& ctx, const Json& args) {
  const Db& db = required_db(ctx);
  auto days = ArgsReader(ctx, args).optional<std::int64_t>("daysThreshold").value_or(3);
  Instant now = ctx.app.now();
  std::string today = date_to_string(local_date_of(to_local(now)));
  return Json(QTRY(select_stale_tasks(db, today, stale_cutoff(now, days))));
}

Result<Json> seed_project_from_template(CallContext& ctx, const Json& args) {
  const Db& db = required_db(ctx);
  ArgsReader reader(ctx, args);
  auto project_id = reader.required<std::string>("projectId");
  auto key = reader.required<std::string>("templateKey");
  Instant now = ctx.app.now();
  std::string today = date_to_string(local_date_of(to_local(now)));
  const ProjectTemplate* tpl = nullptr;
  for (const auto& t : kTemplates)
    if (key == t.key) tpl = &t;
  if (!tpl) return Json();
  // All or nothing: a seed that cannot be stored whole is reported and leaves no part behind.
  auto tx = QTRY(db_begin_transaction(db));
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
  QTRY(tx.commit());
  (void)emit_app_event(ctx.app, event::kTaskCreated);
  (void)emit_app_event(ctx.app, event::kNoteCreated);
  return Json();
}

Result<Json> export_ics(CallContext& ctx, const Json&) {
  const Db& db = required_db(ctx);
  auto tasks = QTRY(select_tasks_with_deadline(db));
  return Json(build_ics(tasks, ctx.app.now(), [](const Task& t) {
    log::warn(kTasksTarget, "export_ics: deadline not understood, task left out",
              {{"task_id", t.id}, {"deadline_at", t.deadline_at.value_or("")}});
  }));
}

void register_task_commands(CommandTable& table) {
  table.add("list_tasks", RunMode::Task, list_tasks).answers<std::vector<Task>>();
  table.add("create_task", RunMode::Task, create_task).answers<Task>();
  table.add("update_task", RunMode::Task, update_task).answers<Task>();
  table.add("delete_task", RunMode::Task, delete_task);
  table.add("complete_task", RunMode::Task, complete_task).answers<Task>();
  table.add("reorder_task", RunMode::Task, reorder_task);
  table.add("list_task_children", RunMode::Task, list_task_children).answers<std::vector<Task>>();
  table.add("count_children", RunMode::Task, count_children);
  table.add("search_tasks", RunMode::Task, search_tasks).answers<std::vector<Task>>();
  table.add("duplicate_task", RunMode::Task, duplicate_task).answers<Task>();
  table.add("pin_task", RunMode::Task, pin_task).answers<Task>();
  table.add("list_stale_tasks", RunMode::Task, list_stale_tasks).answers<std::vector<Task>>();
  table.add("seed_project_from_template", RunMode::Task, seed_project_from_template);
  table.add("export_ics", RunMode::Task, export_ics);
  table.add("count_tasks_by_project", RunMode::Task, count_tasks_by_project);
  table.add("list_tasks_page", RunMode::Task, list_tasks_page).answers<std::vector<Task>>();
}

}  // namespace quillo
