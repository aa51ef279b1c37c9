#include "wiring/setup.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "db/open.hpp"
#include "test_support.hpp"
#include "timer/session.hpp"

namespace quillo {
namespace {

TEST(Setup, OpensTheDatabaseThenTrayShortcutsAndTasks) {
  testing::TempDir tmp;
  App app;
  app.data_dir = tmp.path() / "co.vem.corvel";
  std::vector<std::string> calls;
  SetupHooks hooks;
  hooks.make_tray = [&](App& a) -> Status {
    calls.push_back(a.db ? "tray after db" : "tray before db");
    return AppError::internal("no tray here");  // dropped: set-up goes on
  };
  hooks.register_shortcuts = [&](App&) -> Status {
    calls.push_back("shortcuts");
    return AppError::internal("taken");
  };
  hooks.start_task = [&](App&, const BackgroundTask& t) { calls.push_back(t.name); };

  ASSERT_TRUE(setup_app(app, hooks).ok());
  EXPECT_TRUE(app.db);
  EXPECT_TRUE(std::filesystem::exists(app.data_dir / "db.sqlite"));
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls[0], "tray after db");
  EXPECT_EQ(calls[1], "shortcuts");
  EXPECT_EQ(calls.size(), 2 + background_tasks().size());
}

// A Jolt saved by the last run is running again by the time set-up returns.
TEST(Setup, StartsTheTimerWithTheSavedJolt) {
  testing::TempDir tmp;
  auto dir = tmp.path() / "co.vem.corvel";
  {
    SystemClock clock;
    auto db = open_database(dir, clock);
    ASSERT_TRUE(db.ok());
    ActiveSession s;
    s.task_id = "t1";
    s.paused = true;
    ASSERT_TRUE(persist_active_session(db.value(), s, clock.now()).ok());
  }
  App app;
  app.data_dir = dir;
  SetupHooks hooks;
  hooks.start_task = [](App&, const BackgroundTask&) {};
  ASSERT_TRUE(setup_app(app, hooks).ok());
  auto handle = app.state<TimerHandle>();
  ASSERT_TRUE(handle);
  auto running = timer_snapshot(*handle);
  ASSERT_TRUE(running);
  EXPECT_EQ(running->task_id, "t1");
  EXPECT_TRUE(running->paused);
}

TEST(Setup, AnUnusableDataFolderIsTheDbInitFailure) {
  testing::TempDir tmp;
  App app;
  app.data_dir = tmp.path() / "not-a-folder";
  std::ofstream(app.data_dir) << "a file where the folder should be";
  bool tray = false;
  SetupHooks hooks;
  hooks.make_tray = [&](App&) -> Status {
    tray = true;
    return {};
  };

  auto st = setup_app(app, hooks);
  ASSERT_FALSE(st.ok());
  EXPECT_FALSE(app.db);
  EXPECT_FALSE(tray);  // nothing after the database runs
  EXPECT_TRUE(db_init_failure_text(st.error()).starts_with("db init: ")) << db_init_failure_text(st.error());
}

}  // namespace
}  // namespace quillo
