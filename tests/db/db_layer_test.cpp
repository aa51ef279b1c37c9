#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include "db/db_test_support.hpp"
#include "fakes/recording_event_sink.hpp"

namespace quillo::testing {
namespace {

class DbLayer : public ::testing::Test {
protected:
  void SetUp() override {
    auto opened = Db::open(db_file(dir), options());
    ASSERT_TRUE(opened.ok()) << opened.error().to_string();
    db = opened.value();
    exec_ok(db, Stmt("CREATE TABLE kv (k TEXT PRIMARY KEY, v INTEGER NOT NULL)"));
    exec_ok(db, Stmt("INSERT INTO kv VALUES ('a', 1), ('b', 2)"));
  }
  virtual PoolOptions options() { return {}; }
  TempDir dir;
  Db db;
};

TEST_F(DbLayer, ExecuteReportsChangedRowsAndZeroForNoMatch) {
  EXPECT_EQ(db_execute(db, Stmt("UPDATE kv SET v = v + 1")).value(), 2u);
  EXPECT_EQ(db_execute(db, Stmt("DELETE FROM kv WHERE k = ?1").text("zzz")).value(), 0u);
  EXPECT_EQ(db_execute(db, Stmt("UPDATE kv SET v = 0 WHERE k = ?1").text("nope")).value(), 0u);
}

TEST_F(DbLayer, FailuresAreDbErrorsWithTheDatabaseText) {
  auto dup = db_execute(db, Stmt("INSERT INTO kv VALUES ('a', 3)"));
  ASSERT_FALSE(dup.ok());
  EXPECT_EQ(dup.error().kind(), AppError::Kind::Db);
  EXPECT_NE(dup.error().to_string().find("UNIQUE constraint failed: kv.k"), std::string::npos);
  auto bad = db_fetch_all_rows(db, Stmt("SELECT nothing FROM kv"));
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().kind(), AppError::Kind::Db);
}

TEST_F(DbLayer, ScalarNeedsARow) {
  EXPECT_EQ(db_fetch_scalar(db, Stmt("SELECT COUNT(*) FROM kv WHERE k = 'zzz'")).value(), 0);
  EXPECT_EQ(db_fetch_scalar(db, Stmt("SELECT COALESCE(MAX(v),-1)+1 FROM kv")).value(), 3);
  auto none = db_fetch_scalar(db, Stmt("SELECT v FROM kv WHERE k = 'zzz'"));
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error().kind(), AppError::Kind::Db);
}

TEST_F(DbLayer, OptionalFetchesTakeTheFirstRowOnly) {
  EXPECT_EQ(fetch_optional_text(db, Stmt("SELECT k FROM kv ORDER BY k DESC")).value(), "b");
  EXPECT_EQ(fetch_optional_text(db, Stmt("SELECT k FROM kv WHERE v > 5")).value(), std::nullopt);
  auto row = db_fetch_optional_row(db, Stmt("SELECT * FROM kv ORDER BY k")).value();
  ASSERT_TRUE(row);
  EXPECT_EQ(row->text("k"), "a");
  EXPECT_EQ(row->i64("v"), 1);
  auto all = db_fetch_all_rows(db, Stmt("SELECT k FROM kv ORDER BY k DESC")).value();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[1].text("k"), "a");
}

TEST_F(DbLayer, OnlyDeclaredParametersAreBound) {
  // A statement assembled from optional pieces may name fewer parameters than were bound: in a
  // release build the extra values are dropped; the sanitizer build stops at them as a fault.
  auto fetch = [&] { return db_fetch_all_rows(db, Stmt("SELECT k FROM kv WHERE k = ?1").text("a").text("unused").integer(7)); };
#if QUILLO_INVARIANTS_CHECKED
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH((void)fetch(), "exactly one value per parameter");
#else
  auto rows = fetch();
  ASSERT_TRUE(rows.ok()) << rows.error().to_string();
  EXPECT_EQ(rows.value().size(), 1u);
#endif
}

