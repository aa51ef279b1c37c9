#include "runtime/runtime.hpp"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace quillo::runtime
