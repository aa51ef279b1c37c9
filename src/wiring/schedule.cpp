/*
 * Keeps three jobs running by the local wall clock. Each job pairs a due instant with a closure
 * that makes one pass and answers the next due instant. A timer callback polls the job, which runs
 * the closure if it is due, and then arms the next callback with the wait the poll answered. The
 * passes read settings and tasks from the database, and two of them hand a desktop notice to the
 * registered notifier. The closures keep a plain pointer to the App, so it has to outlive the
 * polling.
 */
#include "wiring/schedule.hpp"

#include <fmt/format.h>

#include "app/event_names.hpp"
#include "db/settings.hpp"
#include "db/tasks.hpp"
#include "log/log.hpp"
#include "model/days.hpp"
#include "recurring/spawner.hpp"
#include "runtime/runtime.hpp"
#include "timer/notifier.hpp"

namespace quillo {

namespace {

using namespace std::chrono;

constexpr const char* kScheduleTarget = "quillo_lib::schedule";

Date local_day_of(Instant t) { return local_date_of(to_local(t)); }

// With no Notifier registered the notice is dropped silently.
void show(App& app, const DesktopNotice& notice) {
  if (auto notifier = app.state<Notifier>()) notifier->show(notice.title, notice.body);
}

const char* plural(std::int64_t n) { return n == 1 ? "" : "s"; }

}  // namespace

Instant local_time_on(Date d, seconds time_of_day) {
  const local_seconds wall{sys_days(d).time_since_epoch() + time_of_day};
  auto resolved = local_from_naive(wall);
  if (resolved.kind != LocalResolution::Kind::None) return resolved.earliest;
  // Skipped by a clock change: the first instant whose wall time is at or past it.
  const std::int64_t target = wall.time_since_epoch().count();
  // Two days either side is more than any UTC offset, so the wall time at lo starts before the
  // target and the one at hi at or past it.
  std::int64_t lo = target - 2 * 86'400, hi = target + 2 * 86'400;
  auto wall_of = [](std::int64_t t) { return t + local_offset_at(Instant(seconds(t))).count(); };
  // Each halving keeps lo before the target and hi at or past it, until they are one second apart.
  // For 02:30 on a night when 02:00 jumps to 03:00, lo ends on the second showing 01:59:59 and hi
  // on the one showing 03:00:00.
  while (hi - lo > 1) {
    std::int64_t mid = lo + (hi - lo) / 2;
    (wall_of(mid) >= target ? hi : lo) = mid;
  }
  return Instant(seconds(hi));
}

// Counts from the local day, not from the last run: at 01:00 on Tuesday the answer is 04:00 on
// Wednesday. The fallback keeps the answer later than now; a due instant already past would make
// the job run again at every poll.
Instant next_spawner_run(Instant now) {
  Instant wake = local_time_on(date_add_days(local_day_of(now), 1), kSpawnerTimeOfDay);
  return wake > now ? wake : now + kFallbackWait;
}

Instant next_digest_run(Instant now) {
  const Date today = local_day_of(now);
  Instant target = local_time_on(today, kDigestTimeOfDay);
  // At exactly 09:00 the answer is already tomorrow, so a digest that has just run on time is not
  // due again at once.
  if (now >= target) target = local_time_on(date_add_days(today, 1), kDigestTimeOfDay);
  return target > now ? target : now + kFallbackWait;
}

// A task without an estimate adds no minutes. A to-do task of 30 minutes, one in progress with no
// estimate and a done one of 60 give "2 tasks, ~30 min estimated."
std::optional<DesktopNotice> digest_notice(const std::vector<Task>& today_tasks) {
  std::int64_t open = 0, minutes = 0;
  for (const auto& t : today_tasks) {
    if (t.status == "todo" || t.status == "in_progress") ++open;
    if (t.status != "done") minutes += t.estimated_minutes.value_or(0);
  }
  if (open == 0) return std::nullopt;
  return DesktopNotice{"Today's plan", fmt::format("{} task{}, ~{} min estimated.", open, plural(open), minutes)};
}

DesktopNotice backlog_notice(std::int64_t count, const std::vector<std::string>& first_titles) {
  std::string joined;
  for (std::size_t i = 0; i < first_titles.size() && i < 3; ++i) {
    if (i) joined += " \u00B7 ";
    joined += first_titles[i];
  }
  // The remainder comes from the full count, not from the titles passed in: a count of 5 with
  // three titles ends in "and 2 more".
  std::string body = count > 3 ? fmt::format("{} \u2026 and {} more", joined, count - 3) : joined;
  return {fmt::format("{} backlog task{} ready to develop", count, plural(count)), std::move(body)};
}

// Without a database it returns before the event, so the page is told nothing.
void spawner_pass(App& app) {
  if (!app.db) return;
  auto made = spawn_recurring_tasks(app.db, *app.clock);
  if (!made) log::debug(kScheduleTarget, "recurring spawner failed", {{"error", made.error().to_string()}});
  // The page reloads its lists on this whatever the outcome.
  (void)emit_app_event(app, event::kRecurringSpawned);
}

void digest_pass(App& app) {
  if (!app.db) return;
  if (!read_switch_off_by_default(app.db, setting_key::notifications_daily_digest)) return;
  TaskFilter filter;
  filter.date = today_string(*app.clock);
  auto tasks = select_tasks(app.db, filter);
  // A failed query counts as an empty day: no notice is shown, and the job moves on to its next
  // due time.
  if (auto notice = digest_notice(tasks ? tasks.value() : std::vector<Task>{})) show(app, *notice);
}

void backlog_pass(App& app) {
  if (!app.db) return;
  if (!read_switch_on_by_default(app.db, setting_key::notifications_enabled) ||
      !read_switch_on_by_default(app.db, setting_key::notifications_backlog))
    return;
  const std::string today = today_string(*app.clock);
  auto last = settings_get(app.db, setting_key::backlog_last_notified_date);
  // A failed read of the stored date does not stop the pass; only a date equal to today does.
  if (last && last.value() && *last.value() == today) return;
  // Counted apart from the titles, so the reminder states the true number however many there are.
  auto count = db_fetch_scalar(app.db, Stmt("SELECT COUNT(*) FROM tasks\n"
                                            "WHERE scheduled_for_date IS NOT NULL\n"
                                            "AND scheduled_for_date < ?1\n"
                                            "AND status IN ('todo','in_progress')")
                                           .text(today));
  // Leaves without storing the date, so a later pass on the same day can still remind.
  if (!count || count.value() <= 0) return;
  // The conditions have to stay the same as in the count above, or the "more" figure would not fit
  // the titles listed.
  auto titles = db_fetch_text_column(app.db, Stmt("SELECT title FROM tasks\n"
                                                  "WHERE scheduled_for_date IS NOT NULL\n"
                                                  "AND scheduled_for_date < ?1\n"
                                                  "AND status IN ('todo','in_progress')\n"
                                                  "ORDER BY scheduled_for_date ASC LIMIT 3")
                                                 .text(today));
  if (!titles) return;
  show(app, backlog_notice(count.value(), titles.value()));
  (void)settings_set(app.db, setting_key::backlog_last_notified_date, today);
  log::info("quillo_lib", "backlog: notified", {{"count", count.value()}});
}

WallClockJob::WallClockJob(std::shared_ptr<const Clock> clock, Instant first_due, std::function<Instant()> run)
    : clock_(std::move(clock)), due_(first_due), run_(std::move(run)) {}

// The closure reckons the next due instant from the present, so a job that slept through several
// due times runs once, not once for each. If it throws, due_ keeps its old value and the job is
// still due at the next poll.
milliseconds WallClockJob::poll() {
  if (clock_->now() >= due_) due_ = run_();
  // The clock is read again because the run may have taken a while. Rounding up keeps the wait
  // from ending a fraction before the due instant. Five hours left gives a wait of 60 s, and an
  // instant already past gives 0.
  auto left = ceil<milliseconds>(due_ - clock_->now());
  return std::clamp(left, milliseconds(0), duration_cast<milliseconds>(kWaitSlice));
}

// Due from the moment it is made, so the first poll runs the pass.
std::shared_ptr<WallClockJob> make_spawner_job(App& app) {
  App* a = &app;
  return std::make_shared<WallClockJob>(app.clock, app.now(), [a] {
    spawner_pass(*a);
    return next_spawner_run(a->now());
  });
}

std::shared_ptr<WallClockJob> make_digest_job(App& app) {
  App* a = &app;
  return std::make_shared<WallClockJob>(app.clock, next_digest_run(app.now()), [a] {
    digest_pass(*a);
    return next_digest_run(a->now());
  });
}

std::shared_ptr<WallClockJob> make_backlog_job(App& app) {
  App* a = &app;
  return std::make_shared<WallClockJob>(app.clock, app.now() + kBacklogFirstDelay, [a] {
    backlog_pass(*a);
    // The period is counted from the end of the pass, so a slow one pushes the later ones back.
    return a->now() + kBacklogPeriod;
  });
}

namespace {
// Each callback arms a new timer once its own poll is over, so polls in one chain follow each
// other without overlapping. The captured pointer keeps the job alive between them.
void poll_after(std::shared_ptr<WallClockJob> job, milliseconds delay) {
  (void)runtime::after(delay, [job] {
    // The wait used when the poll throws: a failing job is tried again after a minute, not in a
    // tight loop.
    milliseconds next = duration_cast<milliseconds>(kWaitSlice);
    try {
      next = job->poll();
    } catch (const std::exception& e) {
      log::warn(kScheduleTarget, "scheduled job failed", {{"error", e.what()}});
    }
    // The next look is armed here whatever happened, so one failed pass never ends the schedule.
    poll_after(job, next);
  });
}
}  // namespace

// The zero delay puts even the first poll on the timer, so set-up does not wait for a pass that is
// due at once.
void keep_polling(std::shared_ptr<WallClockJob> job) { poll_after(std::move(job), milliseconds(0)); }

std::vector<BackgroundTask> scheduled_background_tasks() {
  return {
      {"recurring spawner", [](App& app) { keep_polling(make_spawner_job(app)); }},
      {"daily digest", [](App& app) { keep_polling(make_digest_job(app)); }},
      {"backlog notifier", [](App& app) { keep_polling(make_backlog_job(app)); }},
  };
}

}  // namespace quillo
