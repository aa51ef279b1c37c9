/*
 * Takes one snapshot of the timer and lets its paused flag pick between resume and pause.
 */
#include "desktop/tray_actions.hpp"

#include "timer/session.hpp"

namespace quillo {

void tray_pause_resume(App& app) {
  auto h = app.state<TimerHandle>();
  if (!h) return;
  auto running = timer_snapshot(*h);
  if (!running) return;
  if (running->paused) timer_resume(app, *h);
  else timer_pause(app, *h);
}

}  // namespace quillo
