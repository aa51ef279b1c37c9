/*
 * Sends the timer commands through the harness's dispatcher and checks what each leaves in four
 * places: the sessions and tasks rows, the `timer.active.*` keys, the recorded events and the
 * in-memory session slot. A typical test adds a task, starts it, moves time, ends the session and
 * reads the results back. Two kinds of time move apart here: `ticks` drives the counted seconds,
 * while the harness clock supplies the timestamps. The first tick after a start counts nothing, so
 * n ticks give n-1 seconds. Events pile up from the start on, which is why tests clear them before
 * the command they examine.
 */
#include <gtest/gtest.h>

#include "ipc/args_reader.hpp"
#include "log/log.hpp"
#include "timer_test_support.hpp"

namespace quillo::testing {
namespace {

using namespace std::chrono_literals;

// Adds the two calls nearly every test needs to the shared fixture. `current` goes through the
// command and so checks the page's view, while `running` from the fixture reads the slot directly.
class TimerCommands : public TimerFixture {
protected:
  // A successful start answers JSON null. The check does not stop the test, so a failed start
  // shows up again in the checks that follow it.
  void start(const std::string& task, const std::string& mode = "count_up") {
    EXPECT_EQ(h.ok("start_blitz", {{"taskId", task}, {"mode", mode}}), Json());
  }
  Json current() { return h.ok("get_current_session"); }
};

TEST_F(TimerCommands, StartOpensARowMarksTheTaskAndAnnounces) {
  add_task("t1", 3600);
  start("t1");

  // All the expected column values sit in the WHERE clause, so a count of 1 means one row has
  // every one of them at once. An open session is a row with no `ended_at` and a duration of 0.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM sessions WHERE task_id='t1' AND type='focus' AND ended_at IS NULL "
                   "AND duration_seconds=0 AND started_at='2025-01-02T03:04:05+00:00'"),
            1);
  EXPECT_EQ(text("SELECT status FROM tasks WHERE id='t1'"), "in_progress");
  EXPECT_EQ(text("SELECT started_at FROM tasks WHERE id='t1'"), "2025-01-02T03:04:05+00:00");

  auto evs = h.events().events();
  // The order is fixed: the task change is announced before the first tick. ASSERT stops the test
  // here, because indexing a shorter list would be out of bounds.
  ASSERT_EQ(evs.size(), 2u);
  EXPECT_EQ(evs[0].name, "task:updated");
  EXPECT_EQ(evs[0].payload, "null");
  EXPECT_EQ(evs[1].name, "timer:tick");
  // The payload is compared as text, so the order of its members matters too. The displayed time
  // is the recorded 3600 s plus the 0 s of this session, and 1500 is the default focus length.
  EXPECT_EQ(evs[1].payload,
            R"({"task_id":"t1","elapsed_seconds":0,"displayed_elapsed_seconds":3600,"mode":"count_up",)"
            R"("phase":"focus","paused":false,"phase_target_secs":1500,"generation":1})");

  // A missing row turns into an empty string, so the length check reports it and no empty optional
  // is read.
  auto row_id = text("SELECT id FROM sessions WHERE task_id='t1'").value_or("");
  EXPECT_EQ(row_id.size(), 36u);
  EXPECT_EQ(current(), Json::parse(R"({"task_id":"t1","session_id":")" + row_id +
                                   R"(","mode":"count_up","phase":"focus","elapsed_seconds":0,)"
                                   R"("displayed_elapsed_seconds":3600,"paused":false,"phase_target_secs":1500})"));
  auto k = keys();
  EXPECT_EQ(k["timer.active.task_id"], "t1");
  EXPECT_EQ(k["timer.active.session_id"], row_id);
}

