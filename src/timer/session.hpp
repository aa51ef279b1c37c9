#pragma once
// The running Jolt: its slot, the operations that change it from outside the tick loop, the
// events it sends, and its saved copy in the settings store (`timer.active.*`).
//
// Locks: the slot's mutex guards only in-memory work (take, replace, change, copy). The writer
// mutex serialises everything that records a session or writes its saved keys (starts, ends and
// every persistence), so the keys are written by one writer at a time, in one transaction, and
// only while the same session is still in the slot. Order: writer, then slot; never the reverse.
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>

#include "app/app.hpp"
#include "db/sessions.hpp"
#include "model/error.hpp"
#include "model/ids.hpp"
#include "model/json.hpp"
#include "model/record_description.hpp"
#include "platform/boot_clock.hpp"
#include "timer/engine.hpp"

namespace quillo {

struct ActiveSession {
  std::string task_id;
  std::string session_id;  // its row in `sessions`; empty when a restored session had none saved
  TimerEngine engine;
  TimerMode mode = TimerMode::CountUp;
  bool paused = false;
  bool skip_next_tick = false;  // the loop's next counting tick counts nothing (set at start)
  std::uint32_t initial_actual_seconds = 0;  // the task's recorded time when the session began
  // Which install of the slot this is (per process). Never saved.
  std::uint64_t generation = 0;

  std::uint32_t displayed_elapsed_seconds() const {
    return sat_add_u32(engine.elapsed_seconds, initial_actual_seconds);
  }
  // What ending the session now records: the focus seconds of all its focus phases.
  std::uint32_t recorded_seconds() const { return engine.focus_seconds(mode); }
};

// A broadcast wake-up that stores nothing: take a token with `listen()` before looking at the
// slot, then `wait(token)` returns as soon as `notify()` ran after the token was taken.
class TimerSignal {
public:
  std::uint64_t listen() const;
  void notify();
  // False when `stop` was requested instead.
  bool wait(std::uint64_t token, std::stop_token stop);

private:
  mutable std::mutex mu_;
  std::condition_variable_any cv_;
  std::uint64_t epoch_ = 0;
};

// The timer's shared state, registered once at set-up and shared with the tick loop.
class TimerHandle {
public:
  TimerHandle() = default;
  TimerHandle(const TimerHandle&) = delete;
  TimerHandle& operator=(const TimerHandle&) = delete;

  std::mutex slot_mu;
  std::optional<ActiveSession> slot;
  TimerSignal signal;
  std::mutex writer_mu;

