#pragma once
// The one clock every store, timer and scheduler reads, so tests can fix time.
#include <atomic>
#include <chrono>

namespace quillo {

class Clock {
public:
  virtual ~Clock() = default;
  virtual std::chrono::system_clock::time_point now() const = 0;
};

class SystemClock final : public Clock {
public:
  std::chrono::system_clock::time_point now() const override { return std::chrono::system_clock::now(); }
};

// The system's clock moved by a fixed amount: it runs on at the system's pace from a given start.
class ShiftedClock final : public Clock {
public:
  explicit ShiftedClock(std::chrono::system_clock::duration shift) : shift_(shift) {}
  std::chrono::system_clock::time_point now() const override { return std::chrono::system_clock::now() + shift_; }
  std::chrono::system_clock::duration shift() const { return shift_; }

private:
  std::chrono::system_clock::duration shift_;
};

// A clock that stands still until told to move.
class FixedClock final : public Clock {
public:
  explicit FixedClock(std::chrono::system_clock::time_point t) : ns_(t.time_since_epoch().count()) {}
  std::chrono::system_clock::time_point now() const override {
    return std::chrono::system_clock::time_point(std::chrono::system_clock::duration(ns_.load()));
  }
  void set(std::chrono::system_clock::time_point t) { ns_.store(t.time_since_epoch().count()); }
  void advance(std::chrono::system_clock::duration d) { ns_.fetch_add(d.count()); }

private:
  std::atomic<std::chrono::system_clock::rep> ns_;
};

}  // namespace quillo
