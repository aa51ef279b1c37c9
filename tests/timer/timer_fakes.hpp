#pragma once
// Fakes for driving the timer without a clock of its own: a notifier that records toasts and a
// tick source the test releases one tick at a time.
#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <string>
#include <vector>

#include "timer/notifier.hpp"
#include "timer/session.hpp"
#include "timer/tick_loop.hpp"

namespace quillo::testing {

class RecordingNotifier final : public Notifier {
public:
  void show(const std::string& title, const std::string& body) override {
    std::lock_guard lock(mu_);
    shown_.push_back({title, body});
  }
  std::vector<PhaseNotice> shown() const {
    std::lock_guard lock(mu_);
    return shown_;
  }

private:
  mutable std::mutex mu_;
  std::vector<PhaseNotice> shown_;
};

// A boot clock the test sets: which boot, and how long since it began.
class FixedBootClock final : public BootClock {
public:
  std::optional<BootReading> read() const override {
    std::lock_guard lock(mu_);
    return reading_;
  }
  void set(std::optional<BootReading> reading) {
    std::lock_guard lock(mu_);
    reading_ = std::move(reading);
  }

private:
  mutable std::mutex mu_;
  std::optional<BootReading> reading_;
};

// Hands out a tick each time the test releases one; counts how often the loop came to wait and
// how often it restarted the pace.
class ManualTickSource final : public TickSource {
public:
  void restart() override {
    std::lock_guard lock(mu_);
    ++restarts_;
    cv_.notify_all();
  }
  bool wait_next(std::stop_token stop) override {
    std::unique_lock lock(mu_);
    ++waits_;
    cv_.notify_all();
    if (!cv_.wait(lock, stop, [&] { return released_ > consumed_; })) return false;
    ++consumed_;
    return true;
  }
  bool wait_signal(TimerSignal& signal, std::uint64_t token, std::stop_token stop) override {
    {
      std::lock_guard lock(mu_);
      ++sleeps_;
      cv_.notify_all();
    }
    return signal.wait(token, stop);
  }
  void release() {
    std::lock_guard lock(mu_);
    ++released_;
    cv_.notify_all();
  }
  // Blocks until the loop has asked for its `n`-th tick (so every earlier tick is fully handled).
  void await_waits(int n) {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [&] { return waits_ >= n; });
  }
  // Blocks until the loop has gone to sleep for a session `n` times.
  void await_sleeps(int n) {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [&] { return sleeps_ >= n; });
  }
  int restarts() const {
    std::lock_guard lock(mu_);
    return restarts_;
  }

private:
  mutable std::mutex mu_;
  std::condition_variable_any cv_;
  int released_ = 0, consumed_ = 0, waits_ = 0, restarts_ = 0, sleeps_ = 0;
};

}  // namespace quillo::testing