TEST_F(DbLayer, DecodeFailureFailsTheWholeFetch) {
  exec_ok(db, Stmt("CREATE TABLE mixed (n INTEGER)"));
  exec_ok(db, Stmt("INSERT INTO mixed VALUES (1), ('not a number')"));
  auto all = db_fetch_all(db, Stmt("SELECT n FROM mixed ORDER BY rowid"), [](const Row& r) { return r.i64("n"); });
  ASSERT_FALSE(all.ok());
  EXPECT_EQ(all.error().kind(), AppError::Kind::Db);
  EXPECT_NE(all.error().detail().find("\"n\""), std::string::npos) << all.error().detail();
}

TEST_F(DbLayer, TransactionTakesTheWriteLockUpFrontAndCommits) {
  auto tx = db_begin_transaction(db);
  ASSERT_TRUE(tx.ok()) << tx.error().to_string();
  EXPECT_EQ(sqlite3_txn_state(db_handle(tx.value().conn()), nullptr), SQLITE_TXN_WRITE);
  ASSERT_TRUE(db_execute(tx.value(), Stmt("INSERT INTO kv VALUES ('c', 3)")).ok());
  ASSERT_TRUE(db_commit_transaction(tx.value()).ok());
  EXPECT_EQ(count(db, "SELECT COUNT(*) FROM kv"), 3);
}

TEST_F(DbLayer, FailedSecondStatementLeavesTheFirstUndone) {
  auto apply = [&]() -> Status {
    Tx tx = QTRY(db_begin_transaction(db));
    QTRY(db_execute(tx, Stmt("UPDATE kv SET v = 100 WHERE k = 'a'")));
    QTRY(db_execute(tx, Stmt("INSERT INTO kv VALUES ('b', 5)")));  // duplicate key
    return tx.commit();
  };
  auto st = apply();
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().kind(), AppError::Kind::Db);
  EXPECT_EQ(count(db, "SELECT v FROM kv WHERE k = 'a'"), 1);
  // The connection came back usable, with no transaction left open on it.
  ASSERT_TRUE(db_begin_transaction(db).ok());
  EXPECT_EQ(db_execute(db, Stmt("UPDATE kv SET v = 7 WHERE k = 'a'")).value(), 1u);
}

TEST_F(DbLayer, AReadSnapshotSeesOneStateAndEndsWhateverItsWorkAnswers) {
  auto sum = [](Connection& conn) {
    std::int64_t v = -1;
    EXPECT_TRUE(db_run(conn, Stmt("SELECT SUM(v) FROM kv"), [&](const Row& r) { v = r.i64_at(0); }).ok());
    return v;
  };
  std::vector<std::int64_t> seen;
  auto read = db_read_snapshot(db, [&](Connection& conn) -> Status {
    seen.push_back(sum(conn));
    // Written on another connection meanwhile: the read still sees the state it began with.
    EXPECT_EQ(db_execute(db, Stmt("UPDATE kv SET v = 10 WHERE k = 'a'")).value(), 1u);
    seen.push_back(sum(conn));
    return {};
  });
  ASSERT_TRUE(read.ok()) << read.error().to_string();
  EXPECT_EQ(seen, (std::vector<std::int64_t>{3, 3}));
  // A failing read answers its error, and its connection comes back with no transaction open.
  auto failed = db_read_snapshot(db, [&](Connection& conn) -> Status {
    QTRY(db_run(conn, Stmt("SELECT nothing FROM kv"), nullptr));
    return {};
  });
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().kind(), AppError::Kind::Db);
  std::vector<Lease> every;
  for (int i = 0; i < 8; ++i) every.push_back(db.acquire().value());
  for (auto& lease : every) EXPECT_TRUE(sqlite3_get_autocommit(db_handle(*lease)));
  every.clear();
  EXPECT_EQ(count(db, "SELECT SUM(v) FROM kv"), 12);
}

class SmallPool : public DbLayer {
protected:
  PoolOptions options() override {
    PoolOptions o;
    o.acquire_timeout = std::chrono::milliseconds(300);
    return o;
  }
};