TEST_F(TimerCommands, StartWhileRunningRecordsThePreviousSession) {
  add_task("t1");
  add_task("t2");
  start("t1");
  ticks(43);  // the first tick after a start counts nothing
  // The clock moves 43 s while the ticks count only 42, so the two sources can be told apart: the
  // duration must be 42, and `ended_at` must be 03:04:05 plus 43 s, which is 03:04:48.
  h.clock().advance(43s);
  start("t2");

  EXPECT_EQ(scalar("SELECT duration_seconds FROM sessions WHERE task_id='t1'"), 42);
  EXPECT_EQ(text("SELECT ended_at FROM sessions WHERE task_id='t1'"), "2025-01-02T03:04:48+00:00");
  EXPECT_EQ(scalar("SELECT actual_seconds FROM tasks WHERE id='t1'"), 42);
  // The new session has replaced the old one in the slot and counts from zero, taking nothing over
  // from t1.
  EXPECT_EQ(running()->task_id, "t2");
  EXPECT_EQ(running()->engine.elapsed_seconds, 0u);
}

TEST_F(TimerCommands, RestartingTheSameTaskCarriesItsRecordedTime) {
  add_task("t1", 100);
  start("t1");
  // Eleven ticks count 10 s. The second start first records them, 100 + 10 = 110, and then reads
  // 110 as the base of the new session. The order matters: reading the task before recording would
  // start the new session from 100.
  ticks(11);
  h.clock().advance(60s);
  start("t1");
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM sessions WHERE task_id='t1'"), 2);
  EXPECT_EQ(scalar("SELECT actual_seconds FROM tasks WHERE id='t1'"), 110);
  EXPECT_EQ(running()->initial_actual_seconds, 110u);
  // The clock has moved on by 60 s, yet the task keeps the time of its first start.
  EXPECT_EQ(text("SELECT started_at FROM tasks WHERE id='t1'"), "2025-01-02T03:04:05+00:00");
}

TEST_F(TimerCommands, StartOnUnknownTaskEndsTheRunningOneAndAnswersNotFound) {
  add_task("t1");
  start("t1");
  ticks(6);
  // The running session is ended before the new task is looked up, so the failure does not bring
  // it back: its 5 s are recorded, no row is opened for the unknown id and the slot stays empty.
  auto err = h.err("start_blitz", {{"taskId", "nope"}, {"mode", "count_up"}});
  EXPECT_EQ(err, Json::parse(R"({"kind":"not_found","message":"not found"})"));
  EXPECT_EQ(scalar("SELECT duration_seconds FROM sessions WHERE task_id='t1' AND ended_at IS NOT NULL"), 5);
  EXPECT_EQ(scalar("SELECT actual_seconds FROM tasks WHERE id='t1'"), 5);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM sessions"), 1);
  EXPECT_FALSE(running());
  // The recorded session must not come back after a restart.
  EXPECT_EQ(keys()["timer.active.task_id"], "");
}

TEST_F(TimerCommands, StartOnDoneTaskPutsItBackInProgress) {
  add_task("t1");
  exec("UPDATE tasks SET status='done', completed_at='2025-01-01T10:00:00+00:00' WHERE id='t1'");
  start("t1");
  EXPECT_EQ(text("SELECT status FROM tasks WHERE id='t1'"), "in_progress");
  // Reopening a task changes its status but keeps the old completion time.
  EXPECT_EQ(text("SELECT completed_at FROM tasks WHERE id='t1'"), "2025-01-01T10:00:00+00:00");
}

TEST_F(TimerCommands, NegativeRecordedTimeStartsFromZero) {
  // A stored value below zero is raised to 0 before it becomes the session's unsigned base, where
  // -50 could not be held.
  add_task("t1", -50);
  start("t1");
  EXPECT_EQ(running()->initial_actual_seconds, 0u);
}

TEST_F(TimerCommands, ModeIsOneOfTheTwoExactWords) {
  add_task("t1");
  // The order of the words matters: count_up comes last, so it is the mode the refusals below must
  // leave running.
  for (const char* mode : {"pomodoro", "count_up"}) {
    start("t1", mode);
    EXPECT_EQ(current()["mode"], mode);
  }
  // Anything else is refused, and the running Jolt runs on.
  for (const char* mode : {"Pomodoro", " pomodoro", "pomodoro ", "", "countup"}) {
    // Matching is exact: a capital letter, a space at either end or a missing underscore is enough
    // for a refusal. The mode is checked before the running session is touched, unlike an unknown
    // task id, which ends it.
    EXPECT_EQ(h.err("start_blitz", {{"taskId", "t1"}, {"mode", mode}}),
              (Json{{"kind", "bad_input"}, {"message", "bad input: mode must be count_up or pomodoro"}}))
        << "'" << mode << "'";
    EXPECT_EQ(current()["mode"], "count_up");
  }
}

