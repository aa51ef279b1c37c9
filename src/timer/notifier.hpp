#pragma once
// Desktop notifications of the timer's phase changes. The shell supplies the real one (libnotify);
// tests record what would have been shown.
#include <optional>
#include <string>

#include "timer/engine.hpp"

namespace quillo {

class Notifier {
public:
  virtual ~Notifier() = default;
  // Shows one desktop toast. Failures are the implementation's to swallow.
  virtual void show(const std::string& title, const std::string& body) = 0;
};

struct PhaseNotice {
  std::string title;
  std::string body;
};

// What to show when a pomodoro phase ends by itself and `next` begins; none for idle.
std::optional<PhaseNotice> phase_notice(TimerPhase next);

}  // namespace quillo
