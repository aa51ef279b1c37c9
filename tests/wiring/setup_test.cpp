/*
 * Runs setup_app against real files in a temporary folder and checks what it leaves in the App and
 * in which order it works. Hooks take the place of the tray, the shortcuts and the starting of
 * tasks, so the tests can record or skip those steps. The database comes first: when it cannot be
 * opened, set-up ends with an error, whereas errors from the tray and shortcut hooks are passed
 * over. That error is turned into two texts, one for the log and one for the user, and both are
 * checked. The data folder has to be set before setup_app is called.
 */
#include "wiring/setup.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "db/open.hpp"
#include "db/repair_support.hpp"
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
    // Looking at the database from inside the hook shows that it was already open when the tray
    // was made.
    calls.push_back(a.db ? "tray after db" : "tray before db");
    return AppError::internal("no tray here");  // dropped: set-up goes on
  };
  hooks.register_shortcuts = [&](App&) -> Status {
    calls.push_back("shortcuts");
    return AppError::internal("taken");
  };
  // Only the name is noted; no background task really runs in this test.
  hooks.start_task = [&](App&, const BackgroundTask& t) { calls.push_back(t.name); };

  ASSERT_TRUE(setup_app(app, hooks).ok());
  EXPECT_TRUE(app.db);
  EXPECT_TRUE(std::filesystem::exists(app.data_dir / "db.sqlite"));
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls[0], "tray after db");
  EXPECT_EQ(calls[1], "shortcuts");
  // The tray and the shortcuts, then one call for each background task.
  EXPECT_EQ(calls.size(), 2 + background_tasks().size());
}

// A Jolt saved by the last run is running again by the time set-up returns.
TEST(Setup, StartsTheTimerWithTheSavedJolt) {
  testing::TempDir tmp;
  auto dir = tmp.path() / "co.vem.corvel";
  {
    // This scope stands for the earlier run: its database handle is gone before setup_app opens
    // the same folder.
    SystemClock clock;
    auto db = open_database(dir, clock);
    ASSERT_TRUE(db.ok());
    ActiveSession s;
    s.task_id = "t1";
    // Paused differs from a plain running session, so the check below shows that the saved state
    // came back and not only the task.
    s.paused = true;
    ASSERT_TRUE(persist_active_session(db.value(), s, clock.now()).ok());
  }
  App app;
  app.data_dir = dir;
  SetupHooks hooks;
  hooks.start_task = [](App&, const BackgroundTask&) {};
  ASSERT_TRUE(setup_app(app, hooks).ok());
  // Set-up itself puts the timer's handle into the app's state; the test never adds one.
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
  // The temporary stream is closed at the end of this statement, so the plain file is in place
  // before set-up tries to use the path as a folder.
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

// What the start's refusal dialog shows is the user's words alone: the error's own sentence,
// never the program's prefixes, whatever refused the start. The log keeps "db init: …".
TEST(Setup, TheRefusalOfAStartIsShownInTheUsersWords) {
  namespace fs = std::filesystem;
  struct Case {
    const char* what;
    std::function<void(const fs::path& data)> prepare;
    const char* shown;  // a piece of what the dialog says
  };
  // An ASSERT in here leaves only this lambda; the loop below would carry on with the case.
  auto filled = [](const fs::path& data) {
    FixedClock clock(testing::test_instant());
    auto db = open_database(data, clock);
    ASSERT_TRUE(db.ok()) << db.error().to_string();
    testing::generate(*db, 1500, 500);
  };
  const Case cases[] = {
      {"db.sqlite a folder", [](const fs::path& data) { fs::create_directories(data / "db.sqlite"); },
       "is a folder, not a file"},
      {"a file that is not a database",
       [](const fs::path& data) { testing::write_file(data / "db.sqlite", std::string(40'000, 'n')); },
       "is not a Quillo database"},
      {"a damaged file short of room to rebuild it",
       [&](const fs::path& data) {
         filled(data);
         testing::damage_first_page(data / "db.sqlite");
       },
       "there is not enough free room to rebuild it: it needs about"},
      {"a damaged file of which nothing can be read",
       [](const fs::path& data) {
         // Made by a formula so that each run gets the same bytes: the first is 13, the second
         // 7932 % 251 = 151.
         std::string noise(200'000, '\0');
         for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 7919 + 13) % 251);
         testing::write_file(data / "db.sqlite", noise);
       },
       "Your data may still be in that file: keep it"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TempDir tmp;
    App app;
    app.data_dir = tmp.path() / "co.vem.corvel";
    fs::create_directories(app.data_dir);
    c.prepare(app.data_dir);
    // Held in an optional so that one case alone sees the pretended free room of 1 MiB (1 << 20
    // bytes), which ends with the reset after set-up.
    std::optional<testing::FreeRoom> small;
    // The case is picked by the words of its label, so changing that label means changing this
    // test too.
    if (std::string_view(c.what).find("short of room") != std::string_view::npos)
      small.emplace([](const fs::path&) { return std::optional<std::uint64_t>(1u << 20); });
    SetupHooks hooks;
    hooks.start_task = [](App&, const BackgroundTask&) {};
    auto st = setup_app(app, hooks);
    small.reset();
    // A start that wrongly succeeds ends the whole test, as there is no error to read the texts
    // from.
    ASSERT_FALSE(st.ok());
    EXPECT_TRUE(db_init_failure_text(st.error()).starts_with("db init: ")) << db_init_failure_text(st.error());
    const std::string shown = db_init_failure_words(st.error());
    EXPECT_NE(shown.find(c.shown), std::string::npos) << shown;
    // A capital "The" at the front and a full stop at the end show that the sentence stands alone,
    // with no prefix before it.
    EXPECT_TRUE(shown.starts_with("The ")) << shown;
    EXPECT_TRUE(shown.ends_with(".")) << shown;
    for (const char* internal : {"db init", "database error", "io:", "migration error", "internal:", "(11)", "(26)"})
      EXPECT_EQ(shown.find(internal), std::string::npos) << internal << " in " << shown;
  }
}

}  // namespace
}  // namespace quillo