TEST_F(SmallPool, NinthCallerTimesOutWhileEightConnectionsAreHeld) {
  std::vector<Lease> held;
  for (int i = 0; i < 8; ++i) held.push_back(db.acquire().value());
  EXPECT_EQ(db.open_connections(), 8);
  auto ninth = db_fetch_scalar(db, Stmt("SELECT 1"));
  ASSERT_FALSE(ninth.ok());
  EXPECT_EQ(ninth.error().to_string(), "database error: pool timed out while waiting for an open connection");
  held.pop_back();
  EXPECT_EQ(db_fetch_scalar(db, Stmt("SELECT 1")).value(), 1);
  EXPECT_LE(db.open_connections(), 8);
}

TEST_F(DbLayer, NinthCallerWaitsForAReturnedConnection) {
  std::vector<Lease> held;
  for (int i = 0; i < 8; ++i) held.push_back(db.acquire().value());
  std::atomic<bool> done{false};
  Result<std::int64_t> ninth = AppError::internal("not run");
  std::thread waiter([&] {
    ninth = db_fetch_scalar(db, Stmt("SELECT COUNT(*) FROM kv"));
    done = true;
  });
  ASSERT_TRUE(eventually([&] { return db.waiting_callers() == 1; })) << "the ninth caller waiting for a connection";
  EXPECT_FALSE(done.load());  // nothing free to serve it yet
  held.pop_back();
  waiter.join();
  ASSERT_TRUE(ninth.ok()) << ninth.error().to_string();
  EXPECT_EQ(ninth.value(), 2);
}

// SQLite gives a waiting writer up after its busy timeout; a writer in this process waits for its
// turn instead, however long the writer before it takes.
class ShortBusyTimeout : public DbLayer {
protected:
  PoolOptions options() override {
    PoolOptions o;
    o.busy_timeout = std::chrono::milliseconds(50);
    return o;
  }
};

TEST_F(ShortBusyTimeout, WritersWaitTheirTurnPastTheBusyTimeout) {
  auto tx = db_begin_transaction(db);
  ASSERT_TRUE(tx.ok()) << tx.error().to_string();
  ASSERT_TRUE(db_execute(tx.value(), Stmt("UPDATE kv SET v = 10 WHERE k = 'a'")).ok());
  Result<std::uint64_t> single = AppError::internal("not run");
  Status other_tx = AppError::internal("not run");
  std::atomic<int> done{0};
  std::thread autocommit([&] {
    single = db_execute(db, Stmt("UPDATE kv SET v = v + 1 WHERE k = 'a'"));
    ++done;
  });
  std::thread transaction([&] {
    other_tx = [&]() -> Status {
      Tx t = QTRY(db_begin_transaction(db));
      QTRY(db_execute(t, Stmt("UPDATE kv SET v = v * 2 WHERE k = 'b'")));
      return t.commit();
    }();
    ++done;
  });
  // Both writers wait for their turn, and go on waiting well past the busy timeout (a lower
  // bound: a loaded machine only waits longer); readers are never held up by them.
  for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
       db.waiting_writers() < 2 && std::chrono::steady_clock::now() < until;)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(db.waiting_writers(), 2u);
  for (int i = 0; i < 5; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    EXPECT_EQ(count(db, "SELECT v FROM kv WHERE k = 'a'"), 1);
  }
  EXPECT_EQ(done.load(), 0);
  EXPECT_EQ(db.waiting_writers(), 2u);
  ASSERT_TRUE(tx.value().commit().ok());
  autocommit.join();
  transaction.join();
  ASSERT_TRUE(single.ok()) << single.error().to_string();
  ASSERT_TRUE(other_tx.ok()) << other_tx.error().to_string();
  EXPECT_EQ(count(db, "SELECT v FROM kv WHERE k = 'a'"), 11);
  EXPECT_EQ(count(db, "SELECT v FROM kv WHERE k = 'b'"), 4);
}

TEST_F(DbLayer, AWriteInsideThisThreadsOwnTransactionIsRefusedAtOnce) {
  auto tx = db_begin_transaction(db);
  ASSERT_TRUE(tx.ok());
  auto nested = db_execute(db, Stmt("UPDATE kv SET v = 5"));
  ASSERT_FALSE(nested.ok());
  EXPECT_EQ(nested.error().kind(), AppError::Kind::Db);
  EXPECT_FALSE(db_begin_transaction(db).ok());
  // Reading beside it is fine, and so is writing once it has ended.
  EXPECT_EQ(count(db, "SELECT COUNT(*) FROM kv"), 2);
  ASSERT_TRUE(tx.value().commit().ok());
  EXPECT_TRUE(db_execute(db, Stmt("UPDATE kv SET v = 5")).ok());
}