TEST_F(TimerCommands, StartArgumentsAreRequiredAndTyped) {
  add_task("t1");
  // Argument errors are plain strings from the dispatcher, whereas errors of the timer itself are
  // objects with a kind and a message. Only the missing key has its full wording checked; null, a
  // number and a missing task id need only give a string.
  EXPECT_EQ(h.err("start_blitz", {{"taskId", "t1"}}),
            "invalid args `mode` for command `start_blitz`: command start_blitz missing required key mode");
  EXPECT_TRUE(h.err("start_blitz", {{"taskId", "t1"}, {"mode", nullptr}}).is_string());
  EXPECT_TRUE(h.err("start_blitz", {{"taskId", "t1"}, {"mode", 3}}).is_string());
  EXPECT_TRUE(h.err("start_blitz", {{"mode", "count_up"}}).is_string());
  EXPECT_FALSE(running());
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM sessions"), 0);
}

TEST_F(TimerCommands, PomodoroLengthsComeFromSettingsWithDefaults) {
  add_task("t1");
  start("t1", "pomodoro");
  // With no settings stored, the config holds the defaults: focus 1500, short break 300, long
  // break 900, and a long break every 4 blocks.
  EXPECT_EQ(running()->engine.cfg, (PomodoroConfig{1500, 300, 900, 4}));

  // The values show how stored text is read: a plus sign and leading zeros are accepted, giving
  // 1200 and 7, a leading space is not, so the long break falls back to 900, and 0 is a valid
  // number that is kept and not replaced by the default 4.
  set_setting("pomo.focus_secs", "+1200");
  set_setting("pomo.short_break_secs", "007");
  set_setting("pomo.long_break_secs", " 600");
  set_setting("pomo.long_break_every", "0");
  start("t1", "count_up");  // a count-up Jolt carries the lengths too
  EXPECT_EQ(running()->engine.cfg, (PomodoroConfig{1200, 7, 900, 0}));
}

TEST_F(TimerCommands, StopRecordsTheCountedSecondsAndEmptiesTheKeys) {
  add_task("t1", 10);
  start("t1");
  ticks(96);
  // Drops the events of the start and of the 96 ticks, so that only those of the stop are counted
  // below.
  h.events().clear();
  EXPECT_EQ(h.ok("stop_timer"), Json());

  // 96 ticks less the uncounted first give 95 s for the session, which are added to the 10 s
  // already on the task, making 105.
  EXPECT_EQ(scalar("SELECT duration_seconds FROM sessions WHERE task_id='t1' AND ended_at IS NOT NULL"), 95);
  EXPECT_EQ(scalar("SELECT actual_seconds FROM tasks WHERE id='t1'"), 105);
  EXPECT_EQ(text("SELECT status FROM tasks WHERE id='t1'"), "in_progress");
  EXPECT_FALSE(running());
  // The page learns which session ended, so a tick of it that comes later is dropped.
  auto evs = h.events().events();
  ASSERT_EQ(evs.size(), 1u);
  EXPECT_EQ(evs[0].name, "timer:stopped");
  EXPECT_EQ(evs[0].payload, R"({"task_id":"t1","generation":1})");
  auto k = keys();
  // Indexing the map yields an empty string for an absent key as well, so a key that was blanked
  // and one that was removed both pass.
  for (const char* key : {"timer.active.task_id", "timer.active.session_id", "timer.active.elapsed_seconds",
                          "timer.active.last_tick_at"})
    EXPECT_EQ(k[key], "") << key;
  // The stop blanks the keys that identify and count the session, but the stored lengths keep
  // their values.
  EXPECT_EQ(k["timer.active.cfg.focus_secs"], "1500");
}

