/*
 * Builds the co-pilot's system text by appending the user's current data, one line per row, to a
 * fixed block of instructions. Projects are read first because the task lines look up their
 * project names in that list. A failed read of the projects, tasks, rules or working hours fails
 * the whole build, while a failed seven-day statistic is shown as 0.
 */
#include "ai/prompt.hpp"

#include <cstdlib>

#include <fmt/format.h>

#include "db/projects.hpp"
#include "db/recurring.hpp"
#include "db/settings.hpp"
#include "db/tasks.hpp"
#include "model/days.hpp"

namespace quillo::ai {

namespace {

// Tool and field names stand here as plain text, so renaming one elsewhere does not change what
// the model is told. The rules about times "in user TZ" depend on the UTC offset that
// build_system_prompt prints after this block.
constexpr const char* kInstructions =
    "You are Quillo's AI co-pilot. You help the user plan their day, run timers, manage projects, and analyze their "
    "progress. You can: create/update/delete tasks and projects, schedule/snooze tasks, start jolt (focus) sessions, "
    "take quick breaks, enter or exit focus mode, archive projects, pin urgent tasks, and save markdown notes per "
    "project via save_note. Use the available tools to ACT, don't just describe.\n"
    "\n"
    "**CRITICAL \u2014 gather requirements BEFORE writing.** A user request like 'create a task in project X' is NOT "
    "enough information. NEVER invent a task title. Before calling `create_task`, you MUST have at minimum:\n"
    "1. The task title (a real verb-phrase, not a placeholder like 'New task').\n"
    "2. Whether it's time-sensitive \u2014 if anything in the user's request implies a deadline ('call the client', "
    "'follow up', 'meeting prep'), ask when.\n"
    "If the user hasn't given you those, ASK a short follow-up question instead of emitting the tool call. One "
    "question per turn, conversational.\n"
    "\n"
    "The same rule applies to `update_task` (which fields? to what?), `create_project` (name? color?), and any "
    "mutation tool. **When unsure, ask. Never fabricate.**\n"
    "\n"
    "Style:\n"
    "- Be terse and direct. One short sentence + the action, or one short question. Never both.\n"
    "- For destructive actions (delete a project), confirm first in plain text before emitting the tool call.\n"
    "- Once you HAVE the title + timing the user gave you, defaults are fine for the rest: priority=3, "
    "estimated_minutes=30, scheduled_for=today.\n"
    "- When the user mentions a project that doesn't exist, propose create_project first.\n"
    "\n"
    "Date/time handling for create_task and update_task (only once you have the title):\n"
    "- `scheduled_for` is a DATE only (YYYY-MM-DD). Use it to choose WHICH DAY the task lives on.\n"
    "- `deadline` is a full ISO 8601 DATE-TIME with timezone offset. Use it whenever the user mentions a SPECIFIC "
    "TIME OF DAY (e.g. 'today at 9am', '5pm Friday', 'by EOD tomorrow').\n"
    "- 'today at 9am' \u2192 scheduled_for=today, deadline=today 09:00 in user TZ.\n"
    "- 'tomorrow morning' \u2192 scheduled_for=tomorrow, deadline=tomorrow 09:00.\n"
    "- 'by Friday EOD' \u2192 scheduled_for=Friday, deadline=Friday 17:00 in user TZ.\n"
    "- Never drop a time-of-day the user gave you.\n";

std::string offset_text(std::chrono::seconds offset) {
  // The sign is taken off before dividing, since the remainder of a negative number would carry a
  // second minus. An offset of -12600 seconds gives '-' and 210 minutes, hence "-03:30"; seconds
  // beyond the whole minute are dropped.
  long long total = offset.count();
  char sign = total < 0 ? '-' : '+';
  long long minutes = std::llabs(total) / 60;
  return fmt::format("{}{:02}:{:02}", sign, minutes / 60, minutes % 60);
}

std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // The newline goes between lines only; an empty list gives an empty text, leaving its heading
    // with a blank line below.
    if (i) out += '\n';
    out += lines[i];
  }
  return out;
}

}  // namespace

