// Task lists (the day, a project, Upcoming and the boards, all), searches, a reorder, single
// updates, the start screen's queries, the habit grid, the focus chart and the rules on generated
// databases of 10k and 100k tasks (with three years of sessions, habits and rules), each through
// the dispatcher beside the bare prepared statement that answers the same rows. Prints the
// dispatcher/bare ratio of every pair at the end. It reports; it never fails. With --load [seconds]
// it runs the load run instead (load_run.cpp).
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <map>
#include <random>

#include "app/app.hpp"
#include "bench_support.hpp"
#include "load_run.hpp"
#include "db/fts.hpp"
#include "db/open.hpp"
#include "ipc/dispatch.hpp"
#include "model/ids.hpp"
#include "model/json.hpp"
#include "user_life.hpp"

namespace {

using namespace quillo;
using namespace quillo::bench;
namespace fs = std::filesystem;

constexpr const char* kCommonWord = "review";
constexpr const char* kRareWord = "zephyr";
constexpr const char* kListDay = "2026-01-15";
constexpr const char* kReorderDay = "2026-06-01";
constexpr int kReorderDaySize = 200;

// A generated database and what the benchmarks ask of it.
struct Fixture {
  std::string label;
  fs::path dir;
  std::unique_ptr<App> app;
  sqlite3* bare = nullptr;  // a connection of its own for the bare statements
  std::string project_id;   // one project of twenty
  std::string reorder_id;   // a task of the 200-task day
  std::string update_id;    // a task of the 200-task day that the update benchmarks change
  std::string reorder_day = kReorderDay;
  std::vector<std::string> project_ids;
  std::vector<std::string> task_ids;
};

// How the tasks are laid out. The benchmarks' databases keep 20 projects and days in the first two
// months of 2026; a heavy user's (scripts/measure) has 30 projects, hashtags in a quarter of the
// titles, and days from a year back to two months ahead of `reorder_day`.
struct TaskShape {
  int projects = 20;
  bool hashtags = false;
  bool around_day = false;
};

std::string shifted_day(const std::string& day, int by) {
  int y = 0;
  unsigned m = 0, d = 0;
  std::sscanf(day.c_str(), "%d-%u-%u", &y, &m, &d);
  std::chrono::year_month_day ymd{std::chrono::sys_days{std::chrono::year{y} / std::chrono::month{m} / std::chrono::day{d}} +
                                  std::chrono::days{by}};
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", int(ymd.year()), unsigned(ymd.month()), unsigned(ymd.day()));
  return buf;
}

// A database of `task_count` tasks in `dir`: 200 on `reorder_day`, the rest over 60 days or none.
Fixture make_fixture_at(const fs::path& dir, const std::string& label, int task_count, const std::string& reorder_day,
                        TaskShape shape = {}) {
  Fixture f;
  f.label = label;
  f.dir = dir;
  f.reorder_day = reorder_day;
  f.app = std::make_unique<App>();
  auto clock = std::make_shared<SystemClock>();
  f.app->clock = clock;
  auto db = open_database(f.dir, *clock);
  if (!db) {
    std::fprintf(stderr, "open failed: %s\n", db.error().to_string().c_str());
    std::exit(1);
  }
  f.app->db = db.value();
  std::mt19937_64 rng(42);
  std::vector<std::string> vocabulary;
  for (int i = 0; i < 3000; ++i) vocabulary.push_back(pseudo_word(rng));

  auto tx = db_begin_transaction(f.app->db).value();
  std::vector<std::string> projects;
  (void)db_execute(tx, Stmt("DELETE FROM projects"));
  for (int p = 0; p < shape.projects; ++p) {
    std::string id = new_id();
    (void)db_execute(tx, Stmt("INSERT INTO projects (id,name,color,archived,position,created_at) "
                              "VALUES (?1,?2,'#7C5CFF',0,?3,'2026-01-01T00:00:00+00:00')")
                             .text(id)
                             .text("Project " + std::to_string(p))
                             .integer(p + 1));
    projects.push_back(id);
  }
  f.project_id = projects[7];
  f.project_ids = projects;

  std::map<std::string, std::int64_t> next_position;
  std::vector<std::string> top_level;
  auto insert = [&](const std::string& day_or_empty, bool reorder_day) {
    std::string title;
    int words = 3 + static_cast<int>(rng() % 5);
    for (int w = 0; w < words; ++w) title += (w ? " " : "") + vocabulary[rng() % vocabulary.size()];
    if (rng() % 5 == 0) title += std::string(" ") + kCommonWord;
    if (rng() % 2000 == 0) title += std::string(" ") + kRareWord;
    if (shape.hashtags && rng() % 4 == 0) title += " #" + vocabulary[rng() % 40];
    std::optional<std::string> notes;
    if (rng() % 10 < 3) {
      std::string n;
      for (int w = 0; w < 12; ++w) n += (w ? " " : "") + vocabulary[rng() % vocabulary.size()];
      notes = n;
    }
    static const char* statuses[] = {"todo", "todo", "todo", "todo", "todo", "todo", "todo",
                                     "in_progress", "done", "done", "done", "skipped", "archived"};
    std::string status = reorder_day ? "todo" : statuses[rng() % 13];
    std::optional<std::string> parent;
    if (!reorder_day && !top_level.empty() && rng() % 20 == 0) parent = top_level[rng() % top_level.size()];
    std::optional<std::string> day;
    if (!day_or_empty.empty()) day = day_or_empty;
    std::string id = new_id();
    auto r = db_execute(tx, Stmt("INSERT INTO tasks (id,project_id,title,notes,estimated_minutes,priority,status,"
                                 "deadline_at,scheduled_for_date,parent_task_id,position,created_at,pinned) "
                                 "VALUES (?1,?2,?3,?4,?5,?6,?7,NULL,?8,?9,?10,?11,?12)")
                                .text(id)
                                .text(projects[rng() % projects.size()])
                                .text(title)
                                .opt_text(notes)
                                .integer(15 * (1 + static_cast<std::int64_t>(rng() % 8)))
                                .integer(1 + static_cast<std::int64_t>(rng() % 4))
                                .text(status)
                                .opt_text(day)
                                .opt_text(parent)
                                .integer(next_position[day_or_empty]++)
                                .text("2026-01-01T00:00:00+00:00")
                                .integer(rng() % 50 == 0 ? 1 : 0));
    if (!r) {
      std::fprintf(stderr, "insert failed: %s\n", r.error().to_string().c_str());
      std::exit(1);
    }
    if (!parent) top_level.push_back(id);
    f.task_ids.push_back(id);
    return id;
  };
  for (int i = 0; i < kReorderDaySize; ++i) {
    std::string id = insert(reorder_day, true);
    if (i == 0) f.reorder_id = id;
    if (i == 1) f.update_id = id;
  }
  for (int i = kReorderDaySize; i < task_count; ++i) {
    std::string day;
    if (shape.around_day && rng() % 10 != 0) {
      int by = static_cast<int>(rng() % 425) - 365;  // never the 200-task day itself
      day = shifted_day(reorder_day, by >= 0 ? by + 1 : by);
    } else if (!shape.around_day && rng() % 10 != 0) {  // a tenth unscheduled, the rest over 60 days
      int d = static_cast<int>(rng() % 60);
      char buf[16];
      std::snprintf(buf, sizeof buf, "2026-%02d-%02d", 1 + d / 30, 1 + d % 30);
      day = buf;
    }
    insert(day, false);
  }
  if (!tx.commit()) std::exit(1);
  sqlite3_open_v2((f.dir / kDatabaseFileName).c_str(), &f.bare, SQLITE_OPEN_READWRITE, nullptr);
  sqlite3_busy_timeout(f.bare, 5000);
  return f;
}

Fixture make_fixture(const std::string& label, int task_count) {
  char tmpl[] = "/tmp/quillo-bench-XXXXXX";
  return make_fixture_at(mkdtemp(tmpl), label, task_count, kReorderDay);
}

constexpr const char* kListSqlHead = "SELECT * FROM tasks WHERE 1=1";
constexpr const char* kListSqlTail =
    " AND status != 'archived' AND parent_task_id IS NULL"
    " ORDER BY pinned DESC, scheduled_for_date IS NULL, scheduled_for_date, position";

void register_list(Fixture& f, const std::string& name, Json filter, std::string where,
                   std::vector<std::string> binds) {
  tune(benchmark::RegisterBenchmark((f.label + "/" + name + "/dispatch").c_str(), [&f, filter](benchmark::State& s) {
    Json args = {{"filter", filter}};
    for (auto _ : s) dispatch(s, *f.app, "list_tasks", args);
  }));
  std::string sql = kListSqlHead + where + kListSqlTail;
  tune(benchmark::RegisterBenchmark((f.label + "/" + name + "/bare").c_str(), [&f, sql, binds](benchmark::State& s) {
    sqlite3_stmt* st = prepare(f.bare, sql.c_str());
    for (auto _ : s) {
      for (std::size_t i = 0; i < binds.size(); ++i)
        sqlite3_bind_text(st, static_cast<int>(i + 1), binds[i].c_str(), -1, SQLITE_TRANSIENT);
      benchmark::DoNotOptimize(run_bare(st));
    }
    sqlite3_finalize(st);
  }));
}

// A page of Upcoming's list (and the all-projects board's): every open task, along the list's
// index in the list's order. The first page is what the screen draws on arrival; later pages
// are read while the page is idle.
void register_page(Fixture& f, const std::string& name, std::int64_t offset, std::int64_t limit) {
  tune(benchmark::RegisterBenchmark((f.label + "/" + name + "/dispatch").c_str(), [&f, offset, limit](benchmark::State& s) {
    Json args = {{"filter", {{"date", nullptr}, {"pending", true}}}, {"offset", offset}, {"limit", limit}};
    for (auto _ : s) dispatch(s, *f.app, "list_tasks_page", args);
  }));
  tune(benchmark::RegisterBenchmark((f.label + "/" + name + "/bare").c_str(), [&f, offset, limit](benchmark::State& s) {
    sqlite3_stmt* st = prepare(f.bare,
                               "SELECT * FROM tasks INDEXED BY idx_tasks_listed WHERE status != 'archived' AND status NOT IN "
                               "('done','archived') AND parent_task_id IS NULL ORDER BY pinned DESC, scheduled_for_date "
                               "IS NULL, scheduled_for_date, position, rowid LIMIT ?1 OFFSET ?2");
    for (auto _ : s) {
      sqlite3_bind_int64(st, 1, limit);
      sqlite3_bind_int64(st, 2, offset);
      benchmark::DoNotOptimize(run_bare(st));
    }
    sqlite3_finalize(st);
  }));
}

// A command that takes no changing arguments, beside one statement that answers the same.
void register_beside_sql(Fixture& f, const std::string& name, const char* command, Json args, const char* sql) {
  tune(benchmark::RegisterBenchmark((f.label + "/" + name + "/dispatch").c_str(), [&f, command, args](benchmark::State& s) {
    for (auto _ : s) dispatch(s, *f.app, command, args);
  }));
  tune(benchmark::RegisterBenchmark((f.label + "/" + name + "/bare").c_str(), [&f, sql](benchmark::State& s) {
    sqlite3_stmt* st = prepare(f.bare, sql);
    for (auto _ : s) benchmark::DoNotOptimize(run_bare(st));
    sqlite3_finalize(st);
  }));
}

// The sub-task counts every task list asks for beside its rows, and the dashboard's counts of
// each project's open tasks.
void register_counts(Fixture& f) {
  register_beside_sql(f, "count_children", "count_children", Json::object(),
                      "SELECT parent_task_id, COUNT(*), SUM(CASE WHEN status='done' THEN 1 ELSE 0 END) FROM tasks "
                      "WHERE parent_task_id IS NOT NULL GROUP BY parent_task_id");
  register_beside_sql(f, "count_by_project", "count_tasks_by_project", {{"filter", {{"pending", true}}}},
                      "SELECT project_id, COUNT(*) FROM tasks WHERE status NOT IN ('done','archived') "
                      "AND parent_task_id IS NULL GROUP BY project_id ORDER BY project_id");
}

void register_search(Fixture& f, const std::string& name, const char* word) {
  tune(benchmark::RegisterBenchmark((f.label + "/" + name + "/dispatch").c_str(), [&f, word](benchmark::State& s) {
    Json args = {{"query", word}};
    for (auto _ : s) dispatch(s, *f.app, "search_tasks", args);
  }));
  tune(benchmark::RegisterBenchmark((f.label + "/" + name + "/bare").c_str(), [&f, word](benchmark::State& s) {
    // Every match ranked in one statement; the command ranks only the status groups its limit reaches.
    sqlite3_stmt* st = prepare(f.bare,
                               "SELECT t.* FROM tasks_fts f JOIN tasks t ON t.rowid = f.rowid WHERE tasks_fts MATCH ?1 "
                               "AND f.rank MATCH 'bm25(0.0, 10.0, 1.0)' AND t.status != 'archived' ORDER BY CASE t.status WHEN 'in_progress' THEN 0 "
                               "WHEN 'todo' THEN 1 WHEN 'done' THEN 2 ELSE 3 END, f.rank, f.rowid LIMIT ?2");
    std::string match = fts_match_text(word);
    for (auto _ : s) {
      sqlite3_bind_text(st, 1, match.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int64(st, 2, 50);
      benchmark::DoNotOptimize(run_bare(st));
    }
    sqlite3_finalize(st);
  }));
}

// The statements reorder_task runs, written straight against SQLite.
class BareReorder {
public:
  explicit BareReorder(Fixture& f)
      : f_(f),
        ids_(prepare(f.bare, "SELECT id, position FROM tasks WHERE scheduled_for_date = ?1 ORDER BY position ASC")),
        day_(prepare(f.bare, "UPDATE tasks SET scheduled_for_date=?1 WHERE id=?2")),
        pos_(prepare(f.bare, "UPDATE tasks SET position=?1 WHERE id=?2")) {}
  ~BareReorder() {
    sqlite3_finalize(ids_);
    sqlite3_finalize(day_);
    sqlite3_finalize(pos_);
  }
  BareReorder(const BareReorder&) = delete;
  BareReorder& operator=(const BareReorder&) = delete;

  void run(std::int64_t place) {
    sqlite3_exec(f_.bare, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_bind_text(ids_, 1, f_.reorder_day.c_str(), -1, SQLITE_STATIC);
    std::vector<std::pair<std::string, std::int64_t>> list;
    while (sqlite3_step(ids_) == SQLITE_ROW) {
      std::string id = reinterpret_cast<const char*>(sqlite3_column_text(ids_, 0));
      if (id != f_.reorder_id) list.emplace_back(std::move(id), sqlite3_column_int64(ids_, 1));
    }
    sqlite3_reset(ids_);
    list.emplace(list.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(place, list.size())), f_.reorder_id, -1);
    sqlite3_bind_text(day_, 1, f_.reorder_day.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_text(day_, 2, f_.reorder_id.c_str(), -1, SQLITE_STATIC);
    sqlite3_step(day_);
    sqlite3_reset(day_);
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (list[i].second == static_cast<std::int64_t>(i)) continue;
      sqlite3_bind_int64(pos_, 1, static_cast<std::int64_t>(i));
      sqlite3_bind_text(pos_, 2, list[i].first.c_str(), -1, SQLITE_STATIC);
      sqlite3_step(pos_);
      sqlite3_reset(pos_);
    }
    sqlite3_exec(f_.bare, "COMMIT", nullptr, nullptr, nullptr);
  }

private:
  Fixture& f_;
  sqlite3_stmt* ids_;
  sqlite3_stmt* day_;
  sqlite3_stmt* pos_;
};

void register_reorder(Fixture& f) {
  tune(benchmark::RegisterBenchmark((f.label + "/reorder_200/dispatch").c_str(), [&f](benchmark::State& s) {
    std::int64_t place = 0;
    for (auto _ : s) {
      place = (place + 97) % kReorderDaySize;
      Json args = {{"id", f.reorder_id}, {"newPosition", place}, {"scheduledForDate", f.reorder_day}};
      dispatch(s, *f.app, "reorder_task", args);
    }
  }), 2);
  tune(benchmark::RegisterBenchmark((f.label + "/reorder_200/bare").c_str(), [&f](benchmark::State& s) {
    BareReorder bare(f);
    std::int64_t place = 0;
    for (auto _ : s) {
      place = (place + 97) % kReorderDaySize;
      bare.run(place);
    }
  }), 2);
}

// One task changed through update_task (its title, so the search index follows, or only its
// priority, which the index must ignore) beside the bare statements of one such change.
void register_update(Fixture& f, const std::string& name, bool title) {
  tune(benchmark::RegisterBenchmark((f.label + "/" + name + "/dispatch").c_str(), [&f, title](benchmark::State& s) {
    std::int64_t n = 0;
    for (auto _ : s) {
      ++n;
      Json patch = title ? Json{{"title", "Renamed task " + std::to_string(n)}} : Json{{"priority", 1 + n % 4}};
      dispatch(s, *f.app, "update_task", {{"id", f.update_id}, {"patch", patch}});
    }
  }));
  tune(benchmark::RegisterBenchmark((f.label + "/" + name + "/bare").c_str(), [&f, title](benchmark::State& s) {
    sqlite3* h = f.bare;
    sqlite3_stmt* read = prepare(h, "SELECT * FROM tasks WHERE id = ?1");
    sqlite3_stmt* write = prepare(h, title ? "UPDATE tasks SET title=?1 WHERE id=?2" : "UPDATE tasks SET priority=?1 WHERE id=?2");
    std::int64_t n = 0;
    for (auto _ : s) {
      ++n;
      std::string text = "Renamed task " + std::to_string(n);
      sqlite3_exec(h, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
      sqlite3_bind_text(read, 1, f.update_id.c_str(), -1, SQLITE_STATIC);
      run_bare(read);
      if (title) sqlite3_bind_text(write, 1, text.c_str(), -1, SQLITE_STATIC);
      else sqlite3_bind_int64(write, 1, 1 + n % 4);
      sqlite3_bind_text(write, 2, f.update_id.c_str(), -1, SQLITE_STATIC);
      sqlite3_step(write);
      sqlite3_reset(write);
      sqlite3_bind_text(read, 1, f.update_id.c_str(), -1, SQLITE_STATIC);
      run_bare(read);
      sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr);
    }
    sqlite3_finalize(read);
    sqlite3_finalize(write);
  }));
}

// The start screen's two questions (a few pending tasks per project, and how many each has)
// beside the whole list it used to load.
void register_start_screen(Fixture& f) {
  tune(benchmark::RegisterBenchmark((f.label + "/start_screen/dispatch").c_str(), [&f](benchmark::State& s) {
    Json few = {{"filter", {{"pending", true}, {"limit_per_project", 4}}}};
    Json counts = {{"filter", {{"pending", true}}}};
    for (auto _ : s) {
      dispatch(s, *f.app, "list_tasks", few);
      dispatch(s, *f.app, "count_tasks_by_project", counts);
    }
  }));
  tune(benchmark::RegisterBenchmark((f.label + "/start_screen/bare").c_str(), [&f](benchmark::State& s) {
    sqlite3_stmt* few = prepare(
        f.bare,
        "SELECT * FROM tasks WHERE rowid IN (SELECT u.rowid FROM projects AS p, tasks AS u WHERE u.rowid IN "
        "(SELECT rowid FROM tasks WHERE project_id = p.id AND status != 'archived' AND status NOT IN "
        "('done','archived') AND parent_task_id IS NULL ORDER BY position, rowid LIMIT 4)) ORDER BY pinned DESC, "
        "scheduled_for_date IS NULL, scheduled_for_date, position");
    sqlite3_stmt* counts = prepare(f.bare,
                                   "SELECT project_id, COUNT(*) FROM tasks WHERE status NOT IN ('done','archived') "
                                   "AND parent_task_id IS NULL GROUP BY project_id ORDER BY project_id");
    for (auto _ : s) {
      benchmark::DoNotOptimize(run_bare(few));
      benchmark::DoNotOptimize(run_bare(counts));
    }
    sqlite3_finalize(few);
    sqlite3_finalize(counts);
  }));
}

// The habits screen's grid: the active habits and each one's check-ins over its 21 days.
void register_habit_grid(Fixture& f) {
  std::string end = f.reorder_day;
  std::string start = shifted_day(end, -20);
  tune(benchmark::RegisterBenchmark((f.label + "/habit_grid/dispatch").c_str(), [&f, start, end](benchmark::State& s) {
    Json args = {{"start", start}, {"end", end}};
    for (auto _ : s) dispatch(s, *f.app, "habit_grid", args);
  }));
  tune(benchmark::RegisterBenchmark((f.label + "/habit_grid/bare").c_str(), [&f, start, end](benchmark::State& s) {
    sqlite3_stmt* habits = prepare(f.bare, "SELECT * FROM habits WHERE active=1 ORDER BY position ASC");
    sqlite3_stmt* days = prepare(f.bare, "SELECT date FROM habit_checkins WHERE habit_id=?1 AND date BETWEEN ?2 AND ?3 ORDER BY date");
    for (auto _ : s) {
      std::vector<std::string> ids;
      while (sqlite3_step(habits) == SQLITE_ROW) ids.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(habits, 0)));
      sqlite3_reset(habits);
      for (const auto& id : ids) {
        sqlite3_bind_text(days, 1, id.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_text(days, 2, start.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_text(days, 3, end.c_str(), -1, SQLITE_STATIC);
        benchmark::DoNotOptimize(run_bare(days));
      }
    }
    sqlite3_finalize(habits);
    sqlite3_finalize(days);
  }));
}

// The reports screen's focus chart: twelve weeks of focus minutes by day, from three years of
// sessions. The bare side runs the command's statement over the same day starts.
void register_focus_history(Fixture& f) {
  std::string end = f.reorder_day;
  std::string start = shifted_day(end, -83);
  tune(benchmark::RegisterBenchmark((f.label + "/focus_history/dispatch").c_str(), [&f, start, end](benchmark::State& s) {
    Json args = {{"start", start}, {"end", end}};
    for (auto _ : s) dispatch(s, *f.app, "get_focus_history", args);
  }));
  tune(benchmark::RegisterBenchmark((f.label + "/focus_history/bare").c_str(), [&f, start](benchmark::State& s) {
    Json marks = Json::array();
    for (int d = 0; d < 84; ++d) marks.push_back(shifted_day(start, d) + "T00:00:00+00:00");
    std::string marks_text = dump_json(marks);
    std::string first = marks.front().get<std::string>();
    std::string last = shifted_day(start, 84) + "T00:00:00+00:00";
    sqlite3_stmt* st = prepare(
        f.bare,
        "WITH marks(day, at) AS (SELECT CAST(key AS INTEGER), value FROM json_each(?1)),\n"
        "events(at, kind, secs, day) AS (\n"
        "  SELECT at, 0, 0, day FROM marks\n"
        "  UNION ALL SELECT started_at, 1, duration_seconds, NULL FROM sessions\n"
        "    WHERE type='focus' AND started_at >= ?2 AND started_at < ?3\n"
        "  UNION ALL SELECT completed_at, 2, 0, NULL FROM tasks\n"
        "    WHERE status='done' AND completed_at >= ?2 AND completed_at < ?3),\n"
        "placed(kind, secs, day) AS (\n"
        "  SELECT kind, secs, MAX(day) OVER (ORDER BY at, kind ROWS UNBOUNDED PRECEDING) FROM events)\n"
        "SELECT day, SUM(CASE WHEN kind=1 THEN secs ELSE 0 END), SUM(kind=1 AND secs>=1200), SUM(kind=2)\n"
        "FROM placed WHERE kind > 0 GROUP BY day");
    for (auto _ : s) {
      sqlite3_bind_text(st, 1, marks_text.c_str(), -1, SQLITE_STATIC);
      sqlite3_bind_text(st, 2, first.c_str(), -1, SQLITE_STATIC);
      sqlite3_bind_text(st, 3, last.c_str(), -1, SQLITE_STATIC);
      benchmark::DoNotOptimize(run_bare(st));
    }
    sqlite3_finalize(st);
  }));
}

// The recurring screen's list of rules.
void register_rules(Fixture& f) {
  tune(benchmark::RegisterBenchmark((f.label + "/list_rules/dispatch").c_str(), [&f](benchmark::State& s) {
    for (auto _ : s) dispatch(s, *f.app, "list_recurring_rules", Json::object());
  }));
  tune(benchmark::RegisterBenchmark((f.label + "/list_rules/bare").c_str(), [&f](benchmark::State& s) {
    sqlite3_stmt* st = prepare(f.bare, "SELECT * FROM recurring_rules ORDER BY active DESC, created_at");
    for (auto _ : s) benchmark::DoNotOptimize(run_bare(st));
    sqlite3_finalize(st);
  }));
}

// Console output as usual, plus the mean real time of every run kept for the ratio table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& r : runs) {
      if (r.run_type != Run::RT_Aggregate || r.aggregate_name != "min") continue;
      times[r.run_name.function_name] = r.GetAdjustedRealTime();
    }
  }
  std::map<std::string, double> times;
};

}  // namespace

