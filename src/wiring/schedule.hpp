#pragma once
// The scheduled background work, on the local wall clock: the recurring-rule spawner at start and
// every night at 04:00, the 09:00 digest of today's plan, and the hourly backlog reminder (at most
// once a day). Each job looks at the app's clock at least once a minute, so a machine that slept
// through a due time runs the job as soon as it wakes, and tests drive the jobs by moving a fixed
// clock and polling.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/calendar.hpp"
#include "model/records.hpp"
#include "wiring/setup.hpp"

namespace quillo {

inline constexpr std::chrono::seconds kSpawnerTimeOfDay{4 * 3600};
inline constexpr std::chrono::seconds kDigestTimeOfDay{9 * 3600};
inline constexpr std::chrono::seconds kBacklogFirstDelay{60};
inline constexpr std::chrono::seconds kBacklogPeriod{3600};
// Also the wait when a computed wake-up lies in the past.
inline constexpr std::chrono::seconds kFallbackWait{3600};
// The longest a job sleeps before it looks at the wall clock again.
inline constexpr std::chrono::seconds kWaitSlice{60};

// When the local clock shows `time_of_day` on day `d`: the earlier instant when it shows it twice,
// the moment the clock jumps past it when it skips it.
Instant local_time_on(Date d, std::chrono::seconds time_of_day);

// 04:00 local on the day after `now`'s local day (an hour on when that is not later than now).
Instant next_spawner_run(Instant now);
// 09:00 local today when `now` is before it, else 09:00 tomorrow.
Instant next_digest_run(Instant now);

struct DesktopNotice {
  std::string title;
  std::string body;
  bool operator==(const DesktopNotice&) const = default;
};

// "Today's plan" / "{n} task{s}, ~{m} min estimated." over the day's listed tasks: n counts the
// to-do and in-progress ones, m adds the estimates of every task not done. None when n is 0.
std::optional<DesktopNotice> digest_notice(const std::vector<Task>& today_tasks);
// "{n} backlog task{s} ready to develop" / the first three titles joined with " · ", then
// " … and {n - 3} more" when there are more.
DesktopNotice backlog_notice(std::int64_t count, const std::vector<std::string>& first_titles);

// One pass of each job. Failures are swallowed: the next pass tries again.
void spawner_pass(App& app);
void digest_pass(App& app);
void backlog_pass(App& app);

// A job due at an instant of the wall clock.
class WallClockJob {
public:
  // `run` does the work and answers the instant the job is next due.
  WallClockJob(std::shared_ptr<const Clock> clock, Instant first_due, std::function<Instant()> run);
  // Looks at the clock once and runs the job when it is due. Answers how long to wait before the
  // next look: until the due instant, but never more than kWaitSlice.
  std::chrono::milliseconds poll();
  Instant due() const { return due_; }

private:
  std::shared_ptr<const Clock> clock_;
  Instant due_;
  std::function<Instant()> run_;
};

std::shared_ptr<WallClockJob> make_spawner_job(App& app);
std::shared_ptr<WallClockJob> make_digest_job(App& app);
std::shared_ptr<WallClockJob> make_backlog_job(App& app);

// Polls the job on the runtime's timer for the rest of the process (the blocking pool runs it).
void keep_polling(std::shared_ptr<WallClockJob> job);

// The three jobs as set-up tasks; each arms its job and returns.
std::vector<BackgroundTask> scheduled_background_tasks();

}  // namespace quillo