// The running Jolt counts its own seconds: the wall clock set a day forward while it runs, and the
// app quit and started again in the same boot, adds nothing to the task or to its session.
TEST_F(TimerCommands, AWallClockStepWhileRunningIsNoFocusTime) {
  // The boot clock is set by hand and registered under its interface before the start, so the
  // timer finds it from the first tick on. It gives a time base that stays put when the wall clock
  // jumps.
  auto boot = std::make_shared<FixedBootClock>();
  boot->set(BootReading{"boot-a", std::chrono::seconds(1000)});
  h.app().manage<BootClock>(boot);
  add_task("t1", 0);
  start("t1");
  ticks(11);  // the first tick of a new Jolt is not counted
  h.clock().advance(std::chrono::hours(24));
  // Ten seconds were counted before the jump and these four ticks add four, so 14 shows that the
  // day added nothing.
  ticks(4);
  EXPECT_EQ(current()["elapsed_seconds"], 14);
  EXPECT_EQ(keys()["timer.active.elapsed_seconds"], "14") << "saved at the fifth tick";

  // The app quits; the wall clock goes a day forward again; the app starts 20 s later.
  {
    // Clearing only the slot imitates a quit: the memory is gone, while the saved keys and the
    // open session row remain for the restore. The slot is shared state and is changed only under
    // its mutex.
    std::lock_guard lock(handle->slot_mu);
    handle->slot.reset();
  }
  h.clock().advance(std::chrono::hours(24));
  // The boot id is the same and its time went from 1000 s to 1020 s, so the restore adds 20 s to
  // the saved 14 and arrives at 34, whatever the wall clock says.
  boot->set(BootReading{"boot-a", std::chrono::seconds(1020)});
  timer_restore_from_settings(h.app());
  EXPECT_EQ(current()["elapsed_seconds"], 34);
  EXPECT_EQ(h.ok("stop_timer"), Json());
  EXPECT_EQ(scalar("SELECT actual_seconds FROM tasks WHERE id='t1'"), 34);
  EXPECT_EQ(scalar("SELECT duration_seconds FROM sessions WHERE task_id='t1'"), 34);
}

// A page that reads the day's figures on hearing "timer:stopped" finds the session in them.
TEST_F(TimerCommands, StoppedIsToldOnceTheSessionIsRecorded) {
  // Queries the database at the moment the event is delivered, so it sees what a listening page
  // would see. `seen` stays empty if the event does not come or the query fails. An announcement
  // made too early would read 0, the duration of a session that is still open.
  struct ReadingSink final : EventSink {
    const Db* db = nullptr;
    std::optional<std::int64_t> seen;
    void deliver(const std::string& name, const std::string&) override {
      if (name != "timer:stopped") return;
      auto r = db_fetch_scalar(*db, Stmt("SELECT COALESCE(SUM(duration_seconds),0) FROM sessions"));
      if (r.ok()) seen = r.value();
    }
  };
  add_task("t1");
  start("t1");
  ticks(71);
  // Installed only after the ticks, so it takes the place of the recording sink just for the stop.
  // The 71 ticks make 70 s.
  auto sink = std::make_shared<ReadingSink>();
  sink->db = &db();
  h.app().events = sink;
  EXPECT_EQ(h.ok("stop_timer"), Json());
  EXPECT_EQ(sink->seen, std::optional<std::int64_t>(70));
}

TEST_F(TimerCommands, EverySessionTicksUnderANewerGenerationThanTheOneStopped) {
  add_task("t1");
  start("t1");
  h.ok("stop_timer");
  h.events().clear();
  start("t1");
  // Three ticks are expected from two calls, because the start announces one itself. The uncounted
  // first tick is announced as well. The stopped session had generation 1, so all three carry 2.
  ticks(2);
  std::vector<std::uint64_t> generations;
  for (const auto& e : h.events().events())
    if (e.name == "timer:tick") generations.push_back(e.json()["generation"].get<std::uint64_t>());
  EXPECT_EQ(generations, (std::vector<std::uint64_t>{2, 2, 2}));
}

