// Task lists, searches and a reorder on generated databases of 10k and 100k tasks, each through
// the dispatcher beside the bare prepared statement that answers the same rows. Prints the
// dispatcher/bare ratio of every pair at the end. It reports; it never fails.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <future>
#include <map>
#include <random>

#include "app/app.hpp"
#include "bench_support.hpp"
#include "commands/dispatch.hpp"
#include "db/fts.hpp"
#include "db/open.hpp"
#include "model/ids.hpp"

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
};

Fixture make_fixture(const std::string& label, int task_count) {
  Fixture f;
  f.label = label;
  char tmpl[] = "/tmp/quillo-bench-XXXXXX";
  f.dir = mkdtemp(tmpl);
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
  for (int p = 0; p < 20; ++p) {
    std::string id = new_id();
    (void)db_execute(tx, Stmt("INSERT INTO projects (id,name,color,archived,position,created_at) "
                              "VALUES (?1,?2,'#7C5CFF',0,?3,'2026-01-01T00:00:00+00:00')")
                             .text(id)
                             .text("Project " + std::to_string(p))
                             .integer(p + 1));
    projects.push_back(id);
  }
  f.project_id = projects[7];

  std::map<std::string, std::int64_t> next_position;
  std::vector<std::string> top_level;
  auto insert = [&](const std::string& day_or_empty, bool reorder_day) {
    std::string title;
    int words = 3 + static_cast<int>(rng() % 5);
    for (int w = 0; w < words; ++w) title += (w ? " " : "") + vocabulary[rng() % vocabulary.size()];
    if (rng() % 5 == 0) title += std::string(" ") + kCommonWord;
    if (rng() % 2000 == 0) title += std::string(" ") + kRareWord;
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
    return id;
  };
  for (int i = 0; i < kReorderDaySize; ++i) {
    std::string id = insert(kReorderDay, true);
    if (i == 0) f.reorder_id = id;
  }
  for (int i = kReorderDaySize; i < task_count; ++i) {
    std::string day;
    if (rng() % 10 != 0) {  // a tenth unscheduled, the rest over 60 days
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

void register_search(Fixture& f, const std::string& name, const char* word) {
  tune(benchmark::RegisterBenchmark((f.label + "/" + name + "/dispatch").c_str(), [&f, word](benchmark::State& s) {
    Json args = {{"query", word}};
    for (auto _ : s) dispatch(s, *f.app, "search_tasks", args);
  }));
  tune(benchmark::RegisterBenchmark((f.label + "/" + name + "/bare").c_str(), [&f, word](benchmark::State& s) {
    sqlite3_stmt* st = prepare(f.bare,
                               "SELECT t.* FROM tasks t JOIN tasks_fts f ON f.id = t.id WHERE tasks_fts MATCH ?1 "
                               "AND t.status != 'archived' ORDER BY CASE t.status WHEN 'in_progress' THEN 0 "
                               "WHEN 'todo' THEN 1 WHEN 'done' THEN 2 ELSE 3 END, rank LIMIT ?2");
    std::string match = fts_match_text(word);
    for (auto _ : s) {
      sqlite3_bind_text(st, 1, match.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int64(st, 2, 50);
      benchmark::DoNotOptimize(run_bare(st));
    }
    sqlite3_finalize(st);
  }));
}

void register_reorder(Fixture& f) {
  tune(benchmark::RegisterBenchmark((f.label + "/reorder_200/dispatch").c_str(), [&f](benchmark::State& s) {
    std::int64_t place = 0;
    for (auto _ : s) {
      place = (place + 97) % kReorderDaySize;
      Json args = {{"id", f.reorder_id}, {"newPosition", place}, {"scheduledForDate", kReorderDay}};
      dispatch(s, *f.app, "reorder_task", args);
    }
  }), 2);
  tune(benchmark::RegisterBenchmark((f.label + "/reorder_200/bare").c_str(), [&f](benchmark::State& s) {
    sqlite3* h = f.bare;
    sqlite3_stmt* ids = prepare(h, "SELECT id FROM tasks WHERE scheduled_for_date = ?1 ORDER BY position ASC");
    sqlite3_stmt* day = prepare(h, "UPDATE tasks SET scheduled_for_date=?1 WHERE id=?2");
    sqlite3_stmt* pos = prepare(h, "UPDATE tasks SET position=?1 WHERE id=?2");
    std::int64_t place = 0;
    for (auto _ : s) {
      place = (place + 97) % kReorderDaySize;
      sqlite3_exec(h, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
      sqlite3_bind_text(ids, 1, kReorderDay, -1, SQLITE_STATIC);
      std::vector<std::string> list;
      while (sqlite3_step(ids) == SQLITE_ROW) {
        std::string id = reinterpret_cast<const char*>(sqlite3_column_text(ids, 0));
        if (id != f.reorder_id) list.push_back(std::move(id));
      }
      sqlite3_reset(ids);
      list.insert(list.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(place, list.size())), f.reorder_id);
      sqlite3_bind_text(day, 1, kReorderDay, -1, SQLITE_STATIC);
      sqlite3_bind_text(day, 2, f.reorder_id.c_str(), -1, SQLITE_STATIC);
      sqlite3_step(day);
      sqlite3_reset(day);
      for (std::size_t i = 0; i < list.size(); ++i) {
        sqlite3_bind_int64(pos, 1, static_cast<std::int64_t>(i));
        sqlite3_bind_text(pos, 2, list[i].c_str(), -1, SQLITE_STATIC);
        sqlite3_step(pos);
        sqlite3_reset(pos);
      }
      sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr);
    }
    sqlite3_finalize(ids);
    sqlite3_finalize(day);
    sqlite3_finalize(pos);
  }), 2);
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

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  std::vector<std::unique_ptr<Fixture>> fixtures;
  // QUILLO_BENCH_SIZES=10k (or 100k) generates only that database.
  const char* sizes = std::getenv("QUILLO_BENCH_SIZES");
  for (auto [label, count] : {std::pair{"10k", 10'000}, std::pair{"100k", 100'000}}) {
    if (sizes && *sizes && std::string(sizes).find(label) == std::string::npos) continue;
    std::fprintf(stderr, "generating %s tasks...\n", label);
    fixtures.push_back(std::make_unique<Fixture>(make_fixture(label, count)));
    Fixture& f = *fixtures.back();
    register_list(f, "list_day", {{"date", kListDay}}, " AND scheduled_for_date = ?1", {kListDay});
    register_list(f, "list_project", {{"project_id", f.project_id}}, " AND project_id = ?1", {f.project_id});
    register_list(f, "list_all", Json::object(), "", {});
    register_search(f, "search_common", kCommonWord);
    register_search(f, "search_rare", kRareWord);
    // The round trip alone: a search with nothing to look for touches no table.
    tune(benchmark::RegisterBenchmark((f.label + "/round_trip/dispatch").c_str(), [&f](benchmark::State& s) {
      Json args = {{"query", " "}};
      for (auto _ : s) dispatch(s, *f.app, "search_tasks", args);
    }));
    register_reorder(f);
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
