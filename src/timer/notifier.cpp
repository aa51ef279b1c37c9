/*
 * Maps the phase that begins to a fixed toast title and text; idle, like a value outside the enum,
 * gives none.
 */
#include "timer/notifier.hpp"

namespace quillo {

std::optional<PhaseNotice> phase_notice(TimerPhase next) {
  switch (next) {
    case TimerPhase::Focus: return PhaseNotice{"Quillo", "Back to focus."};
    case TimerPhase::ShortBreak: return PhaseNotice{"Quillo", "Time for a short break."};
    case TimerPhase::LongBreak: return PhaseNotice{"Quillo", "Long break - stretch, water, walk."};
    case TimerPhase::Idle: return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace quillo
