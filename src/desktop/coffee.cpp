/*
 * Keeps the machine awake and moves the pointer at intervals, each with its own timer, and reports
 * both in one status. Starts, stops and shutdown run one at a time under op_mu_; mu_ guards the
 * status, the generation and the timers, and is held only briefly, so snapshot does not wait for
 * platform calls. Where both are held, op_mu_ is taken first. Each awake start or stop raises
 * awake_generation_, by which an old expiry sees that it is stale.
 */
#include "desktop/coffee.hpp"

#include <algorithm>
#include <thread>

#include "log/log.hpp"
#include "model/json_forms.hpp"

namespace quillo {

namespace {

constexpr const char* kCoffeeTarget = "quillo_lib::coffee";
constexpr auto kJiggleStepPause = std::chrono::milliseconds(15);

// The stored instants end in "+00:00"; this reply ends in "Z".
std::string utc_z(Instant t) {
  std::string text = format_rfc3339(t);
  // Six is the length of "+00:00": "12:30:00+00:00" becomes "12:30:00Z". Text with another ending
  // is left as it is.
  if (text.ends_with("+00:00")) text.replace(text.size() - 6, 6, "Z");
  return text;
}

}  // namespace

CoffeeStatusReply CoffeeStatus::reply() const {
  return CoffeeStatusReply{awake_active, awake_expires_at ? std::optional(utc_z(*awake_expires_at)) : std::nullopt,
                           jiggle_active, jiggle_interval_secs};
}

Json CoffeeStatus::to_json() const { return answer_json(reply()); }

CoffeeState::CoffeeState(std::shared_ptr<platform::KeepAwake> keep_awake,
                         std::shared_ptr<platform::PointerMover> pointer, std::shared_ptr<Clock> clock)
    : keep_awake_(std::move(keep_awake)), pointer_(std::move(pointer)), clock_(std::move(clock)) {}

// A timer callback may hold the last shared_ptr, so this can run on its thread; expire and
// jiggle_once have released their locks by then.
CoffeeState::~CoffeeState() { shutdown(); }

CoffeeStatus CoffeeState::snapshot() const {
  std::lock_guard lock(mu_);
  return status_;
}

Result<CoffeeStatus> CoffeeState::start_awake(std::optional<std::uint32_t> duration_secs) {
  std::lock_guard op(op_mu_);
  // The inhibit first: when it fails, the earlier keep-awake (and its expiry) stays as it was.
  if (auto st = keep_awake_->acquire(); !st.ok()) return std::move(st).error();

  std::optional<Instant> expires;
  // Without a duration there is neither expiry nor timer, and the machine stays awake until a stop
  // or shutdown.
  if (duration_secs) expires = clock_->now() + std::chrono::seconds(*duration_secs);
  std::uint64_t generation = 0;
  runtime::Timer old;
  {
    std::lock_guard lock(mu_);
    status_.awake_active = true;
    status_.awake_expires_at = expires;
    generation = ++awake_generation_;
    // Moved out under the lock and cancelled after it, so mu_ is not held during the cancel.
    old = std::move(awake_timer_);
    awake_timer_ = {};
  }
  old.cancel();
  log::info(kCoffeeTarget, "coffee.awake: started",
            {{"duration_secs", duration_secs ? std::to_string(*duration_secs) : "none"},
             {"expires_at", expires ? utc_z(*expires) : "none"}});

  if (duration_secs) {
    std::weak_ptr<CoffeeState> weak = weak_from_this();
    // The weak pointer keeps a waiting timer from prolonging the object's life. With a duration of
    // 0 the callback may run before this function ends; expire then waits for op_mu_, so the start
    // completes first.
    auto timer = runtime::after(std::chrono::seconds(*duration_secs), [weak, generation] {
      if (auto self = weak.lock()) self->expire(generation);
    });
    std::lock_guard lock(mu_);
    // A stop or a newer start may have come in meanwhile: this timer is then not theirs.
    if (awake_generation_ == generation) awake_timer_ = std::move(timer);
    else timer.cancel();
  }
  return snapshot();
}

void CoffeeState::expire(std::uint64_t generation) {
  {
    std::lock_guard lock(mu_);
    // A run already on its way when a newer start replaced it must not end the newer one.
    if (generation != awake_generation_ || !status_.awake_active) {
      log::debug(kCoffeeTarget, "coffee.awake: timer cancelled");
      return;
    }
  }
  log::info(kCoffeeTarget, "coffee.awake: timer expired");
  // mu_ was released before this lock, since waiting for op_mu_ with mu_ held could deadlock with
  // a start. That gap is why the generation is checked again: if this timer has 3 and a start
  // raises it to 4 meanwhile, the new run goes on.
  std::lock_guard op(op_mu_);
  {
    std::lock_guard lock(mu_);
    if (generation != awake_generation_) return;  // a start or stop got the lock first
  }
  (void)stop_awake_held();
}

CoffeeStatus CoffeeState::stop_awake() {
  std::lock_guard op(op_mu_);
  return stop_awake_held();
}

// The caller must already hold op_mu_, as stop_awake and expire do.
CoffeeStatus CoffeeState::stop_awake_held() {
  bool was_active = false;
  runtime::Timer old;
  {
    std::lock_guard lock(mu_);
    was_active = status_.awake_active;
    status_.awake_active = false;
    status_.awake_expires_at.reset();
    ++awake_generation_;
    old = std::move(awake_timer_);
    awake_timer_ = {};
  }
  old.cancel();
  // The flag is set only after a successful acquire, so a stop without a start, or a second stop,
  // releases nothing.
  if (was_active) keep_awake_->release();
  log::info(kCoffeeTarget, "coffee.awake: stopped");
  return snapshot();
}

CoffeeStatus CoffeeState::start_jiggle(std::optional<std::uint32_t> interval_secs) {
  std::lock_guard op(op_mu_);
  // An interval of 0 becomes kJiggleMinSecs. The status reports the interval in use, not the one
  // asked for.
  std::uint32_t interval = interval_secs ? std::clamp(*interval_secs, kJiggleMinSecs, kJiggleMaxSecs) : kJiggleDefaultSecs;
  runtime::Timer old;
  {
    std::lock_guard lock(mu_);
    // Set before the timer exists: its first tick is due at once, and jiggle_once does nothing
    // while this is false.
    status_.jiggle_active = true;
    status_.jiggle_interval_secs = interval;
    old = std::move(jiggle_timer_);
    jiggle_timer_ = {};
  }
  old.cancel();
  log::info(kCoffeeTarget, "coffee.jiggle: started", {{"interval_secs", interval}});
  std::weak_ptr<CoffeeState> weak = weak_from_this();
  auto timer = runtime::every(std::chrono::milliseconds(0), std::chrono::seconds(interval), [weak] {
    if (auto self = weak.lock()) self->jiggle_once();
  });
  std::lock_guard lock(mu_);
  jiggle_timer_ = std::move(timer);
  // Read directly because mu_ is already held here, and snapshot would lock it again.
  return status_;
}

CoffeeStatus CoffeeState::stop_jiggle() {
  std::lock_guard op(op_mu_);
  runtime::Timer old;
  {
    std::lock_guard lock(mu_);
    // A tick that is already past its check of this flag finishes its moves. The interval stays in
    // the status.
    status_.jiggle_active = false;
    old = std::move(jiggle_timer_);
    jiggle_timer_ = {};
  }
  old.cancel();
  log::info(kCoffeeTarget, "coffee.jiggle: stopped");
  return snapshot();
}

void CoffeeState::jiggle_once() {
  {
    std::lock_guard lock(mu_);
    if (!status_.jiggle_active) return;
  }
  // A restart while these moves run waits for them, so two circles never interleave.
  std::lock_guard one(jiggle_mu_);
  log::debug(kCoffeeTarget, "coffee.jiggle: tick");
  for (auto [dx, dy] : platform::jiggle_moves()) {
    // A failed move ends this round only; the timer stays, so the next tick tries again.
    if (!pointer_->move_by(dx, dy)) return;
    std::this_thread::sleep_for(kJiggleStepPause);
  }
}

void CoffeeState::shutdown() {
  std::lock_guard op(op_mu_);
  runtime::Timer awake, jiggle;
  bool was_active = false;
  {
    std::lock_guard lock(mu_);
    // A second call finds the flag false and releases nothing, so an explicit shutdown may be
    // followed by the destructor's.
    was_active = status_.awake_active;
    status_.awake_active = false;
    status_.awake_expires_at.reset();
    status_.jiggle_active = false;
    ++awake_generation_;
    awake = std::move(awake_timer_);
    jiggle = std::move(jiggle_timer_);
    awake_timer_ = {};
    jiggle_timer_ = {};
  }
  awake.cancel();
  jiggle.cancel();
  if (was_active) keep_awake_->release();
}

std::shared_ptr<CoffeeState> make_coffee_state(std::shared_ptr<Clock> clock) {
  // The object must be owned by a shared_ptr: otherwise weak_from_this gives an empty pointer and
  // the timer callbacks do nothing.
  return std::make_shared<CoffeeState>(platform::make_dbus_keep_awake(), platform::make_xtest_pointer(),
                                       std::move(clock));
}

}  // namespace quillo
