#include "runtime/main_loop.hpp"

#include <gtest/gtest.h>

#include <glib.h>

#include <atomic>
#include <latch>
#include <thread>
#include <utility>

#include "log/invariant.hpp"
#include "runtime/runtime.hpp"

namespace quillo::runtime {
namespace {

// A quit as the app's start ends: the main loop stops while the pools (started by this very
// test's first round) and a thread of its own hand it work, before it runs, while it runs and
// after it has ended. Whatever they hand it runs on the main thread, each job once, and none on
// its poster.
TEST(MainLoop, WorkHandedInAsTheLoopStartsAndEndsRunsOnlyOnTheMainThread) {
  const auto main = std::this_thread::get_id();
  log::note_main_thread(main);
  constexpr int kPosters = 6, kWhileRunning = 20, kAfterTheEnd = 10;
  for (int round = 0; round < 200; ++round) {
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    std::atomic<bool> ended{false};
    std::atomic<int> posted{0}, ran{0}, off_main{0};
    std::latch done(kPosters);
    auto job = [&] {
      if (std::this_thread::get_id() != main) ++off_main;
      ++ran;
    };
    auto poster = [&] {
      for (int i = 0; i < kWhileRunning; ++i, ++posted) post_to_main_loop(job);
      ended.wait(false);
      for (int i = 0; i < kAfterTheEnd; ++i, ++posted) post_to_main_loop(job);
      done.count_down();
    };
    for (int i = 0; i < kPosters; ++i) {
      if (i % 3 == 0) post(poster);
      else if (i % 3 == 1) post_blocking(poster);
      else spawn_thread("test-poster", poster);
    }
    // The loop ends once the work handed in while it ran has run (idle sources of a lower
    // priority than the jobs run only when none is waiting).
    std::pair<GMainLoop*, std::atomic<int>*> quit{loop, &posted};
    g_idle_add(
        [](gpointer data) -> gboolean {
          auto* quit = static_cast<std::pair<GMainLoop*, std::atomic<int>*>*>(data);
          if (quit->second->load() < kPosters * kWhileRunning) return G_SOURCE_CONTINUE;
          g_main_loop_quit(quit->first);
          return G_SOURCE_REMOVE;
        },
        &quit);
    g_main_loop_run(loop);
    ended = true;
    ended.notify_all();
    done.wait();
    // The process would end here; the test runs what was left queued, on this thread.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    g_main_loop_unref(loop);
    ASSERT_EQ(off_main.load(), 0) << "round " << round << ": " << off_main << " of " << ran << " jobs ran off the main thread";
    ASSERT_EQ(ran.load(), posted.load()) << "round " << round;
  }
}

}  // namespace
}  // namespace quillo::runtime
