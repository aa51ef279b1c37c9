/*
 * Sends named events with a JSON payload to the app's event sink. The emitters differ only in how
 * they make the payload text; each ends in deliver, which checks the name before it looks for a
 * sink.
 */
#include "app/events.hpp"

#include "app/app.hpp"

namespace quillo {

namespace {
// Accepts ASCII letters/digits, the four punctuation marks, and any non-ASCII letter (as UTF-8).
bool valid_char(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '/' ||
         c == ':' || c == '_' || c >= 0x80;
}

Status deliver(const App& app, std::string_view name, const std::string& payload) {
  if (!is_valid_event_name(name))
    return AppError::internal("Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.");
  // Without a sink the event is dropped and still counts as sent.
  if (app.events) app.events->deliver(std::string(name), payload);
  return {};
}
}  // namespace

bool is_valid_event_name(std::string_view name) {
  if (name.empty()) return false;
  // Read as unsigned: a signed char would make UTF-8 bytes from 0x80 up negative, and they would
  // be refused.
  for (unsigned char c : name)
    if (!valid_char(c)) return false;
  return true;
}

Status emit_app_event(const App& app, std::string_view name) { return deliver(app, name, "null"); }

Status emit_string_event(const App& app, std::string_view name, const std::string& text) {
  // Going through Json adds the quotes and escapes: a"b is sent as "a\"b".
  return deliver(app, name, dump_json(Json(text)));
}

Status emit_json_event(const App& app, std::string_view name, const Json& payload) {
  return deliver(app, name, dump_json(payload));
}

}  // namespace quillo
