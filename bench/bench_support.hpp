#pragma once
// What every benchmark file shares: pseudo words for generated text, the tuning of a benchmark, a
// call through the dispatcher and a bare statement run to its end.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <random>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "ipc/dispatch.hpp"

namespace quillo::bench {

inline std::string pseudo_word(std::mt19937_64& rng) {
  static const char* syllables[] = {"ka", "lo", "mi", "ren", "sta", "vo", "tri", "pel", "nu", "dor",
                                    "bri", "sen", "fa", "gol", "hu", "jin", "qua", "ros", "tel", "wex"};
  std::string w;
  int n = 2 + static_cast<int>(rng() % 3);
  for (int i = 0; i < n; ++i) w += syllables[rng() % 20];
  return w;
}

// Every benchmark: real time (the dispatcher's work runs on a worker thread), several repetitions,
// and the fastest one kept as well: on a shared machine the minimum is the steadiest figure.
inline benchmark::internal::Benchmark* tune(benchmark::internal::Benchmark* b, int repetitions = 5) {
  return b->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->Repetitions(repetitions)
      ->MinTime(0.2)
      ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
      ->ReportAggregatesOnly(true);
}

// One call through the dispatcher, waiting for its reply. A failed call ends its benchmark with
// the reply as the reason; the program goes on with the others.
inline void dispatch(benchmark::State& s, App& app, const char* command, const Json& args) {
  std::promise<std::string> reply;
  auto answer = reply.get_future();
  invoke_dispatcher(app, command, args, "main", [&reply](std::string envelope) { reply.set_value(std::move(envelope)); });
  std::string env = answer.get();
  if (env.rfind("{\"ok\":", 0) != 0 && env.rfind("{\"rows\":", 0) != 0) s.SkipWithError((std::string(command) + ": " + env.substr(0, 300)).c_str());
  benchmark::DoNotOptimize(env.size());
}

// Runs a prepared statement to its end, reading every column of every row.
inline std::size_t run_bare(sqlite3_stmt* st) {
  std::size_t bytes = 0;
  while (sqlite3_step(st) == SQLITE_ROW) {
    int n = sqlite3_column_count(st);
    for (int i = 0; i < n; ++i) {
      if (sqlite3_column_type(st, i) == SQLITE_TEXT) {
        bytes += static_cast<std::size_t>(sqlite3_column_bytes(st, i));
        benchmark::DoNotOptimize(sqlite3_column_text(st, i));
      } else {
        benchmark::DoNotOptimize(sqlite3_column_int64(st, i));
      }
    }
  }
  sqlite3_reset(st);
  return bytes;
}

inline sqlite3_stmt* prepare(sqlite3* h, const char* sql) {
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v3(h, sql, -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr) != SQLITE_OK) {
    std::fprintf(stderr, "prepare failed: %s\n", sqlite3_errmsg(h));
    std::exit(1);
  }
  return st;
}

}  // namespace quillo::bench
