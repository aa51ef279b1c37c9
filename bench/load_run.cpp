// The load run: eight writers and four readers call commands through the dispatcher for a while
// (60 s unless asked otherwise), with the database's care running as in the app, and every call's
// time is kept. Prints each command's p50, p99 and worst time, the longest stretch in which no
// call at all was answered (a pause that stops every command), and the largest size the write log
// reached beside the data file. It reports; it never fails.
#include "load_run.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <latch>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/app.hpp"
#include "db/db.hpp"
#include "db/open.hpp"
#include "ipc/dispatch.hpp"
#include "model/json.hpp"
#include "wiring/database_care.hpp"

namespace quillo::bench {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kWriters = 8;
constexpr int kReaders = 4;
constexpr const char* kLongDay = "2026-03-01";

struct Timing {
  std::string command;
  Clock::time_point start, end;
  bool ok;
};

class Load {
public:
  explicit Load(App& app) : app_(app) {}

  // `label` names the call in the figures; "<command>_<what>" calls <command>.
  Json call(const char* label, const Json& args) {
    const std::string command = std::string(label) == "list_tasks_all" ? "list_tasks" : label;
    std::promise<std::string> reply;
    auto answer = reply.get_future();
    auto start = Clock::now();
    invoke_dispatcher(app_, command, args, "main", [&reply](std::string envelope) { reply.set_value(std::move(envelope)); });
    std::string env = answer.get();
    auto end = Clock::now();
    Json parsed = Json::parse(env, nullptr, false);
    bool ok = parsed.contains("ok") || parsed.contains("rows");
    {
      std::lock_guard lock(mu_);
      timings_.push_back({label, start, end, ok});
      if (!ok && first_failures_.size() < 5) first_failures_.push_back(std::string(label) + ": " + env.substr(0, 200));
    }
    return ok && parsed.contains("ok") ? parsed["ok"] : Json();
  }

  std::vector<Timing> timings() {
    std::lock_guard lock(mu_);
    return timings_;
  }
  std::vector<std::string> failures() {
    std::lock_guard lock(mu_);
    return first_failures_;
  }

private:
  App& app_;
  std::mutex mu_;
  std::vector<Timing> timings_;
  std::vector<std::string> first_failures_;
};

void writer(Load& load, int w, Clock::time_point until, const std::string& project, const std::vector<std::string>& long_list) {
  std::mt19937 rng(static_cast<unsigned>(w));
  std::string mine;
  for (int i = 0; Clock::now() < until; ++i) {
    switch (i % 7) {
      case 0: {
        Json t = load.call("create_task", {{"input", {{"project_id", project}, {"title", "w" + std::to_string(w)},
                                                      {"scheduled_for_date", "2026-03-02"}}}});
        mine = t.is_object() ? t["id"].get<std::string>() : std::string();
        break;
      }
      case 1:
        if (!mine.empty())
          load.call("update_task", {{"id", mine}, {"patch", {{"title", "edited " + std::to_string(i)}, {"priority", 1 + i % 4}}}});
        break;
      case 2:
        load.call("reorder_task", {{"id", long_list[rng() % long_list.size()]},
                                   {"newPosition", static_cast<std::int64_t>(rng() % long_list.size())},
                                   {"scheduledForDate", kLongDay}});
        break;
      case 3:
        load.call("update_settings", {{"patch", {{w % 2 ? "user.name" : "ai.model", "writer " + std::to_string(w)}}}});
        break;
      case 4:
        if (!mine.empty()) load.call("complete_task", {{"id", mine}});
        break;
      case 5:
        load.call("update_project", {{"id", project}, {"patch", {{"description", "round " + std::to_string(i)}}}});
        break;
      case 6:
        if (!mine.empty()) load.call("delete_task", {{"id", mine}});
        mine.clear();
        break;
    }
  }
}

void reader(Load& load, int r, Clock::time_point until) {
  for (int i = 0; Clock::now() < until; ++i) {
    switch ((i + r) % 5) {
      case 0: load.call("list_tasks", {{"filter", {{"date", kLongDay}}}}); break;
      case 1: load.call("search_tasks", {{"query", "edited"}}); break;
      case 2: load.call("get_range_report", {{"start", "2026-02-01"}, {"end", "2026-03-31"}}); break;
      case 3: load.call("list_projects", {{"includeArchived", false}}); break;
      // What the all-projects board and the planner read: every task, a reply of some megabytes.
      case 4: load.call("list_tasks_all", {{"filter", Json::object()}}); break;
    }
  }
}

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double percentile(std::vector<double>& sorted, double p) {
  if (sorted.empty()) return 0;
  std::size_t at = static_cast<std::size_t>(p * static_cast<double>(sorted.size() - 1) + 0.5);
  return sorted[std::min(at, sorted.size() - 1)];
}

}  // namespace

