/*
 * Keeps the running session in one shared slot and mirrors it to the settings store, so a restart
 * can pick it up again. An operation changes the slot under its mutex, takes a copy, lets go of
 * the mutex, and then writes to the database and sends events from that copy. The generation
 * stamped at install ties a later write to the session it was copied from. Ending or replacing a
 * session takes it out of the slot first, then records its focus time and empties its keys in one
 * transaction. Loading runs the other way and adds the time spent away.
 */
#include "timer/session.hpp"

#include "app/event_names.hpp"
#include "db/settings.hpp"
#include "db/tasks.hpp"
#include "log/log.hpp"
#include "model/calendar.hpp"

namespace quillo {

namespace {

constexpr std::string_view kLog = "quillo_lib::timer::session";

// One day. It bounds what a single restore can add: a session left running for a week comes back
// with 86,400 more seconds, not 604,800.
constexpr std::uint32_t kMaxCatchUpSeconds = 86'400;

}  // namespace

// ---- signal and slot ----

std::uint64_t TimerSignal::listen() const {
  std::lock_guard lock(mu_);
  return epoch_;
}

// The epoch moves under the mutex, so a waiter between its check and its sleep cannot miss the
// change.
void TimerSignal::notify() {
  {
    std::lock_guard lock(mu_);
    ++epoch_;
  }
  cv_.notify_all();
}

bool TimerSignal::wait(std::uint64_t token, std::stop_token stop) {
  std::unique_lock lock(mu_);
  // Comparing epochs sends spurious wake-ups back to sleep and lets an earlier notify() count:
  // token 4 against epoch 5 returns true without sleeping. If a stop and a notify both came, the
  // result is true.
  return cv_.wait(lock, stop, [&] { return epoch_ != token; });
}

ActiveSession TimerHandle::install_locked(ActiveSession session) {
  // Counts from 1, so the default generation 0 matches no installed session. Whatever number the
  // caller's session carried is overwritten.
  session.generation = ++installs_;
  slot = std::move(session);
  return *slot;
}

std::optional<ActiveSession> timer_snapshot(TimerHandle& h) {
  std::lock_guard lock(h.slot_mu);
  return h.slot;
}

// ---- events ----

Json TickPayload::to_json() const {
  Json j = Json::object();
  j["task_id"] = task_id;
  j["elapsed_seconds"] = elapsed_seconds;
  j["displayed_elapsed_seconds"] = displayed_elapsed_seconds;
  j["mode"] = std::string(timer_mode_wire(mode));
  j["phase"] = std::string(timer_phase_wire(phase));
  j["paused"] = paused;
  j["phase_target_secs"] = phase_target_secs;
  j["generation"] = generation;
  return j;
}

TickPayload tick_payload(const ActiveSession& s) {
  // Filled by position, so the order must follow the fields of TickPayload; swapping the two
  // elapsed counts would still compile. With 600 seconds recorded earlier and 120 counted now,
  // they are 120 and 720.
  return TickPayload{s.task_id, s.engine.elapsed_seconds, s.displayed_elapsed_seconds(), s.mode, s.engine.phase,
                     s.paused,  s.engine.phase_target(),  s.generation};
}

Json StoppedPayload::to_json() const {
  Json j = Json::object();
  j["task_id"] = task_id;
  j["generation"] = generation;
  return j;
}

Json PhaseChangePayload::to_json() const {
  Json j = Json::object();
  j["task_id"] = task_id;
  j["new_phase"] = std::string(timer_phase_wire(new_phase));
  return j;
}

Status emit_timer_tick(const App& app, const TickPayload& payload) {
  return emit_json_event(app, event::kTimerTick, payload.to_json());
}

Status emit_timer_phase_change(const App& app, const PhaseChangePayload& payload) {
  return emit_json_event(app, event::kTimerPhaseChange, payload.to_json());
}

Status emit_timer_stopped(const App& app, const StoppedPayload& payload) {
  return emit_json_event(app, event::kTimerStopped, payload.to_json());
}

CurrentSession current_session_of(const ActiveSession& s) {
  return CurrentSession{s.task_id,
                        s.session_id,
                        std::string(timer_mode_wire(s.mode)),
                        std::string(timer_phase_wire(s.engine.phase)),
                        s.engine.elapsed_seconds,
                        s.displayed_elapsed_seconds(),
                        s.paused,
                        s.engine.phase_target()};
}

// ---- settings ----

PomodoroConfig read_pomodoro_config(const Db& db) {
  // Returned by value: a session started with these lengths holds its own copy, and later changes
  // to the settings do not reach it.
  PomodoroConfig cfg;
  cfg.focus_secs = read_u32_setting(db, setting_key::pomo_focus_secs, kDefaultFocusSecs);
  cfg.short_break_secs = read_u32_setting(db, setting_key::pomo_short_break_secs, kDefaultShortBreakSecs);
  cfg.long_break_secs = read_u32_setting(db, setting_key::pomo_long_break_secs, kDefaultLongBreakSecs);
  cfg.long_break_every = read_u32_setting(db, setting_key::pomo_long_break_every, kDefaultLongBreakEvery);
  return cfg;
}

// ---- saved copy ----

namespace {

// The keys that describe the running session; the four `cfg` keys outlive it.
std::string boot_text(const std::optional<BootReading>& boot) {
  // Id, one space, then the count since boot, as in "abc 5000000000". No reading gives empty text,
  // which parse_boot_text turns back into none.
  return boot ? boot->boot_id + " " + std::to_string(boot->since_boot.count()) : std::string();
}

std::optional<BootReading> parse_boot_text(const std::string& text) {
  // Splits at the last space, so an id that contains spaces survives; a space at position 0 would
  // mean an empty id.
  auto space = text.rfind(' ');
  if (space == std::string::npos || space == 0) return std::nullopt;
  const std::string digits = text.substr(space + 1);
  // Eighteen digits fit a signed 64-bit number, so stoll cannot overflow below. The digit check
  // also refuses a sign.
  if (digits.empty() || digits.size() > 18 || digits.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  return BootReading{text.substr(0, space), std::chrono::nanoseconds(std::stoll(digits))};
}

// Both clocks are saved beside the elapsed count because a restore works out the time away from
// them. A key added here must also be read in load_saved_session, and emptied in emptied_keys
// unless it may outlive the session.
std::vector<std::pair<std::string, std::string>> session_keys(const ActiveSession& s, Instant now,
                                                              const std::optional<BootReading>& boot) {
  const auto& e = s.engine;
  return {
      {"timer.active.task_id", s.task_id},
      {"timer.active.session_id", s.session_id},
      {"timer.active.mode", std::string(timer_mode_wire(s.mode))},
      {"timer.active.phase", std::string(timer_phase_wire(e.phase))},
      {"timer.active.elapsed_seconds", std::to_string(e.elapsed_seconds)},
      {"timer.active.paused", s.paused ? "true" : "false"},
      {"timer.active.cfg.focus_secs", std::to_string(e.cfg.focus_secs)},
      {"timer.active.cfg.short_break_secs", std::to_string(e.cfg.short_break_secs)},
      {"timer.active.cfg.long_break_secs", std::to_string(e.cfg.long_break_secs)},
      {"timer.active.cfg.long_break_every", std::to_string(e.cfg.long_break_every)},
      {"timer.active.focus_blocks_done", std::to_string(e.focus_blocks_done)},
      {"timer.active.initial_actual_seconds", std::to_string(s.initial_actual_seconds)},
      {"timer.active.last_tick_at", format_rfc3339(now)},
      {"timer.active.last_tick_boot", boot_text(boot)},
      {"timer.active.focus_seconds_done", std::to_string(e.focus_seconds_done)},
  };
}

// The empty task id is what load_saved_session takes to mean that no session was saved.
std::vector<std::pair<std::string, std::string>> emptied_keys() {
  std::vector<std::pair<std::string, std::string>> out;
  for (const char* k : {"timer.active.task_id", "timer.active.session_id", "timer.active.mode", "timer.active.phase",
                        "timer.active.elapsed_seconds", "timer.active.paused", "timer.active.focus_blocks_done",
                        "timer.active.initial_actual_seconds", "timer.active.last_tick_at",
                        "timer.active.last_tick_boot", "timer.active.focus_seconds_done"})
    out.emplace_back(k, "");
  return out;
}

// Seconds from `then` to `now`, fraction dropped, clamped to [0, one day].
template <class Duration>
std::uint32_t catch_up_seconds(Duration away) {
  // 59.9 seconds gives 59, a clock set back by 5 gives 0, and 90,000 gives 86,400. The limits are
  // checked on the wide type, before the narrowing cast could wrap.
  auto secs = std::chrono::duration_cast<std::chrono::seconds>(away).count();
  if (secs <= 0) return 0;
  return secs > kMaxCatchUpSeconds ? kMaxCatchUpSeconds : static_cast<std::uint32_t>(secs);
}

}  // namespace

std::optional<BootReading> read_boot_clock(const App& app) {
  // A registered clock has the last word: if it reads nothing, the result is none and the kernel's
  // clock is not asked.
  if (auto fake = app.state<BootClock>()) return fake->read();
  return read_boot_clock();
}

Status persist_active_session(const Db& db, const ActiveSession& s, Instant now, const std::optional<BootReading>& boot) {
  // Takes no timer lock itself; persist_if_current_locked calls it with the writer lock held.
  auto tx = QTRY(db_begin_transaction(db));
  QTRY(write_timer_keys(tx, session_keys(s, now, boot)));
  return tx.commit();
}

Result<std::optional<ActiveSession>> load_saved_session(const Db& db, Instant now, const std::optional<BootReading>& boot) {
  auto keys = QTRY(read_timer_keys(db));
  auto get = [&](const char* key) -> std::optional<std::string> {
    auto it = keys.find(key);
    if (it == keys.end()) return std::nullopt;
    return it->second;
  };
  // Missing and unparsable text both give the fallback, so one damaged number does not cost the
  // whole session.
  auto number = [&](const char* key, std::uint32_t fallback) {
    auto v = get(key);
    return v ? parse_setting_u32(*v).value_or(fallback) : fallback;
  };

  auto task_id = get("timer.active.task_id");
  if (!task_id || task_id->empty()) return std::optional<ActiveSession>{};

  ActiveSession s;
  s.task_id = *task_id;
  s.session_id = get("timer.active.session_id").value_or("");
  s.mode = parse_timer_mode(get("timer.active.mode").value_or(""));
  // An unknown phase name counts as focus instead of failing the load.
  s.engine.phase = parse_timer_phase(get("timer.active.phase").value_or("")).value_or(TimerPhase::Focus);
  s.engine.elapsed_seconds = number("timer.active.elapsed_seconds", 0);
  // Anything but exactly "true" restores as running, and so goes through the catch-up below.
  s.paused = get("timer.active.paused") == std::optional<std::string>("true");
  s.engine.focus_blocks_done = number("timer.active.focus_blocks_done", 0);
  s.initial_actual_seconds = number("timer.active.initial_actual_seconds", 0);
  // The lengths come from the session's own saved copy, not from the current `pomo.*` settings, so
  // a restart does not change the length of the phase under way.
  s.engine.cfg.focus_secs = number("timer.active.cfg.focus_secs", 1500);
  s.engine.cfg.short_break_secs = number("timer.active.cfg.short_break_secs", 300);
  s.engine.cfg.long_break_secs = number("timer.active.cfg.long_break_secs", 900);
  s.engine.cfg.long_break_every = number("timer.active.cfg.long_break_every", 4);
  s.engine.focus_seconds_done = number("timer.active.focus_seconds_done", 0);
  // The free tick belongs to a fresh start; a restored session that is running counts from its
  // first tick.
  s.skip_next_tick = false;

  // Time away goes to the saved phase: 100 seconds saved and 50 away gives 150. No phase is
  // advanced here, so the count can pass the phase's length.
  if (!s.paused) {
    // Saved in this boot: the boot clock tells the time away, whatever the wall clock did meanwhile.
    auto saved_boot = parse_boot_text(get("timer.active.last_tick_boot").value_or(""));
    // Counts since boot compare only within one boot, hence the matching ids. A reading earlier
    // than the saved one is refused too, and the wall clock decides instead.
    if (saved_boot && boot && saved_boot->boot_id == boot->boot_id && boot->since_boot >= saved_boot->since_boot) {
      s.engine.elapsed_seconds = sat_add_u32(s.engine.elapsed_seconds, catch_up_seconds(boot->since_boot - saved_boot->since_boot));
    } else if (auto last = get("timer.active.last_tick_at")) {
      // A saved time that does not parse adds nothing; the session returns with its saved count.
      if (auto then = parse_rfc3339(*last))
        s.engine.elapsed_seconds = sat_add_u32(s.engine.elapsed_seconds, catch_up_seconds(now - *then));
    }
  }
  return std::optional<ActiveSession>{std::move(s)};
}

namespace {

// The writer lock must be held.
Status persist_if_current_locked(App& app, TimerHandle& h, std::uint64_t generation) {
  if (!app.db) return {};
  // Copied under the slot lock and written after its release, so no database work holds up the
  // slot. The caller's writer lock spans both steps: without it, a stop could empty the keys in
  // between, and this write would bring the ended session back at the next start-up.
  std::optional<ActiveSession> copy;
  {
    std::lock_guard lock(h.slot_mu);
    if (h.slot && h.slot->generation == generation) copy = h.slot;
  }
  if (!copy) return {};  // ended or replaced meanwhile: its keys are no longer ours to write
  // The clocks are read at the write, next to the count just copied, so a later restore adds only
  // the time since then.
  return persist_active_session(app.db, *copy, app.now(), read_boot_clock(app));
}

}  // namespace

Status persist_if_current(App& app, TimerHandle& h, std::uint64_t generation) {
  // The mutex is not recursive: code that already holds the writer lock must call the `_locked`
  // form, as timer_start_session does.
  std::lock_guard writer(h.writer_mu);
  return persist_if_current_locked(app, h, generation);
}

void timer_restore_from_settings(App& app) {
  if (!app.db) return;
  auto saved = load_saved_session(app.db, app.now(), read_boot_clock(app));
  if (!saved || !saved.value()) return;
  // The handle must be registered before this runs, as start_timer does; otherwise the saved
  // session stays in the store.
  auto h = app.state<TimerHandle>();
  if (!h) return;
  {
    std::lock_guard writer(h->writer_mu);
    std::lock_guard lock(h->slot_mu);
    h->install_locked(std::move(*saved.value()));
  }
  // Sent after the slot is filled, so a loop that found it empty and went to sleep looks again.
  h->signal.notify();
}

// ---- operations ----

namespace {

// Records `s`'s focus time and empties the saved keys, all or nothing, so a restart can neither
// bring back a recorded session nor lose an unrecorded one. The writer lock must be held.
Status record_and_clear(const Db& db, const ActiveSession& s, Instant now) {
  auto tx = QTRY(db_begin_transaction(db));
  // One figure goes to both the session row and the task's total, so they agree. Two closed blocks
  // of 1500 plus 200 seconds of a third record 3200; breaks add nothing.
  const std::uint32_t secs = s.recorded_seconds();
  QTRY(end_session_row(tx, s.session_id, secs, now));
  QTRY(add_task_actual_seconds(tx, s.task_id, secs));
  QTRY(write_timer_keys(tx, emptied_keys()));
  return tx.commit();
}

Status clear_saved_keys(const Db& db) {
  auto tx = QTRY(db_begin_transaction(db));
  QTRY(write_timer_keys(tx, emptied_keys()));
  return tx.commit();
}

// The running session, if any, taken out of the slot: the timer holds none from here on.
std::optional<ActiveSession> take_active_session(TimerHandle& h) {
  std::lock_guard lock(h.slot_mu);
  // Emptied in the same hold of the lock, so of two callers one gets the session and the other
  // none.
  return std::exchange(h.slot, std::nullopt);
}

// Narrows by clamping: -5 gives 0, and 5,000,000,000 gives 4,294,967,295.
std::uint32_t clamp_u32(std::int64_t v) {
  if (v < 0) return 0;
  if (v > std::numeric_limits<std::uint32_t>::max()) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(v);
}

}  // namespace

Result<SessionRow> timer_start_session(App& app, TimerHandle& h, const std::string& task_id,
                                       const PomodoroConfig& cfg, TimerMode mode) {
  const Db& db = app.db;
  // Starts and ends never interleave, so each running session's row is closed exactly once.
  std::lock_guard writer(h.writer_mu);

  // Out of the slot before it is recorded, so the tick loop can no longer add to the figure. If
  // the recording fails, the start ends here, before a new row is opened.
  std::optional<ActiveSession> previous = take_active_session(h);
  if (previous) QTRY(record_and_clear(db, *previous, app.now()));

  // Looked up before a row is opened, so an unknown task leaves no session row behind.
  const auto task = QTRY(get_task(db, task_id));
  SessionRow row;
  {
    // The block ends this transaction before the persistence further down begins its own.
    auto tx = QTRY(db_begin_transaction(db));
    row = QTRY(open_focus_session(tx, task_id, app.now()));
    QTRY(tx.commit());
  }

  ActiveSession s;
  s.task_id = task_id;
  s.session_id = row.id;
  s.engine.cfg = cfg;
  s.mode = mode;
  s.paused = false;
  // A woken loop ticks at once, before a second has passed; that first tick should show the
  // starting count, not add to it.
  s.skip_next_tick = true;
  // The task was read after the previous session was recorded, so restarting the same task
  // includes it: 600 stored plus 300 just added shows 900 at the start.
  s.initial_actual_seconds = clamp_u32(task.actual_seconds);

  ActiveSession copy;
  {
    std::lock_guard lock(h.slot_mu);
    copy = h.install_locked(std::move(s));
  }
  // The save that follows uses the `_locked` form because the writer lock is still held. Its
  // failure does not undo the start: the tick loop writes the keys again on every fifth tick.
  h.signal.notify();
  (void)persist_if_current_locked(app, h, copy.generation);

  (void)emit_app_event(app, event::kTaskUpdated);
  (void)emit_timer_tick(app, tick_payload(copy));
  return row;
}

void timer_start_quick_break(App& app, TimerHandle& h, std::uint32_t secs) {
  log::info(kLog, "timer.start_quick_break: requested", {{"secs", secs}});
  std::optional<ActiveSession> copy;
  {
    std::lock_guard lock(h.slot_mu);
    if (h.slot) {
      h.slot->engine.enter_quick_break(secs, h.slot->mode);
      // A paused session starts its break running.
      h.slot->paused = false;
      copy = h.slot;
    }
  }
  // Saved only after the slot lock is released, since persist_if_current takes the writer lock
  // first and the slot second. Without a session, the event below carries an empty task id.
  if (copy) (void)persist_if_current(app, h, copy->generation);
  (void)emit_timer_phase_change(app, PhaseChangePayload{copy ? copy->task_id : std::string(), TimerPhase::ShortBreak});
  h.signal.notify();
}

void timer_pause(App& app, TimerHandle& h) {
  log::info(kLog, "timer.pause: requested");
  std::optional<ActiveSession> copy;
  {
    std::lock_guard lock(h.slot_mu);
    if (h.slot) {
      // The loop goes on ticking while paused but counts nothing, so no signal is needed. Once
      // saved, the flag also keeps a restore from adding the time away.
      h.slot->paused = true;
      copy = h.slot;
    }
  }
  if (!app.db || !copy) {
    log::warn(kLog, "timer.pause: no active session");
    return;
  }
  (void)persist_if_current(app, h, copy->generation);
  log::info(kLog, "timer.pause: ok", {{"elapsed", copy->engine.elapsed_seconds}});
}

void timer_resume(App& app, TimerHandle& h) {
  std::optional<ActiveSession> copy;
  {
    std::lock_guard lock(h.slot_mu);
    if (h.slot) {
      h.slot->paused = false;
      copy = h.slot;
    }
  }
  h.signal.notify();
  // Saves the cleared flag with fresh clock readings, so a quit right after this adds only the
  // time since the resume, not the pause.
  if (copy) (void)persist_if_current(app, h, copy->generation);
}

void timer_finish_phase(App& app, TimerHandle& h) {
  log::info(kLog, "timer.finish_phase: requested");
  std::optional<ActiveSession> copy;
  TimerPhase prev = TimerPhase::Focus;
  {
    std::lock_guard lock(h.slot_mu);
    if (h.slot) {
      prev = h.slot->engine.phase;
      // Closing a focus phase early keeps what it earned: 600 of 1500 seconds go into
      // `focus_seconds_done`.
      if (prev != TimerPhase::Idle) h.slot->engine.advance_phase(h.slot->mode);
      copy = h.slot;
    }
  }
  if (!copy) {
    log::warn(kLog, "timer.finish_phase: no active session, ignoring");
    return;
  }
  const TimerPhase next = copy->engine.phase;
  log::info(kLog, "timer.finish_phase: state transitioned",
            {{"prev", timer_phase_debug(prev)}, {"new", timer_phase_debug(next)}, {"task_id", copy->task_id}});
  if (app.db) {
    auto saved = persist_if_current(app, h, copy->generation);
    // A failed save is logged and no more: the phase has already changed in memory, so the events
    // still go out.
    if (!saved) log::error(kLog, "timer.finish_phase: persist failed", {{"error", saved.error().to_string()}});
  }
  (void)emit_timer_phase_change(app, PhaseChangePayload{copy->task_id, next});
  // Sent at once so that listeners get the new phase's length and count without waiting for the
  // loop's next tick.
  auto tick = tick_payload(*copy);
  (void)emit_timer_tick(app, tick);
  log::info(kLog, "timer.finish_phase: emitted phase_change + tick",
            {{"np", timer_phase_debug(next)}, {"phase_target_secs", tick.phase_target_secs}});
  h.signal.notify();
}

Status timer_end_session(App& app, TimerHandle& h, EndAction action) {
  const Db& db = app.db;
  // Held to the end, so a new start waits until the task's status is written too.
  std::lock_guard writer(h.writer_mu);
  std::optional<ActiveSession> taken = take_active_session(h);
  // With no session there is no task to mark, so `action` has no effect.
  if (!taken) {
    (void)clear_saved_keys(db);
    return {};
  }
  // On failure nothing was recorded and the keys still describe the session, so the next
  // start-up restores it and records it then, once.
  auto recorded = record_and_clear(db, *taken, app.now());
  // It no longer runs, whatever the recording gave; told after the recording, so a page that
  // reads the day's figures on hearing it finds this session in them.
  (void)emit_timer_stopped(app, StoppedPayload{taken->task_id, taken->generation});
  // Returns before the status is touched, so a task is not marked done or skipped while its time
  // is unrecorded.
  if (!recorded.ok()) return std::move(recorded).error();

  // The time is already committed here; an error from a status change leaves it recorded.
  switch (action) {
    case EndAction::Stop:
      return {};
    case EndAction::FinishTask:
      QTRY(mark_task_done(db, app.now(), taken->task_id));
      break;
    case EndAction::SkipTask: {
      TaskPatch patch;
      patch.status = "skipped";
      QTRY(update_task_row(db, taken->task_id, patch));
      break;
    }
  }
  (void)emit_app_event(app, event::kTaskUpdated);
  return {};
}

}  // namespace quillo
