// Eight writers call write commands through the dispatcher while readers list, search and report
// beside them, in phases that start every thread at once and outlast the connections' busy wait:
// every call is answered, and none with "database is locked".
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <latch>
#include <mutex>
#include <random>
#include <thread>

#include "commands/task_fixture.hpp"

namespace quillo::testing {
namespace {

constexpr int kWriters = 8;
constexpr int kReaders = 2;
// Each phase is longer than the 5 s busy wait, so a writer starved past it still fails the test.
constexpr int kPhases = 2;
constexpr auto kPhase = std::chrono::seconds(6);
constexpr const char* kLongDay = "2026-03-01";

class WriteLoad : public TaskCommands {
protected:
  // Makes one call and counts it; the first few failures are kept for the report.
  Json call(const std::string& name, Json args) {
    Json env = h.call(name, std::move(args));
    ++calls;
    if (!env.contains("ok")) {
      ++failures;
      std::lock_guard lock(mu);
      if (first_failures.size() < 5) first_failures.push_back(name + ": " + dump_json(env));
    }
    return env.contains("ok") ? env["ok"] : Json();
  }

  void writer(int w, std::chrono::steady_clock::time_point until, const std::vector<std::string>& long_list) {
    std::mt19937 rng(static_cast<unsigned>(w));
    std::string mine;
    for (int i = 0; std::chrono::steady_clock::now() < until; ++i) {
      switch (i % 7) {
        case 0: {
          Json t = call("create_task", {{"input", {{"project_id", project}, {"title", "w" + std::to_string(w)},
                                                   {"scheduled_for_date", "2026-03-02"}}}});
          mine = t.is_object() ? t["id"].get<std::string>() : std::string();
          break;
        }
        case 1:
          if (!mine.empty())
            call("update_task", {{"id", mine}, {"patch", {{"title", "edited " + std::to_string(i)}, {"priority", 1 + i % 4}}}});
          break;
        case 2:
          call("reorder_task", {{"id", long_list[rng() % long_list.size()]},
                                {"newPosition", static_cast<std::int64_t>(rng() % long_list.size())},
                                {"scheduledForDate", kLongDay}});
          break;
        case 3:
          // Writers share a few keys, as the settings screen and the timer rows do.
          call("update_settings", {{"patch", {{w % 2 ? "user.name" : "ai.model", "writer " + std::to_string(w)},
                                              {"pomo.long_break_every", std::to_string(1 + i % 100)}}}});
          break;
        case 4:
          if (!mine.empty()) call("complete_task", {{"id", mine}});
          break;
        case 5:
          call("update_project", {{"id", project}, {"patch", {{"description", "round " + std::to_string(i)}}}});
          break;
        case 6:
          if (!mine.empty()) call("delete_task", {{"id", mine}});
          mine.clear();
          break;
      }
    }
  }

  void reader(int r, std::chrono::steady_clock::time_point until) {
    for (int i = 0; std::chrono::steady_clock::now() < until; ++i) {
      switch ((i + r) % 4) {
        case 0: call("list_tasks", {{"filter", {{"date", kLongDay}}}}); break;
        case 1: call("search_tasks", {{"query", "edited"}}); break;
        case 2: call("get_range_report", {{"start", "2026-02-01"}, {"end", "2026-03-31"}}); break;
        case 3: call("get_settings", Json::object()); break;
      }
      ++reads;
    }
  }

  std::atomic<long> calls{0}, failures{0}, reads{0};
  std::mutex mu;
  std::vector<std::string> first_failures;
};

TEST_F(WriteLoad, EightWritersInPhasesNeverFail) {
  // A long day list makes every reorder a long write transaction.
  std::vector<std::string> long_list;
  for (int i = 0; i < 300; ++i) long_list.push_back(task_id("long " + std::to_string(i), {{"scheduled_for_date", kLongDay}}));

  for (int phase = 0; phase < kPhases; ++phase) {
    // Every thread is started before the phase begins, so they all reach the database together.
    std::latch go(kWriters + kReaders + 1);
    std::chrono::steady_clock::time_point until;
    std::vector<std::thread> threads;
    for (int w = 0; w < kWriters; ++w)
      threads.emplace_back([&, w] {
        go.arrive_and_wait();
        writer(w + phase * kWriters, until, long_list);
      });
    for (int r = 0; r < kReaders; ++r)
      threads.emplace_back([&, r] {
        go.arrive_and_wait();
        reader(r, until);
      });
    until = std::chrono::steady_clock::now() + kPhase;
    go.arrive_and_wait();
    for (auto& t : threads) t.join();
  }

  std::printf("write load: %d writers and %d readers in %d phases of %lld s: %ld calls (%ld reads), %ld failed\n",
              kWriters, kReaders, kPhases, static_cast<long long>(kPhase.count()), calls.load(), reads.load(),
              failures.load());
  RecordProperty("calls", std::to_string(calls.load()));
  RecordProperty("failures", std::to_string(failures.load()));
  std::string failed;
  for (const auto& f : first_failures) failed += f + "\n";
  EXPECT_EQ(failures.load(), 0) << failed;
  EXPECT_GT(reads.load(), 0);
  // The long list came through every reorder whole.
  EXPECT_EQ(scalar(std::string("SELECT COUNT(DISTINCT position) FROM tasks WHERE scheduled_for_date = '") + kLongDay + "'"),
            300);
}

// Four writers creating tasks one after another, as four loops of the page do, while readers
// list and search beside them: a log that never started over grew by some 70 KB a task; it stays
// within twice the pool's limit.
TEST_F(WriteLoad, TheWriteLogStaysBoundedUnderFourWritersAndReaders) {
  constexpr int kLoops = 4;
  constexpr int kTasksEach = 500;
  const auto log = h.dir() / "db.sqlite-wal";
  const std::uintmax_t bound = 2 * static_cast<std::uintmax_t>(PoolOptions{}.log_limit_pages) *
                               static_cast<std::uintmax_t>(scalar("PRAGMA page_size") + 24);
  std::atomic<std::uintmax_t> largest{0};
  auto look_at_log = [&] {
    std::error_code ec;
    const auto size = std::filesystem::file_size(log, ec);
    for (auto seen = largest.load(); !ec && size > seen && !largest.compare_exchange_weak(seen, size);) {
    }
  };
  std::atomic<int> writing{kLoops};
  std::vector<std::thread> threads;
  for (int w = 0; w < kLoops; ++w)
    threads.emplace_back([&, w] {
      for (int n = 0; n < kTasksEach; ++n) {
        call("create_task", {{"input", {{"project_id", project}, {"title", "loop " + std::to_string(w) + " " + std::to_string(n)}}}});
        look_at_log();
      }
      --writing;
    });
  for (int r = 0; r < 2; ++r)
    threads.emplace_back([&, r] {
      while (writing > 0) {
        call("list_tasks", {{"filter", Json::object()}});
        call("search_tasks", {{"query", "loop " + std::to_string(r)}});
        look_at_log();
      }
    });
  for (auto& t : threads) t.join();

  std::string failed;
  for (const auto& f : first_failures) failed += f + "\n";
  EXPECT_EQ(failures.load(), 0) << failed;
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM tasks WHERE title LIKE 'loop %'"), kLoops * kTasksEach);
  EXPECT_LT(largest.load(), bound) << "the write log grew to " << largest.load() << " bytes";
  EXPECT_GE(h.app().db.logs_started_over(), 1u);
}

}  // namespace
}  // namespace quillo::testing