// A pomodoro records the focus of every block, never its breaks.
TEST_F(TimerCommands, PomodoroRecordsAllFocusBlocksAndNoBreaks) {
  add_task("t1");
  // Lengths are stored before the start because the session takes its config from the settings
  // then. Short ones let a few ticks cross several phases.
  set_setting("pomo.focus_secs", "5");
  set_setting("pomo.short_break_secs", "3");
  start("t1", "pomodoro");
  ticks(1 + 5 + 3 + 2);  // skipped tick, focus, short break, 2 s into the second focus
  EXPECT_EQ(current()["phase"], "focus");
  ticks(3 + 2);  // rest of the focus block, 2 s into the next break
  EXPECT_EQ(current()["phase"], "short_break");
  h.ok("stop_timer");
  // Both focus blocks ran their full 5 s, so 10 is recorded. The 3 s of the first break and the 2
  // s of the second are left out.
  EXPECT_EQ(scalar("SELECT duration_seconds FROM sessions"), 10);
  EXPECT_EQ(scalar("SELECT actual_seconds FROM tasks WHERE id='t1'"), 10);
}

TEST_F(TimerCommands, PausedSecondsAreNotCounted) {
  add_task("t1");
  start("t1");
  ticks(41);
  EXPECT_EQ(h.ok("pause_timer"), Json());
  // A second pause is accepted and changes nothing. Pausing is a flag and not a count, so the
  // single resume below is enough to undo both.
  EXPECT_EQ(h.ok("pause_timer"), Json());
  ticks(60);
  EXPECT_EQ(current()["elapsed_seconds"], 40);
  EXPECT_EQ(current()["paused"], true);
  EXPECT_EQ(keys()["timer.active.paused"], "true");
  EXPECT_EQ(h.ok("resume_timer"), Json());
  // All five ticks count here, 40 + 5 = 45: only a start skips its first tick, a resume does not.
  ticks(5);
  EXPECT_EQ(current()["elapsed_seconds"], 45);
  h.ok("stop_timer");
  EXPECT_EQ(scalar("SELECT duration_seconds FROM sessions"), 45);
}

TEST_F(TimerCommands, FinishTaskMarksItDoneAndAnnounces) {
  add_task("t1");
  start("t1");
  ticks(3);
  // Ten minutes on the clock move `completed_at` to 03:14:05 but add nothing to the recorded time,
  // which stays at the 2 s that were ticked.
  h.clock().advance(10min);
  h.events().clear();
  EXPECT_EQ(h.ok("finish_task"), Json());
  EXPECT_EQ(text("SELECT status FROM tasks WHERE id='t1'"), "done");
  EXPECT_EQ(text("SELECT completed_at FROM tasks WHERE id='t1'"), "2025-01-02T03:14:05+00:00");
  EXPECT_EQ(text("SELECT started_at FROM tasks WHERE id='t1'"), "2025-01-02T03:04:05+00:00");
  EXPECT_EQ(scalar("SELECT actual_seconds FROM tasks WHERE id='t1'"), 2);
  auto evs = h.events().events();
  ASSERT_EQ(evs.size(), 2u);
  // The end of the session is announced before the task change.
  EXPECT_EQ(evs[0].name, "timer:stopped");
  EXPECT_EQ(evs[1].name, "task:updated");
  EXPECT_EQ(evs[1].payload, "null");
}

TEST_F(TimerCommands, SkipTaskChangesOnlyTheStatus) {
  add_task("t1");
  exec("UPDATE tasks SET notes='n', estimated_minutes=30, priority=1, scheduled_for_date='2025-01-02' WHERE id='t1'");
  start("t1");
  ticks(2);
  EXPECT_EQ(h.ok("skip_task"), Json());
  EXPECT_EQ(text("SELECT status FROM tasks WHERE id='t1'"), "skipped");
  EXPECT_EQ(text("SELECT completed_at FROM tasks WHERE id='t1'"), std::nullopt);
  // One query checks that the columns set by hand survived. The exception is the recorded time:
  // the two ticks add 1 s, as with the other ways of ending a session. `completed_at` stays null,
  // since skipping is not completing.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM tasks WHERE id='t1' AND notes='n' AND estimated_minutes=30 AND priority=1 "
                   "AND scheduled_for_date='2025-01-02' AND actual_seconds=1"),
            1);
  EXPECT_EQ(h.events().names().back(), "task:updated");
}