// "db.sqlite" copied alone, as a user backing it up would, opened and asked for the kv rows.
std::int64_t rows_in_file_alone(const TempDir& dir, const std::string& name) {
  return count_in_file_alone(db_file(dir), dir.path() / name, "SELECT COUNT(*) FROM kv");
}

void insert_rows(const Db& db, int from, int count) {
  for (int i = from; i < from + count; ++i)
    exec_ok(db, Stmt("INSERT INTO kv VALUES (?1, ?2)").text("k" + std::to_string(i)).integer(i));
}

TEST_F(DbLayer, CloseFoldsTheLogSoTheFileAloneHoldsEverything) {
  insert_rows(db, 0, 300);
  // While connections stay open the rows live in the log: the file alone lacks even the table.
  EXPECT_EQ(rows_in_file_alone(dir, "before.sqlite"), -1);
  // A reader still busy when the close begins is waited for.
  std::thread reader([&, lease = std::move(db.acquire()).value()]() mutable {
    EXPECT_TRUE(eventually([&] { return db.holding_back(); })) << "the close holding new callers back";
    Lease back = std::move(lease);
  });
  ASSERT_TRUE(db.close().ok());
  reader.join();
  EXPECT_EQ(db.open_connections(), 0);
  EXPECT_EQ(rows_in_file_alone(dir, "after.sqlite"), 302);
  std::error_code ec;
  EXPECT_EQ(std::filesystem::exists(db_file(dir).string() + "-wal", ec) ? std::filesystem::file_size(db_file(dir).string() + "-wal") : 0u, 0u);
  // Every quit closes early and again at the very end: the second finds nothing to do.
  ASSERT_TRUE(db.close().ok());
  EXPECT_EQ(db.open_connections(), 0);
  EXPECT_FALSE(std::filesystem::exists(db_file(dir).string() + "-wal", ec));
  auto late = db_execute(db, Stmt("INSERT INTO kv VALUES ('late', 1)"));
  ASSERT_FALSE(late.ok());
  EXPECT_EQ(late.error().kind(), AppError::Kind::Db);
  EXPECT_NE(late.error().to_string().find("closed"), std::string::npos) << late.error().to_string();
  // A restart that could not exec runs on.
  db.reopen();
  insert_rows(db, 300, 1);
  EXPECT_EQ(count(db, "SELECT COUNT(*) FROM kv"), 303);
}

TEST_F(DbLayer, TheLogIsFoldedOnceWritesPauseOrAtTheLatestAfterAWhile) {
  using std::chrono::hours;
  using std::chrono::milliseconds;
  ASSERT_TRUE(db.fold_log(milliseconds(0), hours(1)).ok());
  insert_rows(db, 0, 200);
  // Still being written (nothing quiet for an hour) and folded a moment ago: left for later.
  EXPECT_EQ(db.fold_log(hours(1), hours(1)).value(), false);
  EXPECT_EQ(rows_in_file_alone(dir, "busy.sqlite"), 2);  // the two of SetUp, folded above
  EXPECT_EQ(db.fold_log(milliseconds(0), hours(1)).value(), true);
  EXPECT_EQ(rows_in_file_alone(dir, "quiet.sqlite"), 202);
  // Nothing new written: nothing to do.
  EXPECT_EQ(db.fold_log(milliseconds(0), milliseconds(0)).value(), false);
  // Writes that never pause are folded all the same once the last fold is long enough ago.
  insert_rows(db, 200, 1);
  EXPECT_EQ(db.fold_log(hours(1), milliseconds(0)).value(), true);
  EXPECT_EQ(rows_in_file_alone(dir, "later.sqlite"), 203);
}

// Commits that each leave some 60 pages of the log: a few of them are past SQLite's own mark
// for folding (1000 pages).
constexpr int kGrowingCommits = 24;
constexpr int kRowsPerCommit = 60;