// The mean of `runs` calls of `fn`, in milliseconds: the page's figures they stand beside are
// means too, since its clock counts whole milliseconds.
template <class F>
double mean_ms(int runs, F&& fn) {
  auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < runs; ++i) fn(i);
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count() / runs;
}

// --generate DATA_DIR COUNT DAY [NOTES]: a database for scripts/measure (200 tasks on DAY), and
// the bare SQL figures the page's round trips are set against, as "bare <name> <ms>" lines. With
// NOTES it is a heavy user's: 30 projects, hashtags, days around DAY, that many notes, three years
// of focus sessions, 20 habits with their check-ins and 50 recurring rules.
int generate(const char* dir, int count, const std::string& day, int notes) {
  TaskShape shape;
  if (notes >= 0) shape = {.projects = 30, .hashtags = true, .around_day = true};
  Fixture f = make_fixture_at(dir, "generated", count, day, shape);
  if (notes >= 0) {
    std::mt19937_64 rng(1234);
    std::vector<std::string> vocabulary;
    for (int i = 0; i < 3000; ++i) vocabulary.push_back(pseudo_word(rng));
    add_user_life(f.app->db, rng, vocabulary, f.project_ids, f.task_ids, day, UserLife{.notes = notes});
  }
  std::string sql = std::string(kListSqlHead) + " AND scheduled_for_date = ?1" + kListSqlTail;
  sqlite3_stmt* list = prepare(f.bare, sql.c_str());
  double list_ms = mean_ms(20, [&](int) {
    sqlite3_bind_text(list, 1, day.c_str(), -1, SQLITE_STATIC);
    run_bare(list);
  });
  sqlite3_finalize(list);
  double reorder_ms = 0;
  {
    BareReorder bare(f);
    reorder_ms = mean_ms(10, [&](int i) { bare.run((i * 97) % kReorderDaySize); });
  }
  std::printf("reorder_id %s\nproject_id %s\nbare list_day %.3f\nbare reorder_200 %.3f\n", f.reorder_id.c_str(),
              f.project_id.c_str(), list_ms, reorder_ms);
  sqlite3_close_v2(f.bare);
  return 0;
}