TEST_F(TimerCommands, EndingWithoutASessionOnlyEmptiesTheKeys) {
  add_task("t1");
  // A leftover key with no session behind it. Ending must blank it even though nothing is running,
  // and must neither touch a task nor send an event.
  set_setting("timer.active.task_id", "stale");
  for (const char* cmd : {"stop_timer", "finish_task", "skip_task"}) {
    EXPECT_EQ(h.ok(cmd), Json()) << cmd;
  }
  EXPECT_EQ(keys()["timer.active.task_id"], "");
  EXPECT_EQ(text("SELECT status FROM tasks WHERE id='t1'"), "todo");
  EXPECT_TRUE(h.events().events().empty());
}

TEST_F(TimerCommands, FinishingATaskDeletedMeanwhileAnswersNotFound) {
  add_task("t1");
  start("t1");
  ticks(5);
  // The row is removed straight in the database, so the timer does not hear of it. The command
  // reports the missing task, but still ends the session and empties the keys, so that nothing is
  // restored later.
  exec("DELETE FROM tasks WHERE id='t1'");
  EXPECT_EQ(h.err("finish_task"), Json::parse(R"({"kind":"not_found","message":"not found"})"));
  EXPECT_FALSE(running());
  EXPECT_EQ(keys()["timer.active.task_id"], "");
}

TEST_F(TimerCommands, PauseAndResumeWithoutSessionChangeNothing) {
  // Capture starts before the commands, and records of other targets are filtered out below. The
  // pause logs its request and why it did nothing, while the resume logs nothing under this
  // target.
  log::Capture cap;
  EXPECT_EQ(h.ok("pause_timer"), Json());
  EXPECT_EQ(h.ok("resume_timer"), Json());
  EXPECT_TRUE(keys().empty());
  std::vector<std::string> messages;
  for (const auto& r : cap.records())
    if (r.target == "quillo_lib::timer::session") messages.push_back(r.message);
  EXPECT_EQ(messages, (std::vector<std::string>{"timer.pause: requested", "timer.pause: no active session"}));
}

TEST_F(TimerCommands, FinishPhaseFollowsThePomodoroCycle) {
  add_task("t1");
  set_setting("pomo.long_break_secs", "600");
  start("t1", "count_up");  // a count-up Jolt advances exactly like a pomodoro
  ticks(8);
  {
    std::lock_guard lock(handle->slot_mu);
    // Setting three finished blocks by hand saves running them. Finishing the present focus makes
    // it the fourth, and with the default of a long break every 4 blocks the next phase is a long
    // one.
    handle->slot->engine.focus_blocks_done = 3;
  }
  h.events().clear();
  EXPECT_EQ(h.ok("finish_phase"), Json());
  auto evs = h.events().events();
  // The phase change comes first, followed by a tick that already shows the new phase: its target
  // is the stored 600 s and its elapsed time starts again at 0.
  ASSERT_EQ(evs.size(), 2u);
  EXPECT_EQ(evs[0].payload, R"({"task_id":"t1","new_phase":"long_break"})");
  EXPECT_EQ(evs[1].name, "timer:tick");
  EXPECT_EQ(evs[1].json()["phase_target_secs"], 600);
  EXPECT_EQ(evs[1].json()["elapsed_seconds"], 0);
  EXPECT_EQ(running()->engine.focus_blocks_done, 4u);
  EXPECT_EQ(keys()["timer.active.phase"], "long_break");

  // Finishing a phase keeps the pause as it was. Leaving a break does not add to the finished
  // blocks, so the count stays at 4.
  h.ok("pause_timer");
  h.ok("finish_phase");
  EXPECT_EQ(current()["phase"], "focus");
  EXPECT_EQ(current()["paused"], true);
  EXPECT_EQ(running()->engine.focus_blocks_done, 4u);
  // The cut-short focus phase still counts.
  h.ok("stop_timer");
  EXPECT_EQ(scalar("SELECT duration_seconds FROM sessions"), 7);
}