  // Puts `session` in the slot (dropping whatever was there) under a fresh generation; the slot
  // lock must be held. Returns the installed copy.
  ActiveSession install_locked(ActiveSession session);

private:
  std::uint64_t installs_ = 0;
};

// A copy of the running session, or none.
std::optional<ActiveSession> timer_snapshot(TimerHandle& h);

// ---- events ----

// Every tick names the install of the slot it was taken from; a page drops ticks of a session
// that has since ended ("timer:stopped") or been replaced (a newer generation seen).
struct TickPayload {
  std::string task_id;
  std::uint32_t elapsed_seconds = 0;
  std::uint32_t displayed_elapsed_seconds = 0;
  TimerMode mode = TimerMode::CountUp;
  TimerPhase phase = TimerPhase::Focus;
  bool paused = false;
  std::uint32_t phase_target_secs = 0;
  std::uint64_t generation = 0;
  Json to_json() const;
};
TickPayload tick_payload(const ActiveSession& s);

// Sent once a session has left the slot by an end (stop, finish, skip); ticks of that
// generation or older that arrive later are stale.
struct StoppedPayload {
  std::string task_id;
  std::uint64_t generation = 0;
  Json to_json() const;
};

struct PhaseChangePayload {
  std::string task_id;
  TimerPhase new_phase = TimerPhase::Focus;
  Json to_json() const;
};

Status emit_timer_tick(const App& app, const TickPayload& payload);
Status emit_timer_phase_change(const App& app, const PhaseChangePayload& payload);
Status emit_timer_stopped(const App& app, const StoppedPayload& payload);

// What `get_current_session` answers of a running session.
struct CurrentSession {
  std::string task_id;
  std::string session_id;
  std::string mode;   // timer_mode_wire
  std::string phase;  // timer_phase_wire
  std::uint32_t elapsed_seconds = 0;
  std::uint32_t displayed_elapsed_seconds = 0;
  bool paused = false;
  std::uint32_t phase_target_secs = 0;
};
QUILLO_DESCRIBE(CurrentSession, QUILLO_MEMBER(CurrentSession, task_id), QUILLO_MEMBER(CurrentSession, session_id),
                QUILLO_MEMBER(CurrentSession, mode), QUILLO_MEMBER(CurrentSession, phase),
                QUILLO_MEMBER(CurrentSession, elapsed_seconds), QUILLO_MEMBER(CurrentSession, displayed_elapsed_seconds),
                QUILLO_MEMBER(CurrentSession, paused), QUILLO_MEMBER(CurrentSession, phase_target_secs));
CurrentSession current_session_of(const ActiveSession& s);

// ---- settings ----

// The `pomo.*` lengths with their defaults (a missing or unreadable value gives its default).
PomodoroConfig read_pomodoro_config(const Db& db);

// ---- saved copy ----

// The machine's boot clock as the timer reads it: the app's registered one (tests), else the
// kernel's. A Jolt's time away across a quit is measured on it when the machine did not restart
// meanwhile, so a change of the wall clock never becomes focus time.
class BootClock {
public:
  virtual ~BootClock() = default;
  virtual std::optional<BootReading> read() const = 0;
};
std::optional<BootReading> read_boot_clock(const App& app);

// Writes every `timer.active.*` key of `s` in one transaction, `last_tick_at` = `now` and
// `last_tick_boot` = `boot`. Callers outside this module should not need it: the operations
// below persist through the writer.
Status persist_active_session(const Db& db, const ActiveSession& s, Instant now,
                              const std::optional<BootReading>& boot = std::nullopt);
// Rebuilds the saved session as of `now` (offline time added unless paused, at most a day; on
// the boot clock when it was saved in this boot, else on the wall clock), or none when no Jolt
// was saved. A read failure is returned; nothing is written.
Result<std::optional<ActiveSession>> load_saved_session(const Db& db, Instant now,
                                                        const std::optional<BootReading>& boot = std::nullopt);
// Persists the session in the slot if it is still the install `generation`. Skipped without
// a database. Takes the writer lock.
Status persist_if_current(App& app, TimerHandle& h, std::uint64_t generation);

// Puts the session saved by an earlier run back into the slot and wakes the tick loop. Runs to
// its end before returning, so the shell calls it during set-up, before any command is served.
// Quiet on every failure (the keys stay, so the next start-up tries again).
void timer_restore_from_settings(App& app);

// ---- operations ----

// Ends any running session (recording its focus time), then starts a focus session on the task
// and wakes the tick loop. Errors: NotFound for an unknown task (the previous session stays
// ended), Db.
Result<SessionRow> timer_start_session(App& app, TimerHandle& h, const std::string& task_id,
                                       const PomodoroConfig& cfg, TimerMode mode);
// Turns the running session into a short break of `secs`; sends "timer:phase_change" either way.
void timer_start_quick_break(App& app, TimerHandle& h, std::uint32_t secs);
void timer_pause(App& app, TimerHandle& h);
void timer_resume(App& app, TimerHandle& h);
// Ends the current phase now and enters the next (idle stays idle); persists, then sends
// "timer:phase_change" and "timer:tick". Nothing without a running session.
void timer_finish_phase(App& app, TimerHandle& h);

enum class EndAction { Stop, FinishTask, SkipTask };
// Takes the running session out of the slot and sends "timer:stopped", records its focus time
// and empties the saved keys in one transaction, then applies the task's new status (finish: done;
// skip: skipped) and sends "task:updated". Without a running session it only empties the keys.
Status timer_end_session(App& app, TimerHandle& h, EndAction action);

}  // namespace quillo
