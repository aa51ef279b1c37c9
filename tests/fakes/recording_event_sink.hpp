#pragma once
// An event sink that keeps what it is sent, for tests.
#include <mutex>
#include <string>
#include <vector>

#include "app/events.hpp"
#include "model/json.hpp"

namespace quillo {

// Keeps every event in order, for tests.
class RecordingEventSink final : public EventSink {
public:
  struct Event {
    std::string name;
    std::string payload;
    Json json() const { return Json::parse(payload); }
  };
  void deliver(const std::string& name, const std::string& payload) override {
    std::lock_guard lock(mu_);
    events_.push_back({name, payload});
  }
  std::vector<Event> events() const {
    std::lock_guard lock(mu_);
    return events_;
  }
  std::vector<std::string> names() const {
    std::lock_guard lock(mu_);
    std::vector<std::string> out;
    for (const auto& e : events_) out.push_back(e.name);
    return out;
  }
  void clear() {
    std::lock_guard lock(mu_);
    events_.clear();
  }

private:
  mutable std::mutex mu_;
  std::vector<Event> events_;
};

}  // namespace quillo