void write_growing_log(const Db& db) {
  exec_ok(db, Stmt("CREATE TABLE blobs (n INTEGER PRIMARY KEY, b BLOB NOT NULL)"));
  for (int i = 0; i < kGrowingCommits; ++i)
    exec_ok(db, Stmt("INSERT INTO blobs (b) SELECT randomblob(3000) FROM "
                     "(WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < ?1) SELECT x FROM c)")
                    .integer(kRowsPerCommit));
}

// The blob rows "db.sqlite" alone holds now (a fresh copy each time); -1 while the table is only
// in the log.
std::int64_t blobs_in_file_alone(const TempDir& dir) {
  const auto copy = dir.path() / "alone.sqlite";
  std::error_code ec;
  std::filesystem::remove(copy, ec);
  return count_in_file_alone(db_file(dir), copy, "SELECT COUNT(*) FROM blobs");
}

// A pool whose folder folds the log once a commit leaves `Pages` new pages in it (0: never).
template <int Pages>
class WithFoldMark : public DbLayer {
protected:
  PoolOptions options() override {
    PoolOptions o;
    o.fold_pages = Pages;
    return o;
  }
};
using NoFolder = WithFoldMark<0>;
using SmallFoldMark = WithFoldMark<50>;

// A commit never folds the log itself, in the writer's turn: however long the log grows, only
// the pool's folder, the timed fold and the close put it into the file.
TEST_F(NoFolder, NoCommitFoldsTheLogItselfHoweverLongItGrows) {
  write_growing_log(db);
  EXPECT_EQ(blobs_in_file_alone(dir), -1);
  EXPECT_EQ(db.growth_folds(), 0u);
  ASSERT_TRUE(db.close().ok());
  EXPECT_EQ(blobs_in_file_alone(dir), kGrowingCommits * kRowsPerCommit);
}

// Each commit that leaves the log past the mark wakes the folder, which folds it beside the
// writers; a fold begun after the last commit brings the file alone up to date, and the quit's
// close still leaves it whole with no log beside it.
TEST_F(SmallFoldMark, TheFolderFoldsTheGrownLogWhileWritesGoOnAndTheCloseStillFoldsTheRest) {
  write_growing_log(db);
  EXPECT_TRUE(eventually([&] { return blobs_in_file_alone(dir) == kGrowingCommits * kRowsPerCommit; },
                         std::chrono::seconds(60)))
      << "the folder folding the log into the file; folds so far: " << db.growth_folds();
  EXPECT_GE(db.growth_folds(), 1u);
  insert_rows(db, 0, 10);
  ASSERT_TRUE(db.close().ok());
  EXPECT_EQ(rows_in_file_alone(dir, "closed.sqlite"), 12);
  std::error_code ec;
  EXPECT_FALSE(std::filesystem::exists(db_file(dir).string() + "-wal", ec));
}

// After a whole fold the log begins again from its start; a commit that then leaves as many
// pages as the last one did (or a few more) is new all the same, and is folded too.
TEST_F(SmallFoldMark, ALogBegunAgainIsFoldedEvenWhenItHoldsAsManyPagesAsBefore) {
  exec_ok(db, Stmt("CREATE TABLE blobs (n INTEGER PRIMARY KEY, b BLOB NOT NULL)"));
  ASSERT_TRUE(db.fold_whole_log().ok());
  const char* insert =
      "INSERT INTO blobs (b) SELECT randomblob(3000) FROM "
      "(WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < ?1) SELECT x FROM c)";
  exec_ok(db, Stmt(insert).integer(60));
  ASSERT_TRUE(eventually([&] { return blobs_in_file_alone(dir) == 60; }, std::chrono::seconds(60)));
  // About ten pages more than the first, well under the mark of 50 new pages.
  exec_ok(db, Stmt(insert).integer(70));
  EXPECT_TRUE(eventually([&] { return blobs_in_file_alone(dir) == 130; }, std::chrono::seconds(30)))
      << "the second commit, in the log begun again, folded; folds so far: " << db.growth_folds();
}

