#pragma once
// Keep-awake and mouse jiggle: the shared state the coffee commands work on, its expiry timer
// and its jiggle timer. Display-free: the inhibit and the pointer come from the platform layer.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "model/clock.hpp"
#include "model/error.hpp"
#include "model/ids.hpp"
#include "model/json.hpp"
#include "model/record_description.hpp"
#include "platform/keep_awake.hpp"
#include "platform/pointer.hpp"
#include "runtime/runtime.hpp"

namespace quillo {

inline constexpr std::uint32_t kJiggleDefaultSecs = 60;
inline constexpr std::uint32_t kJiggleMinSecs = 15;
inline constexpr std::uint32_t kJiggleMaxSecs = 600;

// What the coffee_* commands answer: the status with its end as RFC 3339 text ending in "Z".
struct CoffeeStatusReply {
  bool awake_active = false;
  std::optional<std::string> awake_expires_at;
  bool jiggle_active = false;
  std::uint32_t jiggle_interval_secs = 0;
};
QUILLO_DESCRIBE_AS(CoffeeStatusReply, CoffeeStatus, QUILLO_MEMBER(CoffeeStatusReply, awake_active),
                   QUILLO_MEMBER(CoffeeStatusReply, awake_expires_at), QUILLO_MEMBER(CoffeeStatusReply, jiggle_active),
                   QUILLO_MEMBER(CoffeeStatusReply, jiggle_interval_secs));

struct CoffeeStatus {
  bool awake_active = false;
  std::optional<Instant> awake_expires_at;
  bool jiggle_active = false;
  std::uint32_t jiggle_interval_secs = kJiggleDefaultSecs;
  CoffeeStatusReply reply() const;
  Json to_json() const;
};

class CoffeeState : public std::enable_shared_from_this<CoffeeState> {
public:
  CoffeeState(std::shared_ptr<platform::KeepAwake> keep_awake, std::shared_ptr<platform::PointerMover> pointer,
              std::shared_ptr<Clock> clock);
  // A keep-awake still on is given back: nothing outlives the state.
  ~CoffeeState();
  CoffeeState(const CoffeeState&) = delete;
  CoffeeState& operator=(const CoffeeState&) = delete;

  CoffeeStatus snapshot() const;

  // Keep-awake on, until stopped or for `duration_secs`. A new start replaces the expiry (and its
  // timer); the inhibit already held stays the one held. When the inhibit cannot be taken,
  // nothing changes and the error is answered.
  Result<CoffeeStatus> start_awake(std::optional<std::uint32_t> duration_secs);
  // Keep-awake off: the expiry timer ends and the inhibit is given back. Stopping what is off
  // succeeds and changes nothing.
  CoffeeStatus stop_awake();

  // The jiggle on at `interval_secs` (default 60, brought into 15..600), replacing a running one;
  // the first jiggle comes at once.
  CoffeeStatus start_jiggle(std::optional<std::uint32_t> interval_secs);
  // The jiggle off; the interval is kept for the next start.
  CoffeeStatus stop_jiggle();

  // Keep-awake and jiggle both off (the process is ending).
  void shutdown();

private:
  void expire(std::uint64_t generation);
  // stop_awake with op_mu_ already held.
  CoffeeStatus stop_awake_held();
  void jiggle_once();

  std::shared_ptr<platform::KeepAwake> keep_awake_;
  std::shared_ptr<platform::PointerMover> pointer_;
  std::shared_ptr<Clock> clock_;

  // Serialises the starts and stops, so an inhibit request and its release never interleave.
  std::mutex op_mu_;
  // Guards the fields below; held only while they are read or written.
  mutable std::mutex mu_;
  CoffeeStatus status_;
  std::uint64_t awake_generation_ = 0;  // which start an expiry belongs to
  runtime::Timer awake_timer_;
  runtime::Timer jiggle_timer_;
  std::mutex jiggle_mu_;  // one jiggle at a time, even across a restart of the loop
};

// The state with the D-Bus inhibit and the XTest pointer of this machine.
std::shared_ptr<CoffeeState> make_coffee_state(std::shared_ptr<Clock> clock);

}  // namespace quillo
