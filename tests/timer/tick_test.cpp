/*
 * Drives the timer's ticks by hand and reads back the events and toasts they cause. A test puts a
 * session into the handle's slot, calls tick() on a ticker or releases ticks to a loop running on
 * its own thread, and then checks the JSON recorded by the sink. The loop tests wait for the loop
 * to reach a known point before they look at results. The last test uses the steady tick source
 * itself, without a session.
 */
#include <gtest/gtest.h>

#include "fakes/recording_event_sink.hpp"
#include "test_support.hpp"
#include "timer/tick_loop.hpp"
#include "timer_fakes.hpp"

namespace quillo {
namespace {

using testing::ManualTickSource;
using testing::RecordingNotifier;

// A timer without a database: ticks and events only (persistence is skipped).
struct TickFixture : ::testing::Test {
  App app;
  std::shared_ptr<RecordingEventSink> events = std::make_shared<RecordingEventSink>();
  std::shared_ptr<TimerHandle> handle = std::make_shared<TimerHandle>();
  std::shared_ptr<RecordingNotifier> notifier = std::make_shared<RecordingNotifier>();

  // The app and the test share one sink, so whatever the ticker sends through the app can be read
  // here.
  TickFixture() { app.events = events; }

  // install_locked expects the caller to hold slot_mu, because a loop thread may be reading the
  // slot. It replaces whatever session was there.
  void install(ActiveSession s) {
    std::lock_guard lock(handle->slot_mu);
    handle->install_locked(std::move(s));
  }

  static ActiveSession session(TimerMode mode, PomodoroConfig cfg = {}) {
    ActiveSession s;
    s.task_id = "t1";
    s.session_id = "s1";
    s.mode = mode;
    s.engine.cfg = cfg;
    // A nonzero start keeps the two counters apart: after 2 counted seconds elapsed is 2 and
    // displayed is 3602.
    s.initial_actual_seconds = 3600;
    return s;
  }

  // Filters by name, since phase changes arrive in the same sink.
  std::vector<Json> ticks() const {
    std::vector<Json> out;
    for (const auto& e : events->events())
      if (e.name == "timer:tick") out.push_back(e.json());
    return out;
  }
  std::vector<std::uint32_t> elapsed_series() const {
    std::vector<std::uint32_t> out;
    for (const auto& t : ticks()) out.push_back(t["elapsed_seconds"].get<std::uint32_t>());
    return out;
  }
};

TEST_F(TickFixture, StartedSessionSkipsItsFirstTickThenCounts) {
  auto s = session(TimerMode::CountUp);
  // The first tick is still sent, with 0 elapsed; it is only not counted. Three ticks therefore
  // end at 2.
  s.skip_next_tick = true;
  install(s);
  TimerTicker ticker(app, handle, notifier);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(ticker.tick());
  EXPECT_EQ(elapsed_series(), (std::vector<std::uint32_t>{0, 1, 2}));
  EXPECT_EQ(dump_json(ticks().back()),
            R"({"task_id":"t1","elapsed_seconds":2,"displayed_elapsed_seconds":3602,"mode":"count_up",)"
            R"("phase":"focus","paused":false,"phase_target_secs":1500,"generation":1})");
}

TEST_F(TickFixture, PomodoroPhaseEndSendsTickThenPhaseChangeThenToast) {
  // A focus phase of 3 s, then a short break of 300 s. The third tick ends the focus, so it
  // already reports the new phase with 0 elapsed, and the phase change follows as the fourth
  // event.
  install(session(TimerMode::Pomodoro, {3, 300, 900, 4}));
  TimerTicker ticker(app, handle, notifier);
  for (int i = 0; i < 3; ++i) ticker.tick();

  auto evs = events->events();
  ASSERT_EQ(evs.size(), 4u);
  EXPECT_EQ(evs[2].name, "timer:tick");
  EXPECT_EQ(evs[2].json()["elapsed_seconds"], 0);
  EXPECT_EQ(evs[2].json()["phase"], "short_break");
  EXPECT_EQ(evs[2].json()["phase_target_secs"], 300);
  EXPECT_EQ(evs[3].name, "timer:phase_change");
  EXPECT_EQ(evs[3].payload, R"({"task_id":"t1","new_phase":"short_break"})");
  auto shown = notifier->shown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].title, "Quillo");
  EXPECT_EQ(shown[0].body, "Time for a short break.");
}

TEST_F(TickFixture, BreakEndAnnouncesFocusAndLongBreakHasItsOwnText) {
  // Each phase lasts one second, and the last number makes the second focus phase end in a long
  // break, so three ticks pass through all three changes.
  auto s = session(TimerMode::Pomodoro, {1, 1, 1, 2});
  install(s);
  TimerTicker ticker(app, handle, notifier);
  for (int i = 0; i < 3; ++i) ticker.tick();  // -> short break, -> focus, -> long break
  auto shown = notifier->shown();
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[1].body, "Back to focus.");
  EXPECT_EQ(shown[2].body, "Long break - stretch, water, walk.");
}

// Paused and idle sessions still get a tick every second, with nothing counted.
TEST_F(TickFixture, WithoutItsOwnNotifierToastsGoToTheRegisteredOne) {
  // Registered before the ticker is built; the null passed below makes it use this one.
  app.manage<Notifier>(notifier);
  install(session(TimerMode::Pomodoro, {1, 300, 900, 4}));
  TimerTicker ticker(app, handle, nullptr);
  ticker.tick();
  ASSERT_EQ(notifier->shown().size(), 1u);
  EXPECT_EQ(notifier->shown()[0].body, "Time for a short break.");
}