// A pool that folds its log every 20 pages and starts it over past 100, where reads wait up to
// `WaitMs` for the reads under way.
template <int WaitMs>
class SmallLogLimit : public DbLayer {
protected:
  void SetUp() override {
    DbLayer::SetUp();
    exec_ok(db, Stmt("CREATE TABLE blobs (n INTEGER PRIMARY KEY, b BLOB NOT NULL)"));
  }
  PoolOptions options() override {
    PoolOptions o;
    o.fold_pages = 20;
    o.log_limit_pages = 100;
    o.log_restart_wait = std::chrono::milliseconds(WaitMs);
    return o;
  }
  // A commit of some 20 pages of the log.
  void commit_pages() {
    exec_ok(db, Stmt("INSERT INTO blobs (b) SELECT randomblob(3000) FROM "
                     "(WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 20) SELECT x FROM c)"));
  }
  std::uintmax_t log_bytes() { return std::filesystem::file_size(db_file(dir).string() + "-wal"); }

  // A read under way, stopped at its first row until let go.
  struct HeldRead {
    std::mutex mu;
    std::condition_variable cv;
    bool reading = false, go = false;
    std::thread thread;
    void start(const Db& db) {
      thread = std::thread([this, db] {
        auto read = db_stream(db, Stmt("SELECT n FROM blobs"), [this](sqlite3_stmt*) {
          std::unique_lock lock(mu);
          if (reading) return;
          reading = true;
          cv.notify_all();
          cv.wait(lock, [&] { return go; });
        });
        EXPECT_TRUE(read.ok()) << read.error().to_string();
      });
      std::unique_lock lock(mu);
      cv.wait(lock, [&] { return reading; });
    }
    void let_go() {
      {
        std::lock_guard lock(mu);
        go = true;
        cv.notify_all();
      }
      if (thread.joinable()) thread.join();
    }
    ~HeldRead() { let_go(); }
  };
};
using PatientLogLimit = SmallLogLimit<600'000>;
using HastyLogLimit = SmallLogLimit<50>;

// A read under way keeps its place in the log, so the log cannot start over while it runs: the
// pool holds new reads back until it ends, while writers go on, then starts the log over, and
// the next commit is written at the log's beginning.
TEST_F(PatientLogLimit, AReadUnderWayHoldsNewReadsButNoWriterUntilTheLogStartsOver) {
  commit_pages();
  HeldRead held;
  held.start(db);
  for (int i = 0; i < 8; ++i) commit_pages();
  ASSERT_TRUE(eventually([&] { return db.holding_reads_back(); }, std::chrono::seconds(60)));

  auto single = std::async(std::launch::async, [&] { return db_execute(db, Stmt("INSERT INTO kv VALUES ('c', 3)")); });
  auto transaction = std::async(std::launch::async, [&]() -> Status {
    auto tx = QTRY(db_begin_transaction(db));
    QTRY(db_execute(tx, Stmt("INSERT INTO kv VALUES ('d', 4)")));
    return tx.commit();
  });
  auto answered = [](const auto& future) { return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready; };
  EXPECT_TRUE(eventually([&] { return answered(single); }, std::chrono::seconds(60))) << "a statement's write";
  EXPECT_TRUE(eventually([&] { return answered(transaction); }, std::chrono::seconds(60))) << "a transaction's";
  EXPECT_TRUE(single.get().ok());
  EXPECT_TRUE(transaction.get().ok());

  auto later = std::async(std::launch::async, [&] { return db_fetch_scalar(db, Stmt("SELECT COUNT(*) FROM kv")); });
  EXPECT_TRUE(eventually([&] { return db.waiting_callers() == 1; })) << "a read begun meanwhile waits";
  EXPECT_EQ(db.logs_started_over(), 0u);

  held.let_go();
  EXPECT_TRUE(eventually([&] { return db.logs_started_over() >= 1; }, std::chrono::seconds(60)));
  auto counted = later.get();
  ASSERT_TRUE(counted.ok()) << counted.error().to_string();
  EXPECT_EQ(counted.value(), 4);
  EXPECT_FALSE(db.holding_reads_back());
  const auto before = log_bytes();
  exec_ok(db, Stmt("INSERT INTO kv VALUES ('e', 5)"));
  EXPECT_EQ(log_bytes(), before) << "the commit after the start over is written at the log's beginning";
}

