#include "runtime/runtime.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "log/log.hpp"
#include "test_support.hpp"

namespace quillo::runtime {
namespace {

TEST(Runtime, RunsPostedWorkOnAWorker) {
  EXPECT_FALSE(on_worker_thread());
  std::promise<bool> done;
  post([&] { done.set_value(on_worker_thread()); });
  EXPECT_TRUE(done.get_future().get());
}

TEST(Runtime, AThrowingTaskIsLoggedAndTheWorkersCarryOn) {
  log::Capture cap;
  int workers = 0;
  {
    std::promise<void> p;
    post([&] {
      p.set_value();
      throw std::runtime_error("boom");
    });
    p.get_future().get();
  }
  // Enough tasks to reach every worker: none may have died.
  std::vector<std::future<void>> all;
  for (int i = 0; i < 64; ++i) {
    auto p = std::make_shared<std::promise<void>>();
    all.push_back(p->get_future());
    post([p] { p->set_value(); });
  }
  for (auto& f : all) f.get(), ++workers;
  EXPECT_EQ(workers, 64);
  // The failure is logged by the worker after the throw; wait for the line.
  bool logged = false;
  for (int i = 0; i < 3000 && !logged; ++i) {
    for (const auto& r : cap.records())
      if (r.level == log::Level::Error && r.field("error") == "\"boom\"") logged = true;
    if (!logged) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(logged) << cap.text();
}


TEST(Runtime, LongLoopsOnTheirOwnThreadsLeaveCommandWorkersFree) {
  // Eight loops that never end would fill a pool of max(4, cores) workers; on threads of their
  // own they cost the command pool nothing.
  auto stop = std::make_shared<std::atomic<bool>>(false);
  for (int i = 0; i < 8; ++i)
    spawn_thread("test-loop", [stop] {
      while (!*stop) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
  for (int i = 0; i < 8; ++i)
    post_blocking([stop] {
      while (!*stop) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
  std::promise<bool> done;
  post([&] { done.set_value(on_worker_thread() && !on_blocking_thread()); });
  auto f = done.get_future();
  ASSERT_EQ(f.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_TRUE(f.get());
  *stop = true;
}

// Waits until a job of its own, due `delay` from now, has run: every job due before it has been
// handed to the blocking pool by then.
void passed_on_the_timer_thread(std::chrono::milliseconds delay) {
  auto ran = std::make_shared<std::promise<void>>();
  Timer marker = after(delay, [ran] { ran->set_value(); });
  ASSERT_EQ(ran->get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready) << "the marker job ran";
}

TEST(Runtime, TimersRunOnTheBlockingPoolUntilCancelled) {
  std::promise<bool> once;
  Timer t1 = after(std::chrono::milliseconds(10), [&] { once.set_value(on_blocking_thread()); });
  EXPECT_TRUE(once.get_future().get());

  auto runs = std::make_shared<std::atomic<int>>(0);
  Timer rep = every(std::chrono::milliseconds(0), std::chrono::milliseconds(5), [runs] {
    ++*runs;
    if (*runs == 2) throw std::runtime_error("one bad run");  // later runs still come
  });
  EXPECT_TRUE(testing::eventually([&] { return *runs >= 5; })) << "five runs";
  rep.cancel();
  EXPECT_FALSE(rep.active());
  // At most the run already handed over when the cancel came follows. The timer thread hands out
  // jobs in the order they fall due: once a job of ours due twenty periods later has run, the
  // cancelled one would have been handed out many times over.
  int at_cancel = *runs;
  passed_on_the_timer_thread(std::chrono::milliseconds(100));
  EXPECT_LE(*runs, at_cancel + 1);

  // A cancelled one-shot never runs, not even once a job due after it has.
  auto fired = std::make_shared<std::atomic<bool>>(false);
  Timer t2 = after(std::chrono::milliseconds(50), [fired] { *fired = true; });
  t2.cancel();
  passed_on_the_timer_thread(std::chrono::milliseconds(100));
  EXPECT_FALSE(*fired);
}

}  // namespace
}  // namespace quillo::runtime
