#include "runtime/runtime.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "log/log.hpp"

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

TEST(Runtime, TimersRunOnTheBlockingPoolUntilCancelled) {
  std::promise<bool> once;
  Timer t1 = after(std::chrono::milliseconds(10), [&] { once.set_value(on_blocking_thread()); });
  EXPECT_TRUE(once.get_future().get());

  auto runs = std::make_shared<std::atomic<int>>(0);
  Timer rep = every(std::chrono::milliseconds(0), std::chrono::milliseconds(5), [runs] {
    ++*runs;
    if (*runs == 2) throw std::runtime_error("one bad run");  // later runs still come
  });
  for (int i = 0; i < 1000 && *runs < 5; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_GE(*runs, 5);
  rep.cancel();
  EXPECT_FALSE(rep.active());
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  int after_cancel = *runs;
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_LE(*runs, after_cancel + 1);

  // A cancelled one-shot never runs.
  auto fired = std::make_shared<std::atomic<bool>>(false);
  Timer t2 = after(std::chrono::milliseconds(50), [fired] { *fired = true; });
  t2.cancel();
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_FALSE(*fired);
}

}  // namespace
}  // namespace quillo::runtime