// A read that does not end holds other reads back only for the wait; once it has ended, a later
// try starts the log over.
TEST_F(HastyLogLimit, AReadThatGoesOnHoldsOtherReadsOnlyForTheWait) {
  commit_pages();
  HeldRead held;
  held.start(db);
  for (int i = 0; i < 12; ++i) commit_pages();
  EXPECT_EQ(count(db, "SELECT COUNT(*) FROM blobs"), 13 * 20);
  EXPECT_EQ(db.logs_started_over(), 0u) << "not while a read keeps its place in the log";
  held.let_go();
  for (int i = 0; i < 300 && db.logs_started_over() == 0; ++i) commit_pages();
  EXPECT_TRUE(eventually([&] { return db.logs_started_over() >= 1; }, std::chrono::seconds(60)));
}

// A pool whose flushes of the write log, once held, each wait to be let go.
class HeldFlush : public DbLayer {
protected:
  struct Flushes {
    std::mutex mu;
    std::condition_variable cv;
    bool held = false, fails = false;
    int calls = 0, waiting = 0;
  };
  PoolOptions options() override {
    PoolOptions o;
    o.flush_log = [f = flushes](const std::filesystem::path&) {
      std::unique_lock lock(f->mu);
      ++f->calls;
      ++f->waiting;
      f->cv.notify_all();
      f->cv.wait(lock, [&] { return !f->held; });
      --f->waiting;
      return !f->fails;
    };
    return o;
  }
  void fail(bool fails) {
    std::lock_guard lock(flushes->mu);
    flushes->fails = fails;
  }
  int flush_calls() {
    std::lock_guard lock(flushes->mu);
    return flushes->calls;
  }
  int flushes_waiting() {
    std::lock_guard lock(flushes->mu);
    return flushes->waiting;
  }
  void hold(bool held) {
    std::lock_guard lock(flushes->mu);
    flushes->held = held;
    flushes->cv.notify_all();
  }
  std::shared_ptr<Flushes> flushes = std::make_shared<Flushes>();
};

// A write is done only once the log is on the disk, but the disk's flush is not part of the turn:
// the next writer commits meanwhile, and one flush covers every commit made before it began.
TEST_F(HeldFlush, AWriteIsDoneOnlyOnceFlushedAndTheNextWriterCommitsMeanwhile) {
  EXPECT_EQ(count(db, "PRAGMA synchronous"), 1) << "commits themselves do not flush the log";
  const int before = flush_calls();
  EXPECT_GE(before, 2) << "each of the set-up's writes was flushed";
  std::future<Result<std::uint64_t>> first, second;
  // Let go however the test ends, before the writers are waited for.
  struct LetGo {
    std::function<void()> go;
    ~LetGo() { go(); }
  } let_go{[this] { hold(false); }};
  hold(true);
  first = std::async(std::launch::async, [&] { return db_execute(db, Stmt("INSERT INTO kv VALUES ('c', 3)")); });
  ASSERT_TRUE(eventually([&] { return flushes_waiting() == 1; }));
  EXPECT_EQ(first.wait_for(std::chrono::seconds(0)), std::future_status::timeout) << "done before its flush";

  second = std::async(std::launch::async, [&] { return db_execute(db, Stmt("INSERT INTO kv VALUES ('d', 4)")); });
  EXPECT_TRUE(eventually([&] { return count(db, "SELECT COUNT(*) FROM kv WHERE k = 'd'") == 1; }))
      << "the second writer's commit, while the first one's flush is held";
  EXPECT_EQ(second.wait_for(std::chrono::seconds(0)), std::future_status::timeout) << "done before its flush";

  hold(false);
  ASSERT_TRUE(first.get().ok());
  ASSERT_TRUE(second.get().ok());
  // The first flush began before the second commit, so the second needed one of its own.
  EXPECT_EQ(flush_calls(), before + 2);
  { auto turn = db.take_write_turn(); }
  ASSERT_TRUE(db_fetch_all_rows(db, Stmt("SELECT * FROM kv")).ok());
  EXPECT_EQ(flush_calls(), before + 2) << "a turn or a read with nothing committed flushes nothing";
}