int main(int argc, char** argv) {
  // The load run: 8 writers and 4 readers for 60 s, or as many seconds as given.
  if ((argc == 2 || argc == 3) && std::string(argv[1]) == "--load") return run_load(argc == 3 ? std::atof(argv[2]) : 60.0);
  if ((argc == 5 || argc == 6) && std::string(argv[1]) == "--generate")
    return generate(argv[2], std::atoi(argv[3]), argv[4], argc == 6 ? std::atoi(argv[5]) : -1);
  benchmark::Initialize(&argc, argv);
  std::vector<std::unique_ptr<Fixture>> fixtures;
  // QUILLO_BENCH_SIZES=10k (or 100k) generates only that database.
  const char* sizes = std::getenv("QUILLO_BENCH_SIZES");
  for (auto [label, count] : {std::pair{"10k", 10'000}, std::pair{"100k", 100'000}}) {
    if (sizes && *sizes && std::string(sizes).find(label) == std::string::npos) continue;
    std::fprintf(stderr, "generating %s tasks...\n", label);
    fixtures.push_back(std::make_unique<Fixture>(make_fixture(label, count)));
    Fixture& f = *fixtures.back();
    {
      // Three years of focus sessions, habits with check-ins and rules beside the tasks (the
      // notes are notes_bench's own database).
      std::mt19937_64 rng(99);
      std::vector<std::string> vocabulary;
      for (int i = 0; i < 3000; ++i) vocabulary.push_back(pseudo_word(rng));
      add_user_life(f.app->db, rng, vocabulary, f.project_ids, f.task_ids, f.reorder_day, UserLife{.notes = 0});
    }
    register_list(f, "list_day", {{"date", kListDay}}, " AND scheduled_for_date = ?1", {kListDay});
    // The project screen's (archived tasks left out, as by default).
    register_list(f, "list_project", {{"project_id", f.project_id}}, " AND project_id = ?1", {f.project_id});
    register_list(f, "list_all", Json::object(), "", {});  // also the week planner's
    // Upcoming's list and the all-projects board's: every open task.
    register_list(f, "list_pending", {{"date", nullptr}, {"pending", true}}, " AND status NOT IN ('done','archived')", {});
    // What they ask for instead: a first page, then the rest a page at a time.
    register_page(f, "pending_first_page", 0, 100);
    register_page(f, "pending_later_page", 5000, 500);
    register_counts(f);
    register_search(f, "search_common", kCommonWord);
    register_search(f, "search_rare", kRareWord);
    // The round trip alone: a search with nothing to look for touches no table.
    tune(benchmark::RegisterBenchmark((f.label + "/round_trip/dispatch").c_str(), [&f](benchmark::State& s) {
      Json args = {{"query", " "}};
      for (auto _ : s) dispatch(s, *f.app, "search_tasks", args);
    }));
    register_reorder(f);
    register_update(f, "update_title", true);
    register_update(f, "update_priority", false);
    register_start_screen(f);
    register_habit_grid(f);
    register_focus_history(f);
    register_rules(f);
  }
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  std::printf("\nfastest repetition\n%-28s %12s %12s %8s\n", "dispatcher / bare", "dispatch ms", "bare ms",
              "ratio");
  for (const auto& [name, t] : reporter.times) {
    const std::string suffix = "/dispatch";
    if (!name.ends_with(suffix)) continue;
    std::string base = name.substr(0, name.size() - suffix.size());
    auto bare = reporter.times.find(base + "/bare");
    if (bare == reporter.times.end()) continue;
    std::printf("%-28s %12.3f %12.3f %7.2fx\n", base.c_str(), t, bare->second, t / bare->second);
  }
  // The limits these figures are held to (reported, never enforced).
  struct Target {
    const char* name;
    double ms;
  };
  const Target targets[] = {{"100k/reorder_200/dispatch", 20.0},
                            {"100k/update_title/dispatch", 5.0},
                            {"100k/update_priority/dispatch", 5.0}};
  std::printf("\ntargets (fastest repetition)\n");
  for (const auto& t : targets) {
    auto it = reporter.times.find(t.name);
    if (it == reporter.times.end()) continue;
    std::printf("%-32s %9.3f ms  target <= %.0f ms  %s\n", t.name, it->second, t.ms,
                it->second <= t.ms ? "met" : "MISSED");
  }
  for (auto& f : fixtures) {
    sqlite3_close_v2(f->bare);
    f->app.reset();
    std::error_code ec;
    if (std::getenv("QUILLO_BENCH_KEEP")) std::fprintf(stderr, "kept %s\n", f->dir.c_str());
    else fs::remove_all(f->dir, ec);
  }
  benchmark::Shutdown();
  return 0;
}
