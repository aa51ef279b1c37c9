/*
 * Answers the statistics commands by turning local calendar days into instants, querying the
 * database between them and summing up what comes back. get_range_report and get_focus_history
 * share range_days_of_args, which yields one entry per day; get_productive_periods and
 * get_biggest_tasks use the single window of window_of; get_daily_stats takes the bounds of one
 * day. get_streak has no range and walks back from today over the days with completions. Focus
 * time is summed in seconds and rounded down to minutes late, so where the division happens
 * affects the totals.
 */
#include "commands/stats.hpp"

#include <algorithm>
#include <map>
#include <set>

#include "db/sessions.hpp"
#include "ipc/args_reader.hpp"
#include "ipc/call_args.hpp"
#include "ipc/table.hpp"
#include "model/calendar.hpp"
#include "model/json_forms.hpp"

namespace quillo {

// A project's id and its focus minutes.
using ProjectMinutes = std::pair<std::string, std::int64_t>;

struct DailyStats {
  std::string date;
  std::int64_t completed_count = 0;
  std::int64_t focus_minutes = 0;
  // Actual time over estimated time of the day's completed tasks, when both are known.
  std::optional<double> accuracy_pct;
  std::vector<ProjectMinutes> per_project_minutes;
};
QUILLO_DESCRIBE(DailyStats, QUILLO_MEMBER(DailyStats, date), QUILLO_MEMBER(DailyStats, completed_count),
                QUILLO_MEMBER(DailyStats, focus_minutes), QUILLO_MEMBER(DailyStats, accuracy_pct),
                QUILLO_MEMBER(DailyStats, per_project_minutes));

// One day of a RangeReport. Its minutes are already rounded down, so seconds short of a full
// minute are gone from it.
struct DayBucket {
  std::string date;
  std::int64_t completed = 0;
  std::int64_t focus_minutes = 0;
  std::int64_t pomodoros = 0;
};
QUILLO_DESCRIBE(DayBucket, QUILLO_MEMBER(DayBucket, date), QUILLO_MEMBER(DayBucket, completed),
                QUILLO_MEMBER(DayBucket, focus_minutes), QUILLO_MEMBER(DayBucket, pomodoros));

struct RangeReport {
  std::vector<DayBucket> days;
  std::int64_t total_completed = 0;
  // The sum of the days' rounded minutes, while per_project_minutes is rounded once over the whole
  // range, so the two need not agree. Two days with 90 seconds each on one project give 1 + 1 = 2
  // here and 180 / 60 = 3 there.
  std::int64_t total_focus_minutes = 0;
  std::int64_t total_pomodoros = 0;
  std::int64_t days_with_activity = 0;
  std::vector<ProjectMinutes> per_project_minutes;
};
QUILLO_DESCRIBE(RangeReport, QUILLO_MEMBER(RangeReport, days), QUILLO_MEMBER(RangeReport, total_completed),
                QUILLO_MEMBER(RangeReport, total_focus_minutes), QUILLO_MEMBER(RangeReport, total_pomodoros),
                QUILLO_MEMBER(RangeReport, days_with_activity), QUILLO_MEMBER(RangeReport, per_project_minutes));

// The local hour, weekday and month with the most focus time; none without any.
struct ProductivePeriods {
  std::optional<int> hour;
  std::optional<int> weekday;
  std::optional<int> month;
};
QUILLO_DESCRIBE(ProductivePeriods, QUILLO_MEMBER(ProductivePeriods, hour), QUILLO_MEMBER(ProductivePeriods, weekday),
                QUILLO_MEMBER(ProductivePeriods, month));

struct FocusDay {
  std::string date;
  std::int64_t focus_minutes = 0;
};
QUILLO_DESCRIBE(FocusDay, QUILLO_MEMBER(FocusDay, date), QUILLO_MEMBER(FocusDay, focus_minutes));

struct DailyStatsArgs {
  OptStr date;
};
QUILLO_DESCRIBE_CALL(DailyStatsArgs, QUILLO_ARG(DailyStatsArgs, date, "date"));
struct BiggestTasksArgs {
  std::string start;
  std::string end;
  OptI64 limit;
};
QUILLO_DESCRIBE_CALL(BiggestTasksArgs, QUILLO_ARG(BiggestTasksArgs, start, "start"), QUILLO_ARG(BiggestTasksArgs, end, "end"),
                     QUILLO_ARG(BiggestTasksArgs, limit, "limit"));

namespace {


// From the first instant of `start` to the first instant after `end`; `start` is read first.
// An end before the start gives an empty window; a longer range than the statistics allow is refused.
Result<DayBounds> window_of(std::string_view start, std::string_view end) {
  auto first = QTRY(local_day_bounds_utc(start));
  auto last = QTRY(local_day_bounds_utc(end));
  // The parsed days are dereferenced unchecked, which relies on both texts having passed
  // local_day_bounds_utc above. The length is tested only for days in order, so a reversed range
  // gets past it to the empty window.
  if (auto a = parse_day(start), b = parse_day(end); *a <= *b && range_too_long(*a, *b)) return range_too_long_error();
  return DayBounds{first.start, last.end};
}

// Keeps the order of the rows and drops the seconds left over: 119 seconds become 1 minute, and a
// project with 59 seconds stays in the list with 0.
std::vector<ProjectMinutes> project_minutes(const std::vector<std::pair<std::string, std::int64_t>>& rows) {
  std::vector<ProjectMinutes> out;
  for (const auto& [project, secs] : rows) out.emplace_back(project, secs / 60);
  return out;
}

// The days first..last, each as its text, and their figures, from one grouped query.
struct RangeDays {
  // names[i] and figures[i] belong to the same day; the callers index both with one counter.
  std::vector<std::string> names;
  std::vector<DayFigures> figures;
};

// Takes the start of every day from the calendar instead of adding 86400 seconds, so a day of 23
// or 25 hours at a clock change keeps its true bounds. For 1 to 3 March there are three starts,
// and the end is the start of 4 March. If first is after last, the lists of names and starts are
// empty.
Result<RangeDays> range_days(const Db& db, Date first, Date last) {
  RangeDays out;
  std::vector<std::string> starts;
  for (Date d = first; d <= last; d = date_add_days(d, 1)) {
    out.names.push_back(date_to_string(d));
    starts.push_back(format_rfc3339_parts(local_day_start(d), 0));
  }
  // The start of the day after the last one, so that the last day is covered to its end.
  std::string end = format_rfc3339_parts(local_day_start(date_add_days(last, 1)), 0);
  out.figures = QTRY(day_figures(db, starts, end));
  return out;
}

// The days from the arguments' "start" to their "end", with their figures.
struct ArgRangeDays {
  Date first, last;
  RangeDays days;
};

// The range is parsed before the query runs, so a refused range costs no database work. The parsed
// days are returned too, because get_range_report needs them for its second query.
Result<ArgRangeDays> range_days_of_args(CallContext& ctx, const Json& args) {
  const Db& db = required_db(ctx);
  auto [start, end] = read_call_args<DayRangeArgs>(ctx, args);
  auto [first, last] = QTRY(parse_date_range(start, end));
  return ArgRangeDays{first, last, QTRY(range_days(db, first, last))};
}

}  // namespace

// Answers one entry per day, with 0 minutes for a day that has less than 60 seconds of focus.
Result<Json> get_focus_history(CallContext& ctx, const Json& args) {
  auto range = QTRY(range_days_of_args(ctx, args)).days;
  std::vector<FocusDay> days;
  for (std::size_t i = 0; i < range.names.size(); ++i)
    days.push_back({std::move(range.names[i]), range.figures[i].focus_seconds / 60});
  return answer_json(days);
}

// Credits a session's whole duration to the local hour, weekday and month in which it started. One
// that starts at 09:50 and lasts 1800 seconds counts entirely for hour 9, although most of it
// falls in hour 10.
Result<Json> get_productive_periods(CallContext& ctx, const Json& args) {
  const Db& db = required_db(ctx);
  auto [start, end] = read_call_args<DayRangeArgs>(ctx, args);
  auto window = QTRY(window_of(start, end));
  auto rows = QTRY(focus_starts_between(db, window.start, window.end));

  std::map<int, std::int64_t> hours, weekdays, months;
  for (const auto& row : rows) {
    auto at = parse_rfc3339(row.started_at);
    // A start time that cannot be parsed leaves its session out instead of failing the whole
    // answer.
    if (!at) continue;
    auto parts = local_parts_of(*at);
    hours[parts.hour] += row.duration_seconds;
    weekdays[parts.weekday] += row.duration_seconds;
    months[parts.month] += row.duration_seconds;
  }
  // The bucket with the most focus time; the earliest of equals.
  auto best = [](const std::map<int, std::int64_t>& buckets) -> std::optional<int> {
    if (buckets.empty()) return std::nullopt;
    auto top = buckets.begin();
    // The map runs in rising key order and the comparison is strict, so a later equal never
    // replaces an earlier one: hours 9 and 14 with 3600 seconds each give 9.
    for (auto it = buckets.begin(); it != buckets.end(); ++it)
      if (it->second > top->second) top = it;
    return top->first;
  };
  return answer_json(ProductivePeriods{best(hours), best(weekdays), best(months)});
}

Result<Json> get_biggest_tasks(CallContext& ctx, const Json& args) {
  const Db& db = required_db(ctx);
  auto a = read_call_args<BiggestTasksArgs>(ctx, args);
  const std::string &start = a.start, &end = a.end;
  // Ten tasks when the caller names no limit.
  auto limit = a.limit.value_or(10);
  auto window = QTRY(window_of(start, end));
  auto tasks = QTRY(biggest_tasks_between(db, window.start, window.end, limit));
  return answer_json(tasks);
}

Result<Json> get_range_report(CallContext& ctx, const Json& args) {
  const Db& db = required_db(ctx);
  auto [first, last, range] = QTRY(range_days_of_args(ctx, args));
  // The days are back to back, so the projects' sums over the whole window are their sums per day added up.
  auto per_project = QTRY(focus_seconds_by_project(db, format_rfc3339_parts(local_day_start(first), 0),
                                                   format_rfc3339_parts(local_day_start(date_add_days(last, 1)), 0)));
  // Pairs compare by their first member, so the answer lists the projects by id, whatever order
  // the query gave.
  std::sort(per_project.begin(), per_project.end());

  RangeReport out;
  for (std::size_t i = 0; i < range.names.size(); ++i) {
    const DayFigures& f = range.figures[i];
    const std::int64_t minutes = f.focus_seconds / 60;
    // A day is active with a completed task or a full minute of focus: 59 seconds alone do not
    // count, 60 do. This matches the rounded minutes, so a day showing neither tasks nor minutes
    // is not counted.
    if (f.completed > 0 || f.focus_seconds >= 60) ++out.days_with_activity;
    out.total_completed += f.completed;
    out.total_focus_minutes += minutes;
    out.total_pomodoros += f.pomodoros;
    out.days.push_back({std::move(range.names[i]), f.completed, minutes, f.pomodoros});
  }
  out.per_project_minutes = project_minutes(per_project);
  return answer_json(out);
}

Result<Json> get_daily_stats(CallContext& ctx, const Json& args) {
  const Db& db = required_db(ctx);
  auto date = read_call_args<DailyStatsArgs>(ctx, args).date;
  // Without a date the day is today by the app's clock. The resolved text is also sent back, so
  // the page learns which day was meant.
  const std::string day = date ? *date : today_string(*ctx.app.clock);
  auto bounds = QTRY(local_day_bounds_utc(day));

  auto focus = QTRY(focus_seconds_between(db, bounds.start, bounds.end));
  auto projects = QTRY(focus_seconds_by_project(db, bounds.start, bounds.end));
  auto completed = QTRY(completed_tasks_between(db, bounds.start, bounds.end));
  auto sums = QTRY(completed_estimate_sums(db, bounds.start, bounds.end));

  std::optional<double> accuracy;
  // Both sums may be absent, and an estimate of zero would divide by zero; in these cases the
  // accuracy stays empty. It can exceed 100: 5400 actual seconds against 3600 estimated give 150.
  if (sums.actual_seconds && sums.estimate_seconds && *sums.estimate_seconds > 0)
    accuracy = static_cast<double>(*sums.actual_seconds) * 100.0 / static_cast<double>(*sums.estimate_seconds);
  return answer_json(DailyStats{day, completed, focus / 60, accuracy, project_minutes(projects)});
}

// Counts the days in a row with a completed task, going back from today. With completions on the
// 8th, 9th and 10th the streak is 3 on the 10th, and on the 11th it is 0 until a task is done that
// day.
Result<Json> get_streak(CallContext& ctx, const Json&) {
  const Db& db = required_db(ctx);
  std::set<Date> done_days;
  auto instants = QTRY(done_completion_instants(db));
  for (const auto& text : instants) {
    // The set holds a day once however many tasks were done on it. An instant that cannot be
    // parsed is passed over.
    if (auto at = parse_rfc3339(text)) done_days.insert(local_date_of(to_local(*at)));
  }
  std::int64_t count = 0;
  // The first day missing from the set ends the walk, so it takes at most one step more than there
  // are days in the set.
  for (Date d = local_date_of(local_now(*ctx.app.clock)); done_days.count(d); d = date_add_days(d, -1)) ++count;
  return count;
}

void register_stats_commands(CommandTable& table) {
  table.add("get_daily_stats", RunMode::Task, get_daily_stats).takes<DailyStatsArgs>().answers<DailyStats>();
  table.add("get_streak", RunMode::Task, get_streak).takes().answers<std::int64_t>();
  table.add("get_range_report", RunMode::Task, get_range_report).takes<DayRangeArgs>().answers<RangeReport>();
  table.add("get_biggest_tasks", RunMode::Task, get_biggest_tasks)
      .takes<BiggestTasksArgs>()
      .answers<std::vector<BiggestTask>>();
  table.add("get_productive_periods", RunMode::Task, get_productive_periods)
      .takes<DayRangeArgs>()
      .answers<ProductivePeriods>();
  table.add("get_focus_history", RunMode::Task, get_focus_history).takes<DayRangeArgs>().answers<std::vector<FocusDay>>();
}

}  // namespace quillo
