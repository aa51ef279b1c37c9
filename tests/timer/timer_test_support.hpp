/*
 * Gives timer tests a fixture that joins a database, a timer handle and a ticker. The handle
 * registered with the app is the one the ticker uses, so commands and ticks act on the same
 * session. Helpers prepare rows with plain SQL and read results back, bypassing the commands under
 * test.
 */
#pragma once
// The harness's migrated database behind the real dispatcher, with the timer's shared state registered and a
// ticker the test drives by hand.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "command_harness.hpp"
#include "db/sessions.hpp"
#include "timer/tick_loop.hpp"
#include "timer_fakes.hpp"

namespace quillo::testing {

class TimerFixture : public ::testing::Test {
protected:
  // Tasks refer to a project, so two exist before any test body runs.
  TimerFixture() {
    h.app().manage(handle);
    exec("INSERT INTO projects (id,name,color,position,created_at) VALUES ('p1','P','#000',0,'2025-01-01T00:00:00+00:00')");
    exec("INSERT INTO projects (id,name,color,position,created_at) VALUES ('p2','Q','#000',1,'2025-01-01T00:00:00+00:00')");
  }

  const Db& db() { return h.app().db; }

  // ASSERT leaves only this helper; the calling test goes on.
  void exec(const std::string& sql) {
    auto r = db_execute(db(), Stmt(sql));
    ASSERT_TRUE(r.ok()) << sql << ": " << r.error().to_string();
  }
  // A failed query is reported and answers -1.
  std::int64_t scalar(const std::string& sql) {
    auto r = db_fetch_scalar(db(), Stmt(sql));
    EXPECT_TRUE(r.ok()) << sql << ": " << r.error().to_string();
    return r.ok() ? r.value() : -1;
  }
  std::optional<std::string> text(const std::string& sql) {
    auto r = fetch_optional_text(db(), Stmt(sql));
    EXPECT_TRUE(r.ok()) << sql << ": " << r.error().to_string();
    return r.ok() ? r.value() : std::nullopt;
  }

  // The values are pasted into the SQL text, so they must not contain single quotes.
  void add_task(const std::string& id, std::int64_t actual_seconds = 0, const std::string& project = "p1") {
    exec("INSERT INTO tasks (id,project_id,title,actual_seconds,position,created_at) VALUES ('" + id + "','" +
         project + "','Task " + id + "'," + std::to_string(actual_seconds) + ",0,'2025-01-01T00:00:00+00:00')");
  }

  // Every `timer.active.*` key and its value.
  std::map<std::string, std::string> keys() {
    auto r = read_timer_keys(db());
    EXPECT_TRUE(r.ok());
    return r.ok() ? r.value() : std::map<std::string, std::string>{};
  }

  void ticks(int n) {
    for (int i = 0; i < n; ++i) ticker.tick();
  }
  std::optional<ActiveSession> running() { return timer_snapshot(*handle); }
  std::vector<std::string> event_names() { return h.events().names(); }

  void set_setting(const std::string& key, const std::string& value) {
    exec("INSERT INTO settings (key,value) VALUES ('" + key + "','" + value +
         "') ON CONFLICT(key) DO UPDATE SET value=excluded.value");
  }

  CommandHarness h;
  std::shared_ptr<TimerHandle> handle = std::make_shared<TimerHandle>();
  std::shared_ptr<RecordingNotifier> notifier = std::make_shared<RecordingNotifier>();
  // Must stay the last of these members: it is built from the three above, and members are
  // initialised in order of declaration.
  TimerTicker ticker{h.app(), handle, notifier};
};

}  // namespace quillo::testing