TEST_F(TickFixture, PausedAndIdleSessionsTickWithoutCounting) {
  struct Case {
    bool paused;
    TimerPhase phase;
    std::uint32_t target;
  };
  for (auto c : {Case{true, TimerPhase::Focus, 1500}, Case{false, TimerPhase::Idle, 0}}) {
    // Both cases share the sink, so the ticks of the first must be dropped before the second is
    // compared.
    events->clear();
    auto s = session(TimerMode::Pomodoro);
    s.paused = c.paused;
    s.engine.phase = c.phase;
    s.engine.elapsed_seconds = 40;
    install(s);
    TimerTicker ticker(app, handle, notifier);
    ticker.tick();
    ticker.tick();
    EXPECT_EQ(elapsed_series(), (std::vector<std::uint32_t>{40, 40}));
    EXPECT_EQ(ticks().back()["paused"], c.paused);
    EXPECT_EQ(ticks().back()["phase_target_secs"], c.target);
  }
  EXPECT_TRUE(notifier->shown().empty());
}

TEST_F(TickFixture, EmptySlotSendsNothing) {
  TimerTicker ticker(app, handle, notifier);
  // False reports an empty slot; it is true while a session is installed, even for a tick that is
  // not counted.
  EXPECT_FALSE(ticker.tick());
  EXPECT_TRUE(events->events().empty());
}

TEST_F(TickFixture, DisplayedSecondsSaturate) {
  auto s = session(TimerMode::CountUp);
  // The first tick reaches the largest 32-bit value exactly; the second would wrap to 0 if the sum
  // were not held there.
  s.initial_actual_seconds = std::numeric_limits<std::uint32_t>::max() - 1;
  install(s);
  TimerTicker ticker(app, handle, notifier);
  ticker.tick();
  ticker.tick();
  EXPECT_EQ(ticks().back()["displayed_elapsed_seconds"], std::numeric_limits<std::uint32_t>::max());
}

// The loop sleeps while no session runs, is woken by the signal, and starts its pace afresh so
// the time it slept is not counted.
TEST_F(TickFixture, LoopWaitsForSignalAndRestartsItsPace) {
  auto source = std::make_unique<ManualTickSource>();
  // Taken before the move, because the loop then owns the source. The reference is valid only
  // while the loop lives.
  ManualTickSource& src = *source;
  TimerTickLoop loop(app, handle, notifier, std::move(source));

  src.await_waits(1);
  EXPECT_EQ(src.restarts(), 1);
  src.release();  // finds the slot empty
  src.await_sleeps(1);

  // Installed before the signal, so the woken loop finds a session and does not go back to sleep.
  install(session(TimerMode::CountUp));
  handle->signal.notify();
  src.await_waits(2);
  EXPECT_EQ(src.restarts(), 2);
  EXPECT_TRUE(events->events().empty());

  src.release();
  src.release();
  // Reaching the fourth wait proves that both released ticks are finished: the first wait met the
  // empty slot, the second and third led to the two ticks.
  src.await_waits(4);
  EXPECT_EQ(elapsed_series(), (std::vector<std::uint32_t>{1, 2}));
}

// Each install of the slot is a new generation, and its ticks say which.
TEST_F(TickFixture, TicksCarryTheGenerationOfTheirSession) {
  // One ticker serves both sessions, since it looks at the slot anew on each tick.
  TimerTicker ticker(app, handle, notifier);
  install(session(TimerMode::CountUp));
  ticker.tick();
  install(session(TimerMode::CountUp));
  ticker.tick();
  auto t = ticks();
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[0]["generation"], 1);
  EXPECT_EQ(t[1]["generation"], 2);
}

// An event sink that fails its first deliveries.
class FlakySink final : public EventSink {
public:
  explicit FlakySink(int failures) : failures_(failures) {}
  void deliver(const std::string& name, const std::string& payload) override {
    // The count drops on each delivery: with 2, the first two throw and the third is recorded.
    if (failures_-- > 0) throw std::runtime_error("sink failed");
    recorded.deliver(name, payload);
  }
  RecordingEventSink recorded;

private:
  // Atomic because deliveries run on the loop's thread while the test owns the sink.
  std::atomic<int> failures_;
};

// An exception in one tick must neither end the loop nor the process.
TEST_F(TickFixture, LoopOutlivesATickThatThrows) {
  auto sink = std::make_shared<FlakySink>(2);
  app.events = sink;
  auto source = std::make_unique<ManualTickSource>();
  ManualTickSource& src = *source;
  install(session(TimerMode::CountUp));
  TimerTickLoop loop(app, handle, notifier, std::move(source));
  // Four ticks are released and the fifth wait shows they are done. Two deliveries were lost, so
  // two events remain, yet the last says 4: the seconds are counted even when sending fails.
  for (int i = 0; i < 4; ++i) src.release();
  src.await_waits(5);
  auto evs = sink->recorded.events();
  ASSERT_EQ(evs.size(), 2u);
  EXPECT_EQ(evs[1].json()["elapsed_seconds"], 4);
}

// The journeys' skip ahead: an hour of ticks falls due at once (without it this test would wait
// an hour).
TEST(SteadyTickSource, ASkipAheadMakesTheSkippedTicksDueAtOnce) {
  SteadyTickSource source;
  std::stop_source stop;
  source.restart();
  ASSERT_TRUE(source.wait_next(stop.get_token()));
  source.skip_ahead(std::chrono::hours(1));
  for (int i = 0; i < 3600; ++i) ASSERT_TRUE(source.wait_next(stop.get_token())) << i;
  // The next one is a second away; a stop ends that wait at once.
  std::jthread waiting([&] { EXPECT_FALSE(source.wait_next(stop.get_token())); });
  // The result is the same whether the stop comes before or during the wait. The thread is joined
  // at the end of the scope, before the source and the stop source it uses are destroyed.
  stop.request_stop();
}

}  // namespace
}  // namespace quillo
