#include "commands/stats.hpp"

#include <algorithm>
#include <map>
#include <set>

#include "db/sessions.hpp"
#include "ipc/args_reader.hpp"
#include "ipc/table.hpp"
#include "model/calendar.hpp"

namespace quillo {

namespace {


// From the first instant of `start` to the first instant after `end`; `start` is read first.
// An end before the start gives an empty window; a longer range than the statistics allow is refused.
Result<DayBounds> window_of(std::string_view start, std::string_view end) {
  auto first = QTRY(local_day_bounds_utc(start));
  auto last = QTRY(local_day_bounds_utc(end));
  if (auto a = parse_day(start), b = parse_day(end); *a <= *b && range_too_long(*a, *b)) return range_too_long_error();
  return DayBounds{first.start, last.end};
}

Json project_minutes_json(const std::vector<std::pair<std::string, std::int64_t>>& rows) {
  Json out = Json::array();
  for (const auto& [project, secs] : rows) out.push_back(Json::array({project, secs / 60}));
  return out;
}

// The days first..last, each as its text, and their figures, from one grouped query.
struct RangeDays {
  std::vector<std::string> names;
  std::vector<DayFigures> figures;
};

Result<RangeDays> range_days(const Db& db, Date first, Date last) {
  RangeDays out;
  std::vector<std::string> starts;
  for (Date d = first; d <= last; d = date_add_days(d, 1)) {
    out.names.push_back(date_to_string(d));
    starts.push_back(format_rfc3339_parts(local_day_start(d), 0));
  }
  std::string end = format_rfc3339_parts(local_day_start(date_add_days(last, 1)), 0);
  out.figures = QTRY(day_figures(db, starts, end));
  return out;
}

// The days from the arguments' "start" to their "end", with their figures.
struct ArgRangeDays {
  Date first, last;
  RangeDays days;
};

Result<ArgRangeDays> range_days_of_args(CallContext& ctx, const Json& args) {
  const Db& db = required_db(ctx);
  ArgsReader r(ctx, args);
  auto start = r.required<std::string>("start");
  auto end = r.required<std::string>("end");
  auto [first, last] = QTRY(parse_date_range(start, end));
  return ArgRangeDays{first, last, QTRY(range_days(db, first, last))};
}

}  // namespace

Result<Json> get_focus_history(CallContext& ctx, const Json& args) {
  auto range = QTRY(range_days_of_args(ctx, args)).days;
  Json days = Json::array();
  for (std::size_t i = 0; i < range.names.size(); ++i) {
    Json item = Json::object();
    item["date"] = std::move(range.names[i]);
    item["focus_minutes"] = range.figures[i].focus_seconds / 60;
    days.push_back(std::move(item));
  }
  return days;
}

Result<Json> get_productive_periods(CallContext& ctx, const Json& args) {
  const Db& db = required_db(ctx);
  ArgsReader r(ctx, args);
  auto start = r.required<std::string>("start");
  auto end = r.required<std::string>("end");
  auto window = QTRY(window_of(start, end));
  auto rows = QTRY(focus_starts_between(db, window.start, window.end));

  std::map<int, std::int64_t> hours, weekdays, months;
  for (const auto& row : rows) {
    auto at = parse_rfc3339(row.started_at);
    if (!at) continue;
    auto parts = local_parts_of(*at);
    hours[parts.hour] += row.duration_seconds;
    weekdays[parts.weekday] += row.duration_seconds;
    months[parts.month] += row.duration_seconds;
  }
  // The bucket with the most focus time; the earliest of equals.
  auto best = [](const std::map<int, std::int64_t>& buckets) -> Json {
    if (buckets.empty()) return Json();
    auto top = buckets.begin();
    for (auto it = buckets.begin(); it != buckets.end(); ++it)
      if (it->second > top->second) top = it;
    return top->first;
  };
  Json out = Json::object();
  out["hour"] = best(hours);
  out["weekday"] = best(weekdays);
  out["month"] = best(months);
  return out;
}

Result<Json> get_biggest_tasks(CallContext& ctx, const Json& args) {
  const Db& db = required_db(ctx);
  ArgsReader r(ctx, args);
  auto start = r.required<std::string>("start");
  auto end = r.required<std::string>("end");
  auto limit = r.optional<std::int64_t>("limit").value_or(10);
  auto window = QTRY(window_of(start, end));
  auto tasks = QTRY(biggest_tasks_between(db, window.start, window.end, limit));
  Json out = Json::array();
  for (const auto& t : tasks) {
    Json item = Json::object();
    item["id"] = t.id;
    item["title"] = t.title;
    item["project_id"] = t.project_id;
    item["actual_seconds"] = t.actual_seconds;
    out.push_back(std::move(item));
  }
  return out;
}

Result<Json> get_range_report(CallContext& ctx, const Json& args) {
  const Db& db = required_db(ctx);
  auto [first, last, range] = QTRY(range_days_of_args(ctx, args));
  // The days are back to back, so the projects' sums over the whole window are their sums per day added up.
  auto per_project = QTRY(focus_seconds_by_project(db, format_rfc3339_parts(local_day_start(first), 0),
                                                   format_rfc3339_parts(local_day_start(date_add_days(last, 1)), 0)));
  std::sort(per_project.begin(), per_project.end());

  Json days = Json::array();
  std::int64_t total_completed = 0, total_minutes = 0, total_pomodoros = 0, active_days = 0;
  for (std::size_t i = 0; i < range.names.size(); ++i) {
    const DayFigures& f = range.figures[i];
    const std::int64_t minutes = f.focus_seconds / 60;
    if (f.completed > 0 || f.focus_seconds >= 60) ++active_days;
    total_completed += f.completed;
    total_minutes += minutes;
    total_pomodoros += f.pomodoros;
    Json bucket = Json::object();
    bucket["date"] = std::move(range.names[i]);
    bucket["completed"] = f.completed;
    bucket["focus_minutes"] = minutes;
    bucket["pomodoros"] = f.pomodoros;
    days.push_back(std::move(bucket));
  }

  Json out = Json::object();
  out["days"] = std::move(days);
  out["total_completed"] = total_completed;
  out["total_focus_minutes"] = total_minutes;
  out["total_pomodoros"] = total_pomodoros;
  out["days_with_activity"] = active_days;
  out["per_project_minutes"] = project_minutes_json(per_project);
  return out;
}

Result<Json> get_daily_stats(CallContext& ctx, const Json& args) {
  const Db& db = required_db(ctx);
  auto date = ArgsReader(ctx, args).optional<std::string>("date");
  const std::string day = date ? *date : today_string(*ctx.app.clock);
  auto bounds = QTRY(local_day_bounds_utc(day));

  auto focus = QTRY(focus_seconds_between(db, bounds.start, bounds.end));
  auto projects = QTRY(focus_seconds_by_project(db, bounds.start, bounds.end));
  auto completed = QTRY(completed_tasks_between(db, bounds.start, bounds.end));
  auto sums = QTRY(completed_estimate_sums(db, bounds.start, bounds.end));

  Json accuracy;
  if (sums.actual_seconds && sums.estimate_seconds && *sums.estimate_seconds > 0)
    accuracy = static_cast<double>(*sums.actual_seconds) * 100.0 / static_cast<double>(*sums.estimate_seconds);

  Json out = Json::object();
  out["date"] = day;
  out["completed_count"] = completed;
  out["focus_minutes"] = focus / 60;
  out["accuracy_pct"] = accuracy;
  out["per_project_minutes"] = project_minutes_json(projects);
  return out;
}

Result<Json> get_streak(CallContext& ctx, const Json&) {
  const Db& db = required_db(ctx);
  std::set<Date> done_days;
  auto instants = QTRY(done_completion_instants(db));
  for (const auto& text : instants) {
    if (auto at = parse_rfc3339(text)) done_days.insert(local_date_of(to_local(*at)));
  }
  std::int64_t count = 0;
  for (Date d = local_date_of(local_now(*ctx.app.clock)); done_days.count(d); d = date_add_days(d, -1)) ++count;
  return count;
}

void register_stats_commands(CommandTable& table) {
  table.add("get_daily_stats", RunMode::Task, get_daily_stats);
  table.add("get_streak", RunMode::Task, get_streak);
  table.add("get_range_report", RunMode::Task, get_range_report);
  table.add("get_biggest_tasks", RunMode::Task, get_biggest_tasks);
  table.add("get_productive_periods", RunMode::Task, get_productive_periods);
  table.add("get_focus_history", RunMode::Task, get_focus_history);
}

}  // namespace quillo
