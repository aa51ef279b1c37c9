#pragma once
// Events from the back end to every window ("task:updated", ...). The shell delivers them;
// tests record them.
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "model/error.hpp"
#include "model/json.hpp"

namespace quillo {

class EventSink {
public:
  virtual ~EventSink() = default;
  // `payload_json` is the payload's JSON text ("null" for none).
  virtual void deliver(const std::string& name, const std::string& payload_json) = 0;
};

// Drops everything; used before the shell exists.
class NullEventSink final : public EventSink {
public:
  void deliver(const std::string&, const std::string&) override {}
};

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

// Letters and digits, '-', '/', ':' and '_' only.
bool is_valid_event_name(std::string_view name);

struct App;
// Callers drop the outcome: an undeliverable event never fails the operation that sent it.
Status emit_app_event(const App& app, std::string_view name);
Status emit_string_event(const App& app, std::string_view name, const std::string& text);
Status emit_json_event(const App& app, std::string_view name, const Json& payload);

}  // namespace quillo
