/*
 * Exercises the wrapper that window_on_main_thread puts around a window, with a hand-run job queue
 * in place of a real main loop. Each test builds a MainThread from that queue and the id of its
 * own thread, so the test thread plays the main thread and a std::thread plays a worker. A call
 * made on the test thread reaches the window directly, while one made on a worker takes effect
 * only when the test thread calls run_all. The counting window at the end of the path records
 * resizes and the thread they came on.
 */
#include "app/main_thread.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <mutex>
#include <stdexcept>

namespace quillo {
namespace {

// The main loop's queue, run by hand.
struct Loop {
  std::mutex mu;
  std::deque<std::function<void()>> jobs;
  // The callable keeps a pointer to this Loop, so the Loop must outlive the MainThread that holds
  // it. Declaring it first in a test gives that order, since locals are destroyed in reverse.
  MainThread::Queue queue() {
    return [this](std::function<void()> job) {
      std::lock_guard lock(mu);
      jobs.push_back(std::move(job));
    };
  }
  int run_all() {
    // The batch is taken under the lock and run after unlocking, so a job may queue another
    // without deadlocking on mu. Such a job waits for the next call and is not counted in this
    // one.
    std::deque<std::function<void()>> now;
    {
      std::lock_guard lock(mu);
      now.swap(jobs);
    }
    for (auto& job : now) job();
    return int(now.size());
  }
};

class CountingWindow final : public WindowHandle {
public:
  int resized = 0;
  std::thread::id last_thread;
  bool throw_on_show = false;

  Result<bool> is_always_on_top() override { return false; }
  Result<PhysicalPosition> outer_position() override { return PhysicalPosition{1, 2}; }
  Result<PhysicalSize> inner_size() override { return PhysicalSize{3, 4}; }
  Result<double> scale_factor() override { return 1.0; }
  Result<std::optional<MonitorInfo>> current_monitor() override { return std::optional<MonitorInfo>(); }
  Result<std::vector<MonitorInfo>> available_monitors() override { return std::vector<MonitorInfo>{}; }
  Status set_resizable(bool) override { return {}; }
  Status set_always_on_top(bool) override { return {}; }
  Status set_size(double, double) override {
    ++resized;
    last_thread = std::this_thread::get_id();
    return {};
  }
  Status set_position(double, double) override { return {}; }
  Status center() override { return {}; }
  Status show() override {
    if (throw_on_show) throw std::runtime_error("secret detail");
    return {};
  }
  Status unminimize() override { return {}; }
  Status set_focus() override { return {}; }
};

TEST(MainThread, OnTheMainThreadTheOperationRunsAtOnce) {
  Loop loop;
  auto target = std::make_shared<CountingWindow>();
  auto main = std::make_shared<MainThread>(loop.queue(), std::this_thread::get_id());
  auto window = window_on_main_thread(target, main);
  EXPECT_TRUE(window->set_size(10, 10).ok());
  EXPECT_EQ(target->resized, 1);
  // Zero jobs shows that set_size went straight to the window and left nothing behind in the
  // queue.
  EXPECT_EQ(loop.run_all(), 0);
  EXPECT_EQ(window->inner_size().value().width, 3u);
}

TEST(MainThread, FromAWorkerTheOperationRunsOnTheMainLoop) {
  Loop loop;
  auto target = std::make_shared<CountingWindow>();
  auto main = std::make_shared<MainThread>(loop.queue(), std::this_thread::get_id());
  auto window = window_on_main_thread(target, main);
  std::promise<bool> answered;
  std::thread worker([&] { answered.set_value(window->set_size(10, 10).ok()); });
  // The test thread must keep draining the queue while it waits; a plain get() here would block
  // the one thread that runs the job.
  auto answer = answered.get_future();
  while (answer.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) loop.run_all();
  worker.join();
  EXPECT_TRUE(answer.get());
  EXPECT_EQ(target->resized, 1);
  EXPECT_EQ(target->last_thread, std::this_thread::get_id());
}

// The caller gives up and drops its handle; the queued operation runs later without touching it.
TEST(MainThread, AnOperationThatOutlivesItsTimedOutCallerIsStillSafe) {
  Loop loop;
  auto target = std::make_shared<CountingWindow>();
  // Nothing runs the queue until the worker is joined, so its call can only end by the 20 ms
  // limit.
  auto main = std::make_shared<MainThread>(loop.queue(), std::this_thread::get_id(), std::chrono::milliseconds(20));
  std::thread worker([&] {
    auto window = window_on_main_thread(target, main);
    auto st = window->set_size(10, 10);
    EXPECT_FALSE(st.ok());
    EXPECT_EQ(st.error(), AppError::internal("the main thread did not answer"));
  });
  worker.join();
  // A timeout does not cancel the job: it is still queued and still resizes the target once,
  // though the wrapper died with the worker's lambda.
  EXPECT_EQ(loop.run_all(), 1);
  EXPECT_EQ(target->resized, 1);
}

TEST(MainThread, AnExceptionAnswersAnInternalErrorWithoutItsText) {
  Loop loop;
  auto target = std::make_shared<CountingWindow>();
  target->throw_on_show = true;
  auto main = std::make_shared<MainThread>(loop.queue(), std::this_thread::get_id());
  // Called on the test thread, so the exception is caught on the direct path, not in a queued job.
  auto st = window_on_main_thread(target, main)->show();
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().kind(), AppError::Kind::Internal);
  EXPECT_EQ(st.error().detail().find("secret"), std::string::npos);
}

}  // namespace
}  // namespace quillo