// The disk failing its flush: the write is in the log, which every read and the file hold, so
// it is answered as made, a statement's or a transaction's alike, and the failure is heard once
// for each flush; the writes after it are flushed as usual.
TEST_F(HeldFlush, AWriteWhoseFlushFailedIsMadeAndTheFailureHeard) {
  std::atomic<int> heard{0};
  db.on_flush_failed([&] { ++heard; });
  fail(true);
  EXPECT_TRUE(db_execute(db, Stmt("INSERT INTO kv VALUES ('c', 3)")).ok());
  EXPECT_EQ(heard.load(), 1);
  auto tx = db_begin_transaction(db);
  ASSERT_TRUE(tx.ok());
  ASSERT_TRUE(db_execute(tx.value(), Stmt("INSERT INTO kv VALUES ('d', 4)")).ok());
  EXPECT_TRUE(tx.value().commit().ok());
  EXPECT_EQ(heard.load(), 2);
  fail(false);
  EXPECT_TRUE(db_execute(db, Stmt("INSERT INTO kv VALUES ('e', 5)")).ok());
  EXPECT_EQ(heard.load(), 2);
  EXPECT_EQ(count(db, "SELECT COUNT(*) FROM kv"), 5);
}

TEST_F(DbLayer, ReplacingTheFileWaitsForLeasesThenOpensTheNewOne) {
  std::filesystem::path other = dir.path() / "other.sqlite";
  {
    auto o = Db::open(other);
    ASSERT_TRUE(o.ok());
    exec_ok(o.value(), Stmt("CREATE TABLE kv (k TEXT PRIMARY KEY, v INTEGER NOT NULL)"));
    exec_ok(o.value(), Stmt("INSERT INTO kv VALUES ('new', 9)"));
    ASSERT_TRUE(o.value().close().ok());
  }
  std::atomic<bool> returned{false};
  std::thread reader([&, lease = std::move(db.acquire()).value()]() mutable {
    EXPECT_TRUE(eventually([&] { return db.holding_back(); })) << "the swap holding new callers back";
    returned = true;
    Lease back = std::move(lease);
  });
  bool swapped_after_return = false;
  auto st = db.replace_file([&]() -> Status {
    swapped_after_return = returned.load();
    EXPECT_EQ(db.open_connections(), 0);
    std::filesystem::rename(other, db_file(dir));
    std::filesystem::remove(db_file(dir).string() + "-wal");
    std::filesystem::remove(db_file(dir).string() + "-shm");
    return {};
  });
  reader.join();
  ASSERT_TRUE(st.ok()) << st.error().to_string();
  EXPECT_TRUE(swapped_after_return);
  EXPECT_EQ(count(db, "SELECT COUNT(*) FROM kv"), 1);
  EXPECT_EQ(count(db, "SELECT v FROM kv WHERE k = 'new'"), 9);

  // A lease that never comes back leaves the file as it was.
  auto held = db.acquire();
  ASSERT_TRUE(held.ok());
  bool ran = false;
  auto refused = db.replace_file([&]() -> Status { ran = true; return {}; }, std::chrono::milliseconds(100));
  ASSERT_FALSE(refused.ok());
  EXPECT_FALSE(ran);
  held = AppError::internal("dropped");
  EXPECT_EQ(count(db, "SELECT v FROM kv WHERE k = 'new'"), 9);
}

TEST(Events, PayloadsAndNamesReachTheSink) {
  App app;
  auto sink = std::make_shared<RecordingEventSink>();
  app.events = sink;
  EXPECT_TRUE(emit_app_event(app, "task:updated").ok());
  EXPECT_TRUE(emit_string_event(app, "task:deleted", "id-1").ok());
  EXPECT_FALSE(emit_app_event(app, "bad name!").ok());
  auto events = sink->events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].payload, "null");
  EXPECT_EQ(events[1].json(), Json("id-1"));
  // No window at all: nothing to deliver to, and no failure.
  App bare;
  bare.events = nullptr;
  EXPECT_TRUE(emit_app_event(bare, "task:updated").ok());
}

}  // namespace
}  // namespace quillo::testing
