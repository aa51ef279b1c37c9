/*
 * Drives the timer engine by hand, one counted second or one phase change at a time, so no clock
 * is involved. The engine is a plain value whose fields the tests set directly to reach a state,
 * such as a nearly full counter. Seconds gather in elapsed_seconds for the current phase; when a
 * focus phase ends they move to focus_seconds_done, and focus_seconds gives the banked and running
 * focus together. In pomodoro mode a phase ends at its configured length, while counting up has no
 * such end.
 */
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "timer/engine.hpp"

namespace quillo {
namespace {

constexpr auto kMax = std::numeric_limits<std::uint32_t>::max();

struct Step {
  TimerPhase phase;
  std::uint32_t blocks;
};

// Takes the engine by value, so the caller's copy stays where it was. Each step records the state
// after the change.
std::vector<Step> advance_n(TimerEngine e, int n) {
  std::vector<Step> out;
  for (int i = 0; i < n; ++i) {
    e.advance_phase(TimerMode::Pomodoro);
    out.push_back({e.phase, e.focus_blocks_done});
  }
  return out;
}

TEST(TimerEngine, PomodoroCycleWithLongBreakEveryFourth) {
  TimerEngine e;
  auto steps = advance_n(e, 8);
  std::vector<TimerPhase> phases;
  std::vector<std::uint32_t> blocks;
  for (auto s : steps) phases.push_back(s.phase), blocks.push_back(s.blocks);
  using P = TimerPhase;
  // The block count rises as a focus phase ends, so each break already shows the new number. The
  // fourth block is the one that brings the long break.
  EXPECT_EQ(phases, (std::vector<P>{P::ShortBreak, P::Focus, P::ShortBreak, P::Focus, P::ShortBreak, P::Focus,
                                    P::LongBreak, P::Focus}));
  EXPECT_EQ(blocks, (std::vector<std::uint32_t>{1, 1, 2, 2, 3, 3, 4, 4}));
}

TEST(TimerEngine, LongBreakEveryOneAndZeroNeverDivideByZero) {
  // An interval of zero must act like one: each focus phase is followed by a long break.
  for (std::uint32_t every : {1u, 0u}) {
    TimerEngine e;
    e.cfg.long_break_every = every;
    for (auto s : advance_n(e, 6)) {
      if (s.phase != TimerPhase::Focus) {
        EXPECT_EQ(s.phase, TimerPhase::LongBreak) << "every=" << every;
      }
    }
  }
}

TEST(TimerEngine, AdvanceResetsElapsedAndIdleStaysIdle) {
  TimerEngine e;
  e.phase = TimerPhase::ShortBreak;
  e.elapsed_seconds = 42;
  e.focus_blocks_done = 3;
  e.advance_phase(TimerMode::Pomodoro);
  EXPECT_EQ(e.phase, TimerPhase::Focus);
  // Leaving a break adds no focus block.
  EXPECT_EQ(e.focus_blocks_done, 3u);
  EXPECT_EQ(e.elapsed_seconds, 0u);

  e.phase = TimerPhase::Idle;
  e.elapsed_seconds = 9;
  e.advance_phase(TimerMode::Pomodoro);
  EXPECT_EQ(e.phase, TimerPhase::Idle);
  EXPECT_EQ(e.focus_blocks_done, 3u);
  EXPECT_EQ(e.elapsed_seconds, 0u);
}

TEST(TimerEngine, PhaseTargetPerPhase) {
  TimerEngine e;
  // In order: focus, short break and long break in seconds, then the number of focus blocks per
  // long break.
  e.cfg = {1200, 240, 600, 4};
  const std::pair<TimerPhase, std::uint32_t> cases[] = {
      {TimerPhase::Focus, 1200}, {TimerPhase::ShortBreak, 240}, {TimerPhase::LongBreak, 600}, {TimerPhase::Idle, 0}};
  for (auto [phase, target] : cases) {
    e.phase = phase;
    EXPECT_EQ(e.phase_target(), target) << timer_phase_wire(phase);
  }
}

TEST(TimerEngine, PomodoroPhaseEndsWhenItsLengthIsReached) {
  TimerEngine e;
  e.cfg.focus_secs = 3;
  EXPECT_FALSE(e.count_second(TimerMode::Pomodoro));
  EXPECT_FALSE(e.count_second(TimerMode::Pomodoro));
  // The call that reaches the length also changes the phase and reports it, so the break starts at
  // zero.
  EXPECT_TRUE(e.count_second(TimerMode::Pomodoro));
  EXPECT_EQ(e.phase, TimerPhase::ShortBreak);
  EXPECT_EQ(e.elapsed_seconds, 0u);
  EXPECT_EQ(e.focus_seconds_done, 3u);
}

TEST(TimerEngine, CountUpNeverChangesPhase) {
  TimerEngine e;
  e.cfg.focus_secs = 2;
  for (int i = 0; i < 10; ++i) EXPECT_FALSE(e.count_second(TimerMode::CountUp));
  EXPECT_EQ(e.phase, TimerPhase::Focus);
  EXPECT_EQ(e.elapsed_seconds, 10u);
  EXPECT_EQ(e.focus_seconds(TimerMode::CountUp), 10u);
}

TEST(TimerEngine, ZeroLengthPhaseEndsOnItsFirstCountedSecond) {
  TimerEngine e;
  e.cfg.focus_secs = 0;
  EXPECT_TRUE(e.count_second(TimerMode::Pomodoro));
  EXPECT_EQ(e.phase, TimerPhase::ShortBreak);
  // The second that ended the phase lies beyond its length of zero, so it isn't counted as focus.
  EXPECT_EQ(e.focus_seconds_done, 0u);
}

// A whole pomodoro keeps the focus seconds of every focus phase and none of the breaks.
TEST(TimerEngine, FocusSecondsCoverAllFocusPhasesAndNoBreaks) {
  TimerEngine e;
  // With a long break after every second block, the second focus phase leads straight to it.
  e.cfg = {5, 3, 4, 2};
  for (int i = 0; i < 5; ++i) e.count_second(TimerMode::Pomodoro);  // focus 5 -> short break
  for (int i = 0; i < 3; ++i) e.count_second(TimerMode::Pomodoro);  // break 3 -> focus
  for (int i = 0; i < 2; ++i) e.count_second(TimerMode::Pomodoro);  // 2 into the second focus
  EXPECT_EQ(e.phase, TimerPhase::Focus);
  // 5 s banked from the first focus phase plus 2 s running in the second; the 3 s of break are
  // left out.
  EXPECT_EQ(e.focus_seconds(TimerMode::Pomodoro), 7u);
  for (int i = 0; i < 3; ++i) e.count_second(TimerMode::Pomodoro);  // focus ends -> long break
  e.count_second(TimerMode::Pomodoro);                              // 1 into the long break
  EXPECT_EQ(e.phase, TimerPhase::LongBreak);
  // Two full focus phases of 5 s; the second spent in the long break adds nothing.
  EXPECT_EQ(e.focus_seconds(TimerMode::Pomodoro), 10u);
}

TEST(TimerEngine, QuickBreakKeepsFocusSoFarAndSetsShortBreakLength) {
  TimerEngine e;
  e.elapsed_seconds = 300;
  // The 300 s move to the banked focus, but the interrupted phase doesn't count as a finished
  // block.
  e.enter_quick_break(120, TimerMode::CountUp);
  EXPECT_EQ(e.phase, TimerPhase::ShortBreak);
  EXPECT_EQ(e.elapsed_seconds, 0u);
  EXPECT_EQ(e.cfg.short_break_secs, 120u);
  EXPECT_EQ(e.focus_blocks_done, 0u);
  EXPECT_EQ(e.focus_seconds(TimerMode::CountUp), 300u);
  // A quick break taken during a break records nothing of that break.
  e.elapsed_seconds = 50;
  e.enter_quick_break(60, TimerMode::CountUp);
  EXPECT_EQ(e.focus_seconds(TimerMode::CountUp), 300u);
}

// After a restart the catch-up can carry a pomodoro focus phase past its length: the surplus
// neither counts as focus nor spills into the break.
TEST(TimerEngine, OverrunFocusIsCappedAtItsLength) {
  TimerEngine e;
  e.cfg.focus_secs = 1500;
  e.elapsed_seconds = 2000;
  // The cap applies to pomodoro only: counting up has no length to exceed, so all 2000 s count.
  EXPECT_EQ(e.focus_seconds(TimerMode::Pomodoro), 1500u);
  EXPECT_EQ(e.focus_seconds(TimerMode::CountUp), 2000u);
  // Already past its length, the phase ends on the next counted second, and the 1500 s are banked.
  EXPECT_TRUE(e.count_second(TimerMode::Pomodoro));
  EXPECT_EQ(e.phase, TimerPhase::ShortBreak);
  EXPECT_EQ(e.elapsed_seconds, 0u);
  EXPECT_EQ(e.focus_seconds_done, 1500u);
}

TEST(TimerEngine, CountersSaturate) {
  TimerEngine e;
  e.elapsed_seconds = kMax;
  e.count_second(TimerMode::CountUp);
  // At the maximum one more second changes nothing; wrapping round would put the timer back to
  // zero.
  EXPECT_EQ(e.elapsed_seconds, kMax);

  // The banked and running seconds together exceed 32 bits, so the sum has to stop at the maximum.
  e.focus_seconds_done = kMax - 1;
  EXPECT_EQ(e.focus_seconds(TimerMode::CountUp), kMax);

  e.focus_blocks_done = kMax;
  // Ending the focus phase adds to both the block count and the banked seconds, and both must hold
  // at the maximum.
  e.advance_phase(TimerMode::CountUp);
  EXPECT_EQ(e.focus_blocks_done, kMax);
  EXPECT_EQ(e.focus_seconds_done, kMax);
}

TEST(TimerEngine, WireNames) {
  EXPECT_EQ(timer_phase_wire(TimerPhase::ShortBreak), "short_break");
  EXPECT_EQ(parse_timer_phase("long_break"), TimerPhase::LongBreak);
  // An unknown phase is reported as missing, whereas an unknown mode below becomes CountUp. Both
  // need the exact spelling, including case and spaces.
  EXPECT_EQ(parse_timer_phase("break"), std::nullopt);
  EXPECT_EQ(parse_timer_phase("Focus"), std::nullopt);
  EXPECT_EQ(parse_timer_mode("pomodoro"), TimerMode::Pomodoro);
  for (const char* other : {"Pomodoro", " pomodoro", "pomodoro ", "", "count_up", "x"})
    EXPECT_EQ(parse_timer_mode(other), TimerMode::CountUp) << other;
}

}  // namespace
}  // namespace quillo
