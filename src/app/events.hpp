#pragma once
// Events from the back end to every window ("task:updated", ...). The shell delivers them;
// tests record them (tests/fakes/recording_event_sink.hpp).
#include <string>
#include <string_view>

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

// Letters and digits, '-', '/', ':' and '_' only.
bool is_valid_event_name(std::string_view name);

struct App;
// Callers drop the outcome: an undeliverable event never fails the operation that sent it.
Status emit_app_event(const App& app, std::string_view name);
Status emit_string_event(const App& app, std::string_view name, const std::string& text);
Status emit_json_event(const App& app, std::string_view name, const Json& payload);

}  // namespace quillo