TEST_F(TimerCommands, FinishPhaseInIdleChangesNothingButStillAnnounces) {
  add_task("t1");
  start("t1");
  {
    std::lock_guard lock(handle->slot_mu);
    // Idle is forced into the slot to reach this case. There is no next phase, so the phase and
    // its 12 s stay, and the tick reports a target of 0.
    handle->slot->engine.phase = TimerPhase::Idle;
    handle->slot->engine.elapsed_seconds = 12;
  }
  h.events().clear();
  h.ok("finish_phase");
  auto evs = h.events().events();
  ASSERT_EQ(evs.size(), 2u);
  EXPECT_EQ(evs[0].payload, R"({"task_id":"t1","new_phase":"idle"})");
  EXPECT_EQ(evs[1].json()["phase_target_secs"], 0);
  EXPECT_EQ(evs[1].json()["elapsed_seconds"], 12);
}

TEST_F(TimerCommands, FinishPhaseWithoutSessionDoesNothing) {
  EXPECT_EQ(h.ok("finish_phase"), Json());
  EXPECT_TRUE(h.events().events().empty());
  EXPECT_TRUE(keys().empty());
}

TEST_F(TimerCommands, QuickBreakTurnsTheSessionIntoAShortBreak) {
  add_task("t1");
  start("t1", "pomodoro");
  ticks(301);
  // Paused first, to show that a quick break also lifts the pause.
  h.ok("pause_timer");
  h.events().clear();
  EXPECT_EQ(h.ok("start_quick_break", {{"secs", 120}}), Json());
  auto evs = h.events().events();
  // Unlike `finish_phase`, this command sends only the phase change and no tick of its own.
  ASSERT_EQ(evs.size(), 1u);
  EXPECT_EQ(evs[0].payload, R"({"task_id":"t1","new_phase":"short_break"})");
  auto cur = current();
  EXPECT_EQ(cur["phase"], "short_break");
  EXPECT_EQ(cur["elapsed_seconds"], 0);
  EXPECT_EQ(cur["paused"], false);
  EXPECT_EQ(cur["phase_target_secs"], 120);
  // The requested length overwrites the session's own short break length, 120 in place of 300, so
  // the usual end-of-phase rule can end the break.
  EXPECT_EQ(keys()["timer.active.cfg.short_break_secs"], "120");
  ticks(120);  // the break ends by itself after its length
  EXPECT_EQ(current()["phase"], "focus");
  h.ok("stop_timer");
  // Only the 300 s of focus before the break are recorded. The break's 120 s are not, and the new
  // focus phase has not counted a second yet.
  EXPECT_EQ(scalar("SELECT duration_seconds FROM sessions"), 300);
}

TEST_F(TimerCommands, QuickBreakWithoutSessionStillAnnounces) {
  EXPECT_EQ(h.ok("start_quick_break", {{"secs", 60}}), Json());
  auto evs = h.events().events();
  ASSERT_EQ(evs.size(), 1u);
  // With no session the task id is empty, and the event is still sent. No session is created for
  // the break.
  EXPECT_EQ(evs[0].payload, R"({"task_id":"","new_phase":"short_break"})");
  EXPECT_FALSE(running());
}

TEST_F(TimerCommands, QuickBreakSecondsMustBeAnUnsignedInteger) {
  // A fraction, a negative number, a string, null and 2^32, one more than the largest 32-bit
  // unsigned value, are each refused while the arguments are read, so no event goes out.
  for (Json bad : {Json(2.5), Json(-1), Json("5"), Json(nullptr), Json(4294967296LL)}) {
    EXPECT_TRUE(h.err("start_quick_break", {{"secs", bad}}).is_string()) << dump_json(bad);
  }
  EXPECT_TRUE(h.events().events().empty());
}

TEST_F(TimerCommands, CurrentSessionIsNullWithoutAJolt) { EXPECT_EQ(current(), Json()); }

TEST_F(TimerCommands, MissingTimerStateIsTheShellsError) {
  // A harness without the fixture's setup has no timer handle registered, so the error comes from
  // the lookup of the shared state before the command can run.
  CommandHarness bare;
  EXPECT_EQ(bare.err("get_current_session"), missing_state_message("get_current_session", "h"));
}

}  // namespace
}  // namespace quillo::testing