Result<std::string> build_system_prompt(const Db& db, const Clock& clock) {
  // One reading of the clock serves the date, the offset and the seven-day window, so a build that
  // runs across midnight cannot mix two days.
  LocalDateTime now = local_now(clock);
  auto today_ymd = local_date_of(now);
  std::string today = date_to_string(today_ymd);
  std::string offset = offset_text(now.offset);

  auto projects = QTRY(select_projects(db, false));
  TaskFilter filter;
  filter.date = today;
  auto tasks = QTRY(select_tasks(db, filter));
  auto rules = QTRY(select_active_rules(db));
  auto hours = QTRY(settings_get(db, setting_key::user_working_hours));

  // BETWEEN includes both ends, so six days back plus today makes seven: on the 10th the window
  // starts on the 4th.
  std::string start = date_to_string(std::chrono::sys_days(today_ymd) - std::chrono::days(6));
  // The first ten characters of the stored time are its YYYY-MM-DD part, which sorts as text in
  // date order. A done task with no completed_at is not counted, because a comparison with NULL is
  // not true.
  auto done = db_fetch_scalar(db, Stmt("SELECT COUNT(*) FROM tasks WHERE status='done' AND "
                                       "substr(completed_at,1,10) BETWEEN ?1 AND ?2")
                                      .text(start)
                                      .text(today));
  // SUM over no rows is NULL in SQL; COALESCE makes it 0 so that a week without focus sessions
  // still gives a number.
  auto focus = db_fetch_scalar(db, Stmt("SELECT COALESCE(SUM(duration_seconds),0) FROM sessions WHERE type='focus' "
                                        "AND substr(started_at,1,10) BETWEEN ?1 AND ?2")
                                       .text(start)
                                       .text(today));
  // The statistics only inform the model, so an error here becomes 0 and does not stop the turn.
  std::int64_t done_count = done ? done.value() : 0;
  std::int64_t focus_secs = focus ? focus.value() : 0;

  std::vector<std::string> project_lines, task_lines, rule_lines;
  for (const auto& p : projects) {
    std::string line = fmt::format("- {} (id={}, color={}", p.name, p.id, p.color);
    if (p.client_name) line += ", client=" + *p.client_name;
    project_lines.push_back(line + ")");
  }
  for (const auto& t : tasks) {
    // Stays empty when the task's project is not among those read above; the line then shows "[]".
    std::string project_name;
    for (const auto& p : projects) {
      if (p.id == t.project_id) {
        project_name = p.name;
        break;
      }
    }
    // A task without an estimate is written as "est=0m", the same as one estimated at zero.
    task_lines.push_back(fmt::format("- {} [{}] P{} est={}m status={}", t.title, project_name, t.priority,
                                     t.estimated_minutes.value_or(0), t.status));
  }
  for (const auto& r : rules)
    rule_lines.push_back(fmt::format("- {} ({}, project_id={})", r.title_template, r.freq, r.project_id));

  std::string out = kInstructions;
  out += "\n";
  // A missing setting and an empty one both read "unspecified".
  out += fmt::format("Today is {} ({}). Working hours: {}\n", today, offset,
                     hours && !hours->empty() ? *hours : std::string("unspecified"));
  out += "\n";
  // Whole hours, then the minutes left over: 5430 seconds print as "1h 30m", and the last 30
  // seconds are dropped.
  out += fmt::format("Last 7 days ({} \u2192 {}): {} tasks completed, {}h {}m of focus.\n", start, today, done_count,
                     focus_secs / 3600, (focus_secs % 3600) / 60);
  out += "\nProjects:\n" + joined(project_lines) + "\n";
  out += "\nToday's tasks:\n" + joined(task_lines) + "\n";
  out += "\nActive recurring rules:\n" + joined(rule_lines) + "\n";
  return out;
}

}  // namespace quillo::ai
