// A quit stops a rebuild at its next step, at every step of it: the damaged file stays
// "db.sqlite" as it was, with nothing of the rebuild beside it, until the swap has begun, which
// then ends with the whole new file in place. Each time, the next start repairs the file.
#include "db/repair/rebuild.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <vector>

#include "db/db_test_support.hpp"
#include "db/repair/swap.hpp"
#include "db/repair_support.hpp"
#include "model/ids.hpp"

namespace quillo::testing {
namespace {

namespace fs = std::filesystem;

// The steps a rebuild began, and a quit asked for once it has asked for the quit `asks` times in
// the step named (none named: no quit).
struct QuitDuring {
  explicit QuitDuring(std::optional<RepairPhase> step, int asks_first) : during(step), asks(asks_first) {
    set_repair_phase_listener([this](RepairPhase phase) {
      std::lock_guard lock(mu);
      began.push_back(phase);
      current = phase;
      // The swap asks nothing: a quit as it begins.
      if (during == phase && phase == RepairPhase::Swap) stop_repairs();
    });
  }
  ~QuitDuring() { set_repair_phase_listener({}); }

  RepairStop stop() {
    return RepairStop([this] {
      std::lock_guard lock(mu);
      if (during && current == during && asked++ == asks) {
        stop_repairs();
        quit = true;
      }
      return quit;
    });
  }

  std::optional<RepairPhase> during;
  int asks;
  std::mutex mu;
  std::vector<RepairPhase> began;
  std::optional<RepairPhase> current;
  int asked = 0;
  bool quit = false;
};

// A heavy enough user's file, whole, for each case to damage a copy of.
class RebuildStopped : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    whole_dir_ = new TempDir();
    FixedClock clock(test_instant());
    auto db = open_database(whole_dir_->path(), clock);
    ASSERT_TRUE(db.ok()) << db.error().to_string();
    generate(*db, 2000, 3000);
  }
  static void TearDownTestSuite() {
    delete whole_dir_;
    whole_dir_ = nullptr;
  }
  static fs::path whole() { return whole_dir_->path() / "db.sqlite"; }
  static TempDir* whole_dir_;

  TempDir dir;
  const fs::path file = dir.path() / "db.sqlite";
};
TempDir* RebuildStopped::whole_dir_ = nullptr;

enum class Damage { FirstPageZeroed, FirstPage, Middle };

struct StopCase {
  const char* what;
  Damage damage;
  RepairPhase during;
  // The quit comes at this ask within the step: past the few a step makes between its parts, so
  // that only a step that asks as it goes gets there.
  int asks;
  const char* slow_sqlite3 = nullptr;  // "dump" or "statements": that child takes its time
};

// sqlite3 as it is, but for the one run named, which sleeps until it is ended; each run's process
// id is written down.
fs::path slow_sqlite3(const fs::path& dir, const std::string& slow, const fs::path& pids) {
  const fs::path script = dir / "sqlite3-slow";
  write_file(script, "#!/bin/sh\necho $$ >> '" + pids.string() + "'\n"
                     "case \" $* \" in *\" -readonly \"*) run=dump;; *) run=statements;; esac\n"
                     "[ \"$run\" = '" + slow + "' ] && exec sleep 600\nexec sqlite3 \"$@\"\n");
  fs::permissions(script, fs::perms::owner_all);
  return script;
}

bool integrity_ok(const fs::path& file) {
  sqlite3* h = nullptr;
  bool ok = false;
  if (sqlite3_open_v2(file.c_str(), &h, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(h, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
      ok = std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))) == "ok";
    sqlite3_finalize(st);
  }
  sqlite3_close_v2(h);
  return ok;
}

std::vector<fs::path> kept_aside(const fs::path& dir) {
  std::vector<fs::path> out;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string().starts_with("db.sqlite.damaged-")) out.push_back(e.path());
  return out;
}

