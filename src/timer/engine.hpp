#pragma once
// The phase engine of a Jolt: pomodoro lengths, the current phase and the seconds counted in it.
// Pure in-memory rules; no clock, no database.
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

namespace quillo {

enum class TimerPhase { Focus, ShortBreak, LongBreak, Idle };
enum class TimerMode { CountUp, Pomodoro };

// Wire names, the same in events, command results and the saved settings.
std::string_view timer_phase_wire(TimerPhase phase);
std::string_view timer_mode_wire(TimerMode mode);
// The phase whose wire name `text` is exactly, or none.
std::optional<TimerPhase> parse_timer_phase(std::string_view text);
// Pomodoro only for exactly "pomodoro"; any other text counts up.
TimerMode parse_timer_mode(std::string_view text);
// "Focus", "ShortBreak", ... as log lines name phases.
std::string_view timer_phase_debug(TimerPhase phase);

// u32 arithmetic that sticks at the top instead of wrapping round.
inline std::uint32_t sat_add_u32(std::uint32_t a, std::uint64_t b) {
  std::uint64_t sum = std::uint64_t{a} + b;
  return sum > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                         : static_cast<std::uint32_t>(sum);
}

struct PomodoroConfig {
  std::uint32_t focus_secs = 1500;
  std::uint32_t short_break_secs = 300;
  std::uint32_t long_break_secs = 900;
  std::uint32_t long_break_every = 4;
  bool operator==(const PomodoroConfig&) const = default;
};

struct TimerEngine {
  PomodoroConfig cfg;
  std::uint32_t elapsed_seconds = 0;    // counted in the current phase
  std::uint32_t focus_blocks_done = 0;  // focus phases closed since the session started
  TimerPhase phase = TimerPhase::Focus;
  // Focus seconds of the focus phases already closed in this session. A session records these
  // plus the focus seconds of the phase under way, so a pomodoro never loses its earlier blocks.
  std::uint32_t focus_seconds_done = 0;

  // Closes the current phase and enters the next: a break goes back to focus; focus goes to a
  // long break on every `long_break_every`-th block, else to a short break; idle stays idle.
  // A closed focus phase adds its seconds to `focus_seconds_done`.
  void advance_phase(TimerMode mode);
  // The length of the current phase (idle: 0), in either mode.
  std::uint32_t phase_target() const;
  // Switches to a short break of `secs` seconds from any phase; later short breaks last as long.
  void enter_quick_break(std::uint32_t secs, TimerMode mode);
  // Focus seconds the session has earned so far: closed focus phases plus the current one when
  // it is focus. A pomodoro focus phase never counts beyond its length (catch-up after a restart
  // can carry the count past it; those seconds would have been a break).
  std::uint32_t focus_seconds(TimerMode mode) const;
  // Counts one second (saturating). In pomodoro mode a phase that reaches its length ends here:
  // seconds past the length are dropped, not carried into the next phase. True when the phase
  // changed.
  bool count_second(TimerMode mode);

  bool operator==(const TimerEngine&) const = default;

private:
  std::uint32_t current_focus_seconds(TimerMode mode) const;
};

}  // namespace quillo
