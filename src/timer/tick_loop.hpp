#pragma once
// The timer's one-second pace: counts the running Jolt, ends pomodoro phases, sends
// "timer:tick" / "timer:phase_change", shows the phase notification and saves the session every
// fifth tick. The pace comes from a TickSource, so tests drive it without sleeping.
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>

#include "app/app.hpp"
#include "timer/notifier.hpp"
#include "timer/session.hpp"

namespace quillo {

class TickSource {
public:
  virtual ~TickSource() = default;
  // The next tick is due at once, the following ones a second apart.
  virtual void restart() = 0;
  // Waits for the next tick; ticks that fell due while the caller was busy come at once, one
  // after another. False when `stop` was requested.
  virtual bool wait_next(std::stop_token stop) = 0;
  // Sleeps while no session runs, until `signal` fires after `token`. False on `stop`.
  virtual bool wait_signal(TimerSignal& signal, std::uint64_t token, std::stop_token stop) {
    return signal.wait(token, stop);
  }
  // Journeys only: the ticks of the next `by` fall due at once, as if that time had passed.
  virtual void skip_ahead(std::chrono::seconds by) { (void)by; }
};

// Ticks on the steady clock.
class SteadyTickSource final : public TickSource {
public:
  void restart() override;
  bool wait_next(std::stop_token stop) override;
  void skip_ahead(std::chrono::seconds by) override;

private:
  std::chrono::steady_clock::time_point next_ = std::chrono::steady_clock::now();
  std::mutex mu_;
  std::condition_variable_any cv_;
};

// The work of one tick, and the loop's count towards the next save. A null `notifier` means the
// one registered in the app's state at the time of the toast.
class TimerTicker {
public:
  TimerTicker(App& app, std::shared_ptr<TimerHandle> handle, std::shared_ptr<Notifier> notifier);
  // One tick. False when no session was in the slot (the loop then waits for the signal).
  bool tick();

private:
  App& app_;
  std::shared_ptr<TimerHandle> h_;
  std::shared_ptr<Notifier> notifier_;
  std::uint32_t ticks_since_persist_ = 0;
};

// Ticks until `stop`: while a session runs once per tick of `source`; with the slot empty it
// sleeps until the handle's signal, then restarts the source (the idle time is never counted).
void run_timer_tick_loop(TimerTicker& ticker, TickSource& source, TimerSignal& signal, std::stop_token stop);

// The loop on a thread of its own; stopping and joining it is the destructor's job.
class TimerTickLoop {
public:
  TimerTickLoop(App& app, std::shared_ptr<TimerHandle> handle, std::shared_ptr<Notifier> notifier,
                std::unique_ptr<TickSource> source);
  ~TimerTickLoop();
  TimerTickLoop(const TimerTickLoop&) = delete;
  TimerTickLoop& operator=(const TimerTickLoop&) = delete;
  // Journeys only (the shell offers it under --automation): a minute of a Jolt without waiting one.
  void skip_ahead(std::chrono::seconds by) { source_->skip_ahead(by); }

private:
  std::shared_ptr<TimerHandle> h_;
  TimerTicker ticker_;
  std::unique_ptr<TickSource> source_;
  std::jthread thread_;
};

// Starts the loop for the process's lifetime; the shell keeps the result alive. Without a
// `notifier` the phase toasts go to the Notifier registered in the app's state, if any.
std::unique_ptr<TimerTickLoop> spawn_timer_tick_loop(App& app, std::shared_ptr<TimerHandle> handle,
                                                     std::shared_ptr<Notifier> notifier = nullptr);

// The timer's part of the set-up step, once the database is open: makes and registers the
// TimerHandle, starts the tick loop (registered too, so it lives as long as the app), then puts
// back the Jolt saved by the last run. Returns after the restore, so commands served afterwards
// already see the restored Jolt.
void start_timer(App& app);

}  // namespace quillo