int run_load(double seconds) {
  const fs::path dir = fs::temp_directory_path() / ("quillo-load-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  App app;
  auto clock = std::make_shared<SystemClock>();
  app.clock = clock;
  auto db = open_database(dir, *clock);
  if (!db) {
    std::fprintf(stderr, "open failed: %s\n", db.error().to_string().c_str());
    return 1;
  }
  app.db = db.value();
  // The app folds the write log in as it runs: the same care runs here.
  keep_database_tidy(app);

  Load load(app);
  std::string project = fetch_optional_text(app.db, Stmt("SELECT id FROM projects LIMIT 1")).value().value_or("");
  // A long day list makes every reorder a long write; some thousands of tasks beside it.
  std::vector<std::string> long_list;
  for (int i = 0; i < 300; ++i)
    long_list.push_back(load.call("create_task", {{"input", {{"project_id", project}, {"title", "long " + std::to_string(i)},
                                                             {"scheduled_for_date", kLongDay}}}})["id"]
                            .get<std::string>());
  const std::string notes(200, 'n');
  for (int i = 0; i < 6000; ++i)
    load.call("create_task", {{"input", {{"project_id", project}, {"title", "filler task " + std::to_string(i)}, {"notes", notes}}}});
  const std::size_t setup_calls = load.timings().size();

  std::fprintf(stderr, "load: %d writers and %d readers for %.0f s...\n", kWriters, kReaders, seconds);
  std::latch go(kWriters + kReaders + 1);
  Clock::time_point until;
  std::vector<std::thread> threads;
  for (int w = 0; w < kWriters; ++w)
    threads.emplace_back([&, w] {
      go.arrive_and_wait();
      writer(load, w, until, project, long_list);
    });
  for (int r = 0; r < kReaders; ++r)
    threads.emplace_back([&, r] {
      go.arrive_and_wait();
      reader(load, r, until);
    });
  const auto began = Clock::now();
  until = began + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  // The disk's own flush beside the load: no write can be called done before the disk has it,
  // so a command's worst time is at least the slowest flush the disk took meanwhile.
  std::vector<double> flushes;
  std::thread probe([&] {
    const int fd = ::open((dir / "disk-probe").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return;
    const std::string page(4096, 'p');
    while (Clock::now() < until) {
      const auto start = Clock::now();
      if (::pwrite(fd, page.data(), page.size(), 0) < 0 || ::fdatasync(fd) != 0) break;
      flushes.push_back(ms(Clock::now() - start));
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ::close(fd);
  });
  // The write log's file, looked at as often as a write can add to it: how large it grew.
  std::uintmax_t log_largest = 0;
  std::thread log_watch([&] {
    const fs::path log = dir / "db.sqlite-wal";
    while (Clock::now() < until) {
      std::error_code ec;
      const auto size = fs::file_size(log, ec);
      if (!ec) log_largest = std::max(log_largest, size);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  go.arrive_and_wait();
  for (auto& t : threads) t.join();
  probe.join();
  log_watch.join();
  std::error_code ec;
  const auto data_size = fs::file_size(dir / "db.sqlite", ec);

  auto all = load.timings();
  std::vector<Timing> run(all.begin() + static_cast<std::ptrdiff_t>(setup_calls), all.end());
  std::map<std::string, std::vector<double>> by_command;
  std::size_t failed = 0;
  for (const auto& t : run) {
    by_command[t.command].push_back(ms(t.end - t.start));
    failed += t.ok ? 0 : 1;
  }
  std::printf("\nload: %d writers + %d readers through the dispatcher, %.0f s: %zu calls, %zu failed\n", kWriters, kReaders,
              seconds, run.size(), failed);
  std::printf("%-20s %8s %10s %10s %10s\n", "command", "calls", "p50 ms", "p99 ms", "max ms");
  double worst = 0;
  std::string worst_command;
  for (auto& [command, times] : by_command) {
    std::sort(times.begin(), times.end());
    std::printf("%-20s %8zu %10.2f %10.2f %10.2f\n", command.c_str(), times.size(), percentile(times, 0.5),
                percentile(times, 0.99), times.back());
    if (times.back() > worst) worst = times.back(), worst_command = command;
  }
  // The longest stretch in which no call was answered, while calls were waiting all along.
  std::vector<Clock::time_point> ends;
  for (const auto& t : run) ends.push_back(t.end);
  std::sort(ends.begin(), ends.end());
  double stall = 0;
  Clock::time_point stall_at{};
  for (std::size_t i = 1; i < ends.size(); ++i)
    if (ms(ends[i] - ends[i - 1]) > stall) stall = ms(ends[i] - ends[i - 1]), stall_at = ends[i - 1];
  std::printf("worst call: %.2f ms (%s); longest time without any answer: %.2f ms, %.1f s into the run\n", worst,
              worst_command.c_str(), stall, std::chrono::duration<double>(stall_at - began).count());
  if (!flushes.empty()) {
    std::sort(flushes.begin(), flushes.end());
    std::printf("the disk's own flush of 4 KB meanwhile (%zu, every 100 ms): p50 %.2f, p99 %.2f, max %.2f ms\n",
                flushes.size(), percentile(flushes, 0.5), percentile(flushes, 0.99), flushes.back());
  }
  std::printf("the write log's largest size: %.1f MB, beside a data file of %.1f MB\n", static_cast<double>(log_largest) / 1e6,
              ec ? 0.0 : static_cast<double>(data_size) / 1e6);
  std::printf("target: every command's worst time under load below 100 ms: %s\n", worst < 100 ? "met" : "MISSED");
  for (const auto& f : load.failures()) std::printf("failed: %s\n", f.c_str());

  app.db.close();
  fs::remove_all(dir, ec);
  return 0;
}

}  // namespace quillo::bench
