/*
 * Counts the running session once a second on a thread of its own. The source paces the ticks; the
 * ticker changes the slot under its mutex and, from a copy, sends events, shows toasts and saves.
 * When the slot is empty the loop sleeps on the signal instead of ticking.
 */
#include "timer/tick_loop.hpp"

#include "log/guard.hpp"

namespace quillo {

void SteadyTickSource::restart() {
  std::lock_guard lock(mu_);
  // Makes the first tick due at once.
  next_ = std::chrono::steady_clock::now();
}

bool SteadyTickSource::wait_next(std::stop_token stop) {
  std::unique_lock lock(mu_);
  // A skip ahead moves the tick due while this waits: the wait starts over against the new one.
  for (auto due = next_; std::chrono::steady_clock::now() < due; due = next_) {
    cv_.wait_until(lock, stop, due, [&] { return next_ != due; });
    if (stop.stop_requested()) return false;
  }
  if (stop.stop_requested()) return false;
  // Steps from the due time, not from now, so delays do not add up: due at 10.0 and served at
  // 10.3, the next is due at 11.0.
  next_ += std::chrono::seconds(1);
  return true;
}

void SteadyTickSource::skip_ahead(std::chrono::seconds by) {
  {
    std::lock_guard lock(mu_);
    // Moving back by 5 makes five extra ticks due without waiting.
    next_ -= by;
  }
  cv_.notify_all();
}

TimerTicker::TimerTicker(App& app, std::shared_ptr<TimerHandle> handle, std::shared_ptr<Notifier> notifier)
    : app_(app), h_(std::move(handle)), notifier_(std::move(notifier)) {}

bool TimerTicker::tick() {
  ActiveSession copy;
  bool phase_changed = false;
  {
    std::lock_guard lock(h_->slot_mu);
    if (!h_->slot) {
      ticks_since_persist_ = 0;
      return false;
    }
    ActiveSession& s = *h_->slot;
    bool counts = true;
    // Checked before the skip flag, so a session paused right after its start keeps its free tick.
    if (s.paused || s.engine.phase == TimerPhase::Idle) {
      counts = false;
    } else if (s.skip_next_tick) {
      s.skip_next_tick = false;
      counts = false;
    }
    if (counts) phase_changed = s.engine.count_second(s.mode);
    copy = s;
  }

  (void)emit_timer_tick(app_, tick_payload(copy));
  if (phase_changed) {
    (void)emit_timer_phase_change(app_, PhaseChangePayload{copy.task_id, copy.engine.phase});
    if (auto notice = phase_notice(copy.engine.phase)) {
      // Looked up at each notice, so a notifier registered after the loop began is still found.
      auto notifier = notifier_ ? notifier_ : app_.state<Notifier>();
      if (notifier) notifier->show(notice->title, notice->body);
    }
  }

  // Paused ticks count towards the five as well.
  if (++ticks_since_persist_ >= 5) {
    ticks_since_persist_ = 0;
    (void)persist_if_current(app_, *h_, copy.generation);
  }
  return true;
}

void run_timer_tick_loop(TimerTicker& ticker, TickSource& source, TimerSignal& signal, std::stop_token stop) {
  source.restart();
  while (source.wait_next(stop)) {
    // Listen before looking at the slot, so a session installed right after the look still
    // wakes the wait below.
    const auto token = signal.listen();
    // A tick that throws (an event sink, a toast) is logged and counts as done: the loop lives on.
    bool ticked = true;
    log::guard_boundary("timer tick", [&] { ticked = ticker.tick(); });
    if (ticked) continue;
    if (!source.wait_signal(signal, token, stop)) return;
    // Without this, the seconds spent asleep would be owed as a burst of ticks.
    source.restart();
  }
}

TimerTickLoop::TimerTickLoop(App& app, std::shared_ptr<TimerHandle> handle, std::shared_ptr<Notifier> notifier,
                             std::unique_ptr<TickSource> source)
    : h_(handle), ticker_(app, std::move(handle), std::move(notifier)), source_(std::move(source)) {
  thread_ = std::jthread([this](std::stop_token stop) {
    log::guard_boundary("timer tick loop", [&] { run_timer_tick_loop(ticker_, *source_, h_->signal, stop); });
  });
}

TimerTickLoop::~TimerTickLoop() {
  // Requested before the join, which would otherwise wait on a loop that has no reason to end.
  thread_.request_stop();
  if (thread_.joinable()) thread_.join();
}

std::unique_ptr<TimerTickLoop> spawn_timer_tick_loop(App& app, std::shared_ptr<TimerHandle> handle,
                                                     std::shared_ptr<Notifier> notifier) {
  return std::make_unique<TimerTickLoop>(app, std::move(handle), std::move(notifier),
                                         std::make_unique<SteadyTickSource>());
}

void start_timer(App& app) {
  auto handle = std::make_shared<TimerHandle>();
  std::shared_ptr<TimerTickLoop> loop = spawn_timer_tick_loop(app, handle);
  app.manage(handle);
  app.manage(loop);
  // Comes last because it needs the registered handle; its signal wakes the loop if that has
  // already found the slot empty.
  timer_restore_from_settings(app);
}

}  // namespace quillo
