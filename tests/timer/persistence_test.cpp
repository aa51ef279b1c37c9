#include <gtest/gtest.h>

#include "model/calendar.hpp"
#include "timer_test_support.hpp"

namespace quillo::testing {
namespace {

using namespace std::chrono_literals;

class TimerPersistence : public TimerFixture {
protected:
  static ActiveSession example() {
    ActiveSession s;
    s.task_id = "t1";
    s.session_id = "s1";
    s.mode = TimerMode::CountUp;
    s.engine.phase = TimerPhase::Focus;
    s.engine.elapsed_seconds = 125;
    s.engine.cfg = {1500, 300, 900, 4};
    s.initial_actual_seconds = 3600;
    return s;
  }
  void save(const ActiveSession& s) {
    auto st = persist_active_session(db(), s, h.clock().now());
    ASSERT_TRUE(st.ok()) << st.error().to_string();
  }
  std::optional<ActiveSession> load() {
    auto r = load_saved_session(db(), h.clock().now());
    EXPECT_TRUE(r.ok()) << r.error().to_string();
    return r.ok() ? r.value() : std::nullopt;
  }
};

TEST_F(TimerPersistence, SavesEveryKey) {
  save(example());
  std::map<std::string, std::string> expected = {
      {"timer.active.task_id", "t1"},
      {"timer.active.session_id", "s1"},
      {"timer.active.mode", "count_up"},
      {"timer.active.phase", "focus"},
      {"timer.active.elapsed_seconds", "125"},
      {"timer.active.paused", "false"},
      {"timer.active.cfg.focus_secs", "1500"},
      {"timer.active.cfg.short_break_secs", "300"},
      {"timer.active.cfg.long_break_secs", "900"},
      {"timer.active.cfg.long_break_every", "4"},
      {"timer.active.focus_blocks_done", "0"},
      {"timer.active.initial_actual_seconds", "3600"},
      {"timer.active.last_tick_at", "2025-01-02T03:04:05+00:00"},
      {"timer.active.last_tick_boot", ""},
      {"timer.active.focus_seconds_done", "0"},
  };
  EXPECT_EQ(keys(), expected);
}

// The time away is read on the boot clock when the Jolt was saved in this boot: a change of the
// wall clock meanwhile (a day forward, an hour back) adds nothing. After a restart of the machine
// only the wall clock is there to tell.
TEST_F(TimerPersistence, TimeAwayInTheSameBootIsReadOnTheBootClock) {
  using std::chrono::nanoseconds;
  const BootReading saved{"boot-a", 100s};
  auto st = persist_active_session(db(), example(), h.clock().now(), saved);
  ASSERT_TRUE(st.ok()) << st.error().to_string();
  EXPECT_EQ(keys()["timer.active.last_tick_boot"], "boot-a 100000000000");
  struct Case {
    const char* what;
    std::chrono::seconds wall;
    std::optional<BootReading> boot;
    std::uint32_t elapsed;
  };
  const Case cases[] = {
      {"30 s later, the wall clock a day forward", 24h + 30s, BootReading{"boot-a", 130s}, 125 + 30},
      {"30 s later, the wall clock an hour back", -1h + 30s, BootReading{"boot-a", 130s}, 125 + 30},
      {"three days later on the boot clock", 0s, BootReading{"boot-a", 100s + 72h}, 125 + 86'400},
      {"after a restart of the machine", 90s, BootReading{"boot-b", 20s}, 125 + 90},
      {"a boot clock behind the one saved", 90s, BootReading{"boot-a", 50s}, 125 + 90},
      {"no boot clock now", 90s, std::nullopt, 125 + 90},
  };
  const auto saved_at = h.clock().now();
  for (const auto& c : cases) {
    auto r = load_saved_session(db(), saved_at + c.wall, c.boot);
    ASSERT_TRUE(r.ok() && r.value()) << c.what;
    EXPECT_EQ(r.value()->engine.elapsed_seconds, c.elapsed) << c.what;
  }
}

TEST_F(TimerPersistence, RestoreAddsTheTimeAwayUpToADay) {
  save(example());
  const std::pair<std::chrono::seconds, std::uint32_t> cases[] = {
      {0s, 125}, {90s, 215}, {3 * 24h, 125 + 86'400}, {-1h, 125}};
  const auto saved_at = h.clock().now();
  for (auto [away, elapsed] : cases) {
    h.clock().set(saved_at + away);
    auto s = load();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->engine.elapsed_seconds, elapsed) << away.count();
    EXPECT_FALSE(s->skip_next_tick);
    EXPECT_EQ(s->task_id, "t1");
    EXPECT_EQ(s->session_id, "s1");
    EXPECT_EQ(s->initial_actual_seconds, 3600u);
  }
}

TEST_F(TimerPersistence, PausedSessionGetsNoTimeAway) {
  auto s = example();
  s.paused = true;
  save(s);
  h.clock().advance(5h);
  EXPECT_EQ(load()->engine.elapsed_seconds, 125u);
  EXPECT_TRUE(load()->paused);
}

// Unreadable values fall back one by one; the rest of the session still comes back.
TEST_F(TimerPersistence, RestoreReadsEachKeyLeniently) {
  save(example());
  struct Case {
    const char* key;
    const char* value;
    std::function<bool(const ActiveSession&)> check;
  };
  const Case cases[] = {
      {"timer.active.mode", "Pomodoro", [](auto& s) { return s.mode == TimerMode::CountUp; }},
      {"timer.active.mode", "pomodoro", [](auto& s) { return s.mode == TimerMode::Pomodoro; }},
      {"timer.active.phase", "break", [](auto& s) { return s.engine.phase == TimerPhase::Focus; }},
      {"timer.active.phase", "idle", [](auto& s) { return s.engine.phase == TimerPhase::Idle; }},
      {"timer.active.elapsed_seconds", "abc", [](auto& s) { return s.engine.elapsed_seconds == 0; }},
      {"timer.active.elapsed_seconds", "4294967296", [](auto& s) { return s.engine.elapsed_seconds == 0; }},
      {"timer.active.paused", "TRUE", [](auto& s) { return !s.paused; }},
      {"timer.active.cfg.long_break_every", "-1", [](auto& s) { return s.engine.cfg.long_break_every == 4; }},
      {"timer.active.last_tick_at", "yesterday", [](auto& s) { return s.engine.elapsed_seconds == 125; }},
      {"timer.active.last_tick_at", "2025-01-02T03:03:05Z", [](auto& s) { return s.engine.elapsed_seconds == 185; }},
      {"timer.active.last_tick_at", "2025-01-02T04:03:05.5+01:00",
       [](auto& s) { return s.engine.elapsed_seconds == 184; }},
  };
  for (const auto& c : cases) {
    save(example());
    set_setting(c.key, c.value);
    auto s = load();
    ASSERT_TRUE(s) << c.key;
    EXPECT_TRUE(c.check(*s)) << c.key << "=" << c.value;
  }
  save(example());
  exec("DELETE FROM settings WHERE key='timer.active.cfg.focus_secs'");
  EXPECT_EQ(load()->engine.cfg.focus_secs, 1500u);
}

TEST_F(TimerPersistence, NothingToRestoreWithoutATaskId) {
  EXPECT_FALSE(load());
  save(example());
  set_setting("timer.active.task_id", "");
  EXPECT_FALSE(load());
  timer_restore_from_settings(h.app());
  EXPECT_FALSE(running());
}

// The restore installs the session before anything else runs: the first command sees it.
TEST_F(TimerPersistence, RestoredSessionIsServedAndCountsAtOnce) {
  add_task("t1", 3600);
  auto s = example();
  s.mode = TimerMode::Pomodoro;
  save(s);
  h.clock().advance(90s);
  timer_restore_from_settings(h.app());

  auto cur = h.ok("get_current_session");
  EXPECT_EQ(cur["elapsed_seconds"], 215);
  EXPECT_EQ(cur["displayed_elapsed_seconds"], 3815);
  ticks(1);  // no skipped tick after a restore
  EXPECT_EQ(h.ok("get_current_session")["elapsed_seconds"], 216);
}

// Catch-up can carry a pomodoro phase past its length: it changes on the first counted tick and
// the focus beyond its length is neither recorded nor carried into the break.
TEST_F(TimerPersistence, RestoredOverrunEndsThePhaseOnTheFirstTick) {
  add_task("t1");
  auto s = example();
  s.mode = TimerMode::Pomodoro;
  s.engine.cfg.focus_secs = 150;
  save(s);
  h.clock().advance(1h);
  timer_restore_from_settings(h.app());
  ticks(1);
  auto cur = h.ok("get_current_session");
  EXPECT_EQ(cur["phase"], "short_break");
  EXPECT_EQ(cur["elapsed_seconds"], 0);
  EXPECT_EQ(notifier->shown().size(), 1u);
  exec("INSERT INTO sessions (id,task_id,type,started_at) VALUES ('s1','t1','focus','2025-01-02T03:00:00+00:00')");
  h.ok("stop_timer");
  EXPECT_EQ(scalar("SELECT duration_seconds FROM sessions WHERE id='s1'"), 150);
}

// The set-up step's part: by the time it returns the saved Jolt is back and the loop is running.
TEST(TimerSetup, StartTimerRestoresBeforeReturning) {
  CommandHarness h;
  ActiveSession s;
  s.task_id = "t9";
  s.paused = true;
  ASSERT_TRUE(persist_active_session(h.app().db, s, h.clock().now()).ok());
  start_timer(h.app());
  ASSERT_TRUE(h.app().state<TimerHandle>());
  EXPECT_TRUE(h.app().state<TimerTickLoop>());
  auto cur = h.ok("get_current_session");
  EXPECT_EQ(cur["task_id"], "t9");
  EXPECT_EQ(cur["paused"], true);
}

TEST_F(TimerPersistence, FifthTickSavesTheSession) {
  add_task("t1");
  h.ok("start_blitz", {{"taskId", "t1"}, {"mode", "count_up"}});
  ticks(4);
  EXPECT_EQ(keys()["timer.active.elapsed_seconds"], "0");
  h.clock().advance(5s);
  ticks(1);
  EXPECT_EQ(keys()["timer.active.elapsed_seconds"], "4");
  EXPECT_EQ(keys()["timer.active.last_tick_at"], "2025-01-02T03:04:10+00:00");
}

// A save that began from a copy taken before the Jolt ended must not bring the keys back: the
// ended Jolt would be restored and its time counted twice.
TEST_F(TimerPersistence, StaleSaveAfterAnEndWritesNothing) {
  add_task("t1");
  h.ok("start_blitz", {{"taskId", "t1"}, {"mode", "count_up"}});
  ticks(10);
  const auto generation = running()->generation;
  h.ok("stop_timer");
  EXPECT_TRUE(persist_if_current(h.app(), *handle, generation).ok());
  EXPECT_EQ(keys()["timer.active.task_id"], "");
}

// Recording an ended Jolt and forgetting it happen together, so a restart after the end finds
// nothing and the seconds are counted once.
TEST_F(TimerPersistence, EndedJoltNeverComesBack) {
  add_task("t1");
  h.ok("start_blitz", {{"taskId", "t1"}, {"mode", "count_up"}});
  ticks(21);
  h.ok("finish_task");
  auto handle2 = std::make_shared<TimerHandle>();
  h.app().manage(handle2);
  timer_restore_from_settings(h.app());
  EXPECT_FALSE(timer_snapshot(*handle2));
  EXPECT_EQ(scalar("SELECT actual_seconds FROM tasks WHERE id='t1'"), 20);
}

}  // namespace
}  // namespace quillo::testing
