/*
 * Counts a timer's seconds and moves it between focus and breaks, and gives phases and modes their
 * text forms. In Pomodoro mode a second that reaches the phase's target starts the next phase; in
 * the other mode counting never changes the phase. Focus time is a stored total plus the running
 * phase's share, which is added to the total before elapsed_seconds is reset.
 */
#include "timer/engine.hpp"

#include <algorithm>

namespace quillo {

std::string_view timer_phase_wire(TimerPhase phase) {
  switch (phase) {
    case TimerPhase::Focus: return "focus";
    case TimerPhase::ShortBreak: return "short_break";
    case TimerPhase::LongBreak: return "long_break";
    case TimerPhase::Idle: return "idle";
  }
  return "focus";
}

std::string_view timer_mode_wire(TimerMode mode) {
  return mode == TimerMode::Pomodoro ? "pomodoro" : "count_up";
}

std::optional<TimerPhase> parse_timer_phase(std::string_view text) {
  for (auto p : {TimerPhase::Focus, TimerPhase::ShortBreak, TimerPhase::LongBreak, TimerPhase::Idle})
    if (text == timer_phase_wire(p)) return p;
  return std::nullopt;
}

// Unknown or empty text means CountUp, where parse_timer_phase would answer none.
TimerMode parse_timer_mode(std::string_view text) {
  return text == "pomodoro" ? TimerMode::Pomodoro : TimerMode::CountUp;
}

std::string_view timer_phase_debug(TimerPhase phase) {
  switch (phase) {
    case TimerPhase::Focus: return "Focus";
    case TimerPhase::ShortBreak: return "ShortBreak";
    case TimerPhase::LongBreak: return "LongBreak";
    case TimerPhase::Idle: return "Idle";
  }
  return "Focus";
}

std::uint32_t TimerEngine::current_focus_seconds(TimerMode mode) const {
  if (phase != TimerPhase::Focus) return 0;
  // With focus_secs 1500, 1600 elapsed seconds count as 1500 in Pomodoro mode.
  return mode == TimerMode::Pomodoro ? std::min(elapsed_seconds, cfg.focus_secs) : elapsed_seconds;
}

std::uint32_t TimerEngine::focus_seconds(TimerMode mode) const {
  return sat_add_u32(focus_seconds_done, current_focus_seconds(mode));
}

void TimerEngine::advance_phase(TimerMode mode) {
  // Must come before the phase and elapsed_seconds change, as both feed focus_seconds().
  focus_seconds_done = focus_seconds(mode);
  elapsed_seconds = 0;
  switch (phase) {
    case TimerPhase::ShortBreak:
    case TimerPhase::LongBreak:
      phase = TimerPhase::Focus;
      break;
    case TimerPhase::Focus: {
      focus_blocks_done = sat_add_u32(focus_blocks_done, 1);
      // A stored 0 would divide by zero; treat it as the smallest sensible cycle.
      std::uint32_t every = std::max<std::uint32_t>(cfg.long_break_every, 1);
      // With every = 4, blocks 1 to 3 lead to a short break and block 4 to a long one.
      phase = focus_blocks_done % every == 0 ? TimerPhase::LongBreak : TimerPhase::ShortBreak;
      break;
    }
    case TimerPhase::Idle:
      break;
  }
}

std::uint32_t TimerEngine::phase_target() const {
  switch (phase) {
    case TimerPhase::Focus: return cfg.focus_secs;
    case TimerPhase::ShortBreak: return cfg.short_break_secs;
    case TimerPhase::LongBreak: return cfg.long_break_secs;
    case TimerPhase::Idle: return 0;
  }
  return 0;
}

// Banks the focus time so far without counting a finished block. The length goes into cfg because
// phase_target() reads it there.
void TimerEngine::enter_quick_break(std::uint32_t secs, TimerMode mode) {
  focus_seconds_done = focus_seconds(mode);
  cfg.short_break_secs = secs;
  phase = TimerPhase::ShortBreak;
  elapsed_seconds = 0;
}

bool TimerEngine::count_second(TimerMode mode) {
  elapsed_seconds = sat_add_u32(elapsed_seconds, 1);
  if (mode != TimerMode::Pomodoro) return false;
  std::uint32_t target = phase_target();
  if (elapsed_seconds < target) return false;
  // Drops any excess, as when the target was lowered below the seconds already counted.
  elapsed_seconds = target;
  advance_phase(mode);
  return true;
}

}  // namespace quillo
