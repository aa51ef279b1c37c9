#pragma once
// Other applications' desktop notifications as the monitor saw them, kept in memory only: at most
// a number of them and none older than an age. Texts are never logged. Safe from any thread.
#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/ids.hpp"
#include "model/json.hpp"
#include "model/record_description.hpp"

namespace quillo::sysnotif {

struct Notification {
  std::string source_app_id;
  std::string source_app_name;
  std::string title;
  std::optional<std::string> subtitle;
  std::optional<std::string> body;
  Instant delivered_at;
  bool operator==(const Notification&) const = default;
};

// A notification as the page and the chat's tool read it: its instant as RFC 3339 text.
struct SystemNotification {
  std::string source_app_id;
  std::string source_app_name;
  std::string title;
  std::optional<std::string> subtitle;
  std::optional<std::string> body;
  std::string delivered_at;
};
SystemNotification system_notification_of(const Notification& n);
Json notification_json(const Notification& n);

struct InboxLimits {
  std::size_t max_count = 500;
  std::chrono::seconds max_age{7 * 24 * 3600};
};

class Inbox {
public:
  enum class State { Starting, Running, Unsupported };

  explicit Inbox(InboxLimits limits = {}) : limits_(limits) {}

  // Keeps `n` (dropping the oldest beyond the limits) and answers its local number.
  std::uint64_t add(Notification n);
  // Keeps `n` in place of the notification the server numbered `server_id` (an update of a
  // progress or chat notification), or as a new one when none has that number.
  std::uint64_t replace(std::uint32_t server_id, Notification n);
  // The server's number for the notification `local` (from the reply to its Notify call).
  void set_server_id(std::uint64_t local, std::uint32_t server_id);

  // Delivered no earlier than `within` before `now`, newest first, at most `limit`.
  std::vector<Notification> recent(Instant now, std::chrono::seconds within, std::size_t limit) const;

  void set_running();
  void set_unsupported(std::string reason);
  State state() const;
  // Why reading is not possible; empty unless Unsupported.
  std::string reason() const;

private:
  struct Entry {
    std::uint64_t local;
    std::optional<std::uint32_t> server_id;
    Notification n;
  };
  void prune(Instant now);

  InboxLimits limits_;
  mutable std::mutex mu_;
  std::deque<Entry> entries_;  // oldest first
  std::uint64_t next_ = 1;
  State state_ = State::Starting;
  std::string reason_;
};

// A notification body as text: the markup servers accept (<b>, <i>, <u>, <a>, <img>) removed and
// its entities decoded; none when nothing but white space is left.
std::optional<std::string> plain_body(std::string_view body);

}  // namespace quillo::sysnotif

namespace quillo {
QUILLO_DESCRIBE_AS(sysnotif::SystemNotification, SystemNotification,
                   QUILLO_MEMBER(sysnotif::SystemNotification, source_app_id),
                   QUILLO_MEMBER(sysnotif::SystemNotification, source_app_name),
                   QUILLO_MEMBER(sysnotif::SystemNotification, title), QUILLO_MEMBER(sysnotif::SystemNotification, subtitle),
                   QUILLO_MEMBER(sysnotif::SystemNotification, body),
                   QUILLO_MEMBER(sysnotif::SystemNotification, delivered_at));
}  // namespace quillo
