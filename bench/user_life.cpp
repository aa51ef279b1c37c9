/*
 * Fills an open database with generated notes, focus sessions, habits with their check-ins, and
 * recurring rules, as if someone had used it for years. One entry point runs the four steps in a
 * fixed order, and they share the caller's random generator, so changing the draws in one step
 * changes the data of the later ones. Notes, sessions and check-ins are each written in a single
 * transaction, while habits and rules go through the database's own insert functions. A failed
 * write ends the program, so callers get no error back.
 */
#include "user_life.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "db/habits.hpp"
#include "db/notes.hpp"
#include "db/recurring.hpp"
#include "model/ids.hpp"

namespace quillo::bench {

namespace {

using std::chrono::days;
using std::chrono::sys_days;

// Expects a real date as YYYY-MM-DD. Parts that cannot be read stay 0, and a month or day of 0
// names no valid date.
sys_days life_parse_day(const std::string& text) {
  int y = 0;
  unsigned m = 0, d = 0;
  std::sscanf(text.c_str(), "%d-%u-%u", &y, &m, &d);
  return sys_days{std::chrono::year{y} / std::chrono::month{m} / std::chrono::day{d}};
}

// Zero padding gives every date the same width, so dates compare correctly as text: "2026-03-09"
// sorts before "2026-03-10".
std::string life_format_day(sys_days day) {
  std::chrono::year_month_day ymd{day};
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", int(ymd.year()), unsigned(ymd.month()), unsigned(ymd.day()));
  return buf;
}

std::string life_words(std::mt19937_64& rng, const std::vector<std::string>& vocabulary, int count) {
  std::string out;
  for (int w = 0; w < count; ++w) out += (w ? " " : "") + vocabulary[rng() % vocabulary.size()];
  return out;
}

// Unwraps a result or ends the process. The exit does not unwind the caller, so an open
// transaction is never committed, while those committed before it stay in the database.
template <class T>
T life_ok(Result<T> r, const char* what) {
  if (!r) {
    std::fprintf(stderr, "%s failed: %s\n", what, r.error().to_string().c_str());
    std::exit(1);
  }
  return std::move(r).value();
}

// Needs at least 50 vocabulary words, because tags index the first 50 directly, and at least one
// project.
void life_notes(const Db& db, std::mt19937_64& rng, const std::vector<std::string>& vocabulary,
                const std::vector<std::string>& project_ids, int count) {
  auto tx = life_ok(db_begin_transaction(db), "begin");
  std::vector<std::string> titles;
  titles.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    std::string id = new_id();
    // Titles stay unique, so a link names one note.
    std::string title = life_words(rng, vocabulary, 2 + static_cast<int>(rng() % 4)) + " " + std::to_string(i);
    std::string content = "# " + title + "\n\n" + life_words(rng, vocabulary, 40 + static_cast<int>(rng() % 80));
    if (rng() % 5 == 0) content += " review";
    if (rng() % 2000 == 0) content += " zephyr";
    content += "\n\n" + life_words(rng, vocabulary, 20 + static_cast<int>(rng() % 60));
    // A third link to one or two earlier notes; every note has a tag or two of fifty.
    if (!titles.empty() && rng() % 3 == 0) {
      // Titles are stored at the end of each round, so links point to earlier notes only. The
      // second draw may pick the same note again.
      content += "\n\nSee [[" + titles[rng() % titles.size()] + "]]";
      if (rng() % 2 == 0) content += " and [[" + titles[rng() % titles.size()] + "]]";
    }
    content += "\n\n#" + vocabulary[rng() % 50];
    if (rng() % 2 == 0) content += " #" + vocabulary[rng() % 50];
    std::optional<std::string> project;
    if (rng() % 2 == 0) project = project_ids[rng() % project_ids.size()];
    // Written over three years: the list sorts by the last change.
    std::int64_t at = 1'704'067'200 + static_cast<std::int64_t>(rng() % (3 * 365 * 86400));
    // The time is in Unix seconds, drawn from a fixed span of 3 * 365 days that does not move with
    // the caller's `today`. It serves as both creation and change time.
    std::string when = format_rfc3339_parts(at, 0);
    life_ok(db_execute(tx, Stmt("INSERT INTO notes (id, project_id, title, content, created_at, updated_at, pinned) "
                                "VALUES (?1, ?2, ?3, ?4, ?5, ?5, ?6)")
                               .text(id)
                               .opt_text(project)
                               .text(title)
                               .text(content)
                               .text(when)
                               .integer(rng() % 40 == 0 ? 1 : 0)),
            "note");
    if (auto st = set_note_tags(tx, id, content); !st) {
      std::fprintf(stderr, "note tags failed: %s\n", st.error().to_string().c_str());
      std::exit(1);
    }
    titles.push_back(std::move(title));
  }
  if (!tx.commit()) std::exit(1);
}

// Three or four focus sessions of 20 to 50 minutes on most days, on tasks of the database.
void life_sessions(const Db& db, std::mt19937_64& rng, const std::vector<std::string>& task_ids, sys_days first,
                   sys_days last) {
  auto tx = life_ok(db_begin_transaction(db), "begin");
  for (sys_days d = first; d < last; d += days{1}) {
    // Leaves out about one day in seven. The loop stops before `last`, so that day itself gets no
    // sessions.
    if (rng() % 7 == 0) continue;
    // Starts from 08:00 UTC. With four sessions, the longest gaps (119 minutes) and lengths (50
    // minutes) add up to 676 minutes, so even the latest ends by 19:16 on the same day.
    std::int64_t start = std::chrono::duration_cast<std::chrono::seconds>(d.time_since_epoch()).count() + 8 * 3600;
    int n = 3 + static_cast<int>(rng() % 2);
    for (int i = 0; i < n; ++i) {
      start += static_cast<std::int64_t>(30 + rng() % 90) * 60;
      std::int64_t secs = static_cast<std::int64_t>(20 + rng() % 31) * 60;
      life_ok(db_execute(tx, Stmt("INSERT INTO sessions (id, task_id, type, started_at, ended_at, duration_seconds) "
                                  "VALUES (?1, ?2, 'focus', ?3, ?4, ?5)")
                                 .text(new_id())
                                 .text(task_ids[rng() % task_ids.size()])
                                 .text(format_rfc3339_parts(start, 0))
                                 .text(format_rfc3339_parts(start + secs, 0))
                                 .integer(secs)),
              "session");
      // Moves to the session's end, so the next gap counts from there and sessions never overlap.
      start += secs;
    }
  }
  if (!tx.commit()) std::exit(1);
}

void life_habits(const Db& db, std::mt19937_64& rng, const std::vector<std::string>& vocabulary, int count,
                 sys_days first, sys_days last) {
  std::vector<std::string> ids;
  for (int i = 0; i < count; ++i) {
    HabitCreate input;
    input.name = life_words(rng, vocabulary, 2);
    // Every fourth habit, at positions 3, 7 and so on, is weekly on three weekdays; the others
    // keep the defaults of HabitCreate.
    if (i % 4 == 3) {
      input.frequency = "weekly";
      input.weekdays = std::vector<std::int64_t>{1, 3, 5};
    }
    ids.push_back(life_ok(insert_habit(db, std::chrono::system_clock::now(), input), "habit").id);
  }
  auto tx = life_ok(db_begin_transaction(db), "begin");
  for (const auto& id : ids) {
    for (sys_days d = first; d < last; d += days{1}) {
      // Skips three days in ten, so a year holds about 255 check-ins per habit. Weekly habits are
      // drawn the same way, whatever their weekdays.
      if (rng() % 10 < 3) continue;
      std::string day = life_format_day(d);
      life_ok(db_execute(tx, Stmt("INSERT INTO habit_checkins (id, habit_id, date, created_at) VALUES (?1, ?2, ?3, ?4)")
                                 .text(new_id())
                                 .text(id)
                                 .text(day)
                                 .text(day + "T20:00:00+00:00")),
              "check-in");
    }
  }
  if (!tx.commit()) std::exit(1);
}

void life_rules(const Db& db, std::mt19937_64& rng, const std::vector<std::string>& vocabulary,
                const std::vector<std::string>& project_ids, int count, const std::string& tomorrow) {
  static const char* freqs[] = {"daily", "weekly", "monthly"};
  for (int i = 0; i < count; ++i) {
    RecurringCreate input;
    input.project_id = project_ids[rng() % project_ids.size()];
    input.title_template = life_words(rng, vocabulary, 3);
    // Gives 15, 30, 45 or 60 minutes.
    input.estimated_minutes = 15 * (1 + static_cast<std::int64_t>(rng() % 4));
    input.freq = freqs[i % 3];
    if (input.freq == "weekly") input.weekdays = std::vector<std::int64_t>{1 + static_cast<std::int64_t>(rng() % 5)};
    // Stays within 1 to 28, days that every month has, February included.
    if (input.freq == "monthly") input.day_of_month = 1 + static_cast<std::int64_t>(rng() % 28);
    input.start_date = tomorrow;
    life_ok(insert_recurring_rule(db, std::chrono::system_clock::now(), input), "rule");
  }
}

}  // namespace

// Sessions and check-ins cover 365 days per year asked for, without leap days: two years reach
// back 730 days. With 0 years the range is empty, yet the habits themselves are still created.
void add_user_life(const Db& db, std::mt19937_64& rng, const std::vector<std::string>& vocabulary,
                   const std::vector<std::string>& project_ids, const std::vector<std::string>& task_ids,
                   const std::string& today, const UserLife& life) {
  sys_days day = life_parse_day(today);
  sys_days first = day - days{365 * life.session_years};
  if (life.notes > 0) life_notes(db, rng, vocabulary, project_ids, life.notes);
  // A session picks its task modulo the list's size, so an empty list must skip this step.
  if (!task_ids.empty()) life_sessions(db, rng, task_ids, first, day);
  life_habits(db, rng, vocabulary, life.habits, first, day);
  // Rules start the day after `today`, so none of them falls due on the day the data is made for.
  life_rules(db, rng, vocabulary, project_ids, life.rules, life_format_day(day + days{1}));
}

}  // namespace quillo::bench
