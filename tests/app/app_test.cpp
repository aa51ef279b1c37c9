#include "app/app.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillo {
namespace {

// What a thread stopped by a state object's end does last: looks up the other state object and
// sends an event.
template <class Other>
struct LastLook {
  App* app = nullptr;
  std::vector<std::string>* seen = nullptr;
  ~LastLook() {
    seen->push_back(app->state<Other>() ? "found" : "none");
    app->events->deliver("timer:tick", "null");
  }
};
struct Second;
struct First : LastLook<Second> {};
struct Second : LastLook<First> {};

struct CountingSink final : EventSink {
  int* delivered;
  explicit CountingSink(int* n) : delivered(n) {}
  void deliver(const std::string&, const std::string&) override { ++*delivered; }
};

// The state of a closing app is gone from view before any of it ends, and the sink outlives it.
TEST(App, StateEndsUnseenWhileTheSinkStillTakesEvents) {
  std::vector<std::string> seen;
  int delivered = 0;
  {
    App app;
    app.events = std::make_shared<CountingSink>(&delivered);
    auto a = std::make_shared<First>();
    auto b = std::make_shared<Second>();
    a->app = b->app = &app;
    a->seen = b->seen = &seen;
    app.manage(std::move(a));
    app.manage(std::move(b));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"none", "none"}));
  EXPECT_EQ(delivered, 2);
}

}  // namespace
}  // namespace quillo