TEST_F(RebuildStopped, AtEachStepLeavesTheDamagedFileAsItWasAndTheNextStartRepairsIt) {
  const StopCase cases[] = {
      {"the copy with its header written again", Damage::FirstPageZeroed, RepairPhase::NewHeader, 0},
      {"sqlite3 reading the damaged file", Damage::Middle, RepairPhase::Dump, 3, "dump"},
      {"sqlite3 running the statements into the new file", Damage::Middle, RepairPhase::Statements, 3, "statements"},
      {"our reader copying the rows off the pages", Damage::FirstPage, RepairPhase::PageReader, 40},
      {"our reader adding the rows the library missed", Damage::Middle, RepairPhase::PageReader, 40},
      {"the checks of the new file", Damage::FirstPage, RepairPhase::Checks, 40},
      {"the sync of the new file", Damage::Middle, RepairPhase::Sync, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& e : fs::directory_iterator(dir.path())) fs::remove_all(e.path());
    fs::copy_file(whole(), file);
    switch (c.damage) {
      case Damage::FirstPageZeroed: {
        std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
        out.write(std::string(4096, '\0').data(), 4096);
        break;
      }
      case Damage::FirstPage: damage_first_page(file); break;
      case Damage::Middle: damage_middle(file); break;
    }
    const std::string damaged = read_file(file);
    const fs::path pids = dir.path() / "sqlite3.pids";
    RepairOptions options;
    if (c.slow_sqlite3) options.sqlite3_program = slow_sqlite3(dir.path(), c.slow_sqlite3, pids).string();

    RepairOutcome outcome = RecoveryReport{};
    {
      QuitDuring quit(c.during, c.asks);
      options.stop = quit.stop();
      outcome = rebuild_database_file(file, test_instant(), options);
      ASSERT_TRUE(quit.quit) << "the step never asked for the quit";
      ASSERT_FALSE(quit.began.empty());
      EXPECT_EQ(quit.began.back(), c.during) << "a step began after the quit";
    }
    ASSERT_TRUE(std::holds_alternative<RepairFailed>(outcome));
    EXPECT_EQ(std::get<RepairFailed>(outcome).why, RepairFailure::Stopped) << std::get<RepairFailed>(outcome).detail;
    EXPECT_EQ(read_file(file), damaged);
    EXPECT_EQ(partial_rebuilds(file), std::vector<fs::path>{});
    EXPECT_FALSE(fs::exists(rebuilt_path(file)));
    EXPECT_EQ(kept_aside(dir.path()), std::vector<fs::path>{});
    if (c.slow_sqlite3) {
      std::ifstream in(pids);
      for (pid_t pid; in >> pid;) EXPECT_NE(::kill(pid, 0), 0) << "the rebuild's sqlite3 " << pid << " outlived the quit";
    }

    RepairOptions again;
    auto next = rebuild_database_file(file, test_instant(), again);
    ASSERT_TRUE(std::holds_alternative<RecoveryReport>(next)) << std::get<RepairFailed>(next).detail;
    EXPECT_TRUE(integrity_ok(file));
    EXPECT_EQ(read_file(std::get<RecoveryReport>(next).kept_as), damaged);
  }
}

// Once the rebuilt file is complete the swap is never stopped: the quit finds the whole new file
// in place, the damaged one kept aside.
TEST_F(RebuildStopped, AQuitAsTheSwapBeginsFindsTheWholeNewFileInPlace) {
  fs::copy_file(whole(), file);
  damage_middle(file);
  const std::string damaged = read_file(file);
  QuitDuring quit(RepairPhase::Swap, 0);
  RepairOptions options;
  options.stop = quit.stop();
  auto outcome = rebuild_database_file(file, test_instant(), options);
  ASSERT_TRUE(std::holds_alternative<RecoveryReport>(outcome)) << std::get<RepairFailed>(outcome).detail;
  EXPECT_EQ(quit.began.back(), RepairPhase::Swap);
  EXPECT_TRUE(integrity_ok(file));
  EXPECT_NE(read_file(file), damaged);
  EXPECT_EQ(read_file(std::get<RecoveryReport>(outcome).kept_as), damaged);
  EXPECT_EQ(partial_rebuilds(file), std::vector<fs::path>{});
  EXPECT_FALSE(fs::exists(rebuilt_path(file)));
}

}  // namespace
}  // namespace quillo::testing
