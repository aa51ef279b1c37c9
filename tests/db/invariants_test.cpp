/*
 * Checks that misuse of statements, transactions and threads stops the process with a named
 * message. Nothing here is built unless QUILLO_INVARIANTS_CHECKED is set. Each EXPECT_DEATH body
 * runs in a child process, so the counts that follow one see only what the parent itself wrote.
 */
#include <gtest/gtest.h>

#include <thread>

#include "db/db_test_support.hpp"
#include "log/invariant.hpp"

namespace quillo::testing {
namespace {

#if QUILLO_INVARIANTS_CHECKED

class Invariants : public ::testing::Test {
protected:
  void SetUp() override {
    // This style starts the test binary anew for each child, so SetUp runs again there.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto opened = Db::open(db_file(dir));
    ASSERT_TRUE(opened.ok()) << opened.error().to_string();
    db = opened.value();
    exec_ok(db, Stmt("CREATE TABLE kv (k TEXT PRIMARY KEY, v INTEGER)"));
  }
  // Declared before db so that it is destroyed after it: the database file lies in this folder.
  TempDir dir;
  Db db;
};

TEST_F(Invariants, AStatementGetsExactlyOneValuePerParameter) {
  // The right count passes, positional and named alike.
  EXPECT_TRUE(db_execute(db, Stmt("INSERT INTO kv VALUES (?1, ?2)").text("a").integer(1)).ok());
  EXPECT_TRUE(db_execute(db, Stmt("INSERT INTO kv VALUES (:k, :v)").named(":k", "b").named(":v", std::int64_t{2})).ok());
  EXPECT_EQ(count(db, "SELECT COUNT(*) FROM kv"), 2);

  // Too few values, too many, then the right number under a wrong name, which has its own message.
  EXPECT_DEATH((void)db_execute(db, Stmt("INSERT INTO kv VALUES (?1, ?2)").text("c")),
               "exactly one value per parameter");
  EXPECT_DEATH((void)db_execute(db, Stmt("INSERT INTO kv VALUES (?1, 3)").text("c").integer(3)),
               "exactly one value per parameter");
  EXPECT_DEATH((void)db_execute(db, Stmt("INSERT INTO kv VALUES (:k, 3)").named(":key", "c")),
               "names a parameter of its statement");
}

TEST_F(Invariants, ATransactionIsNotUsedAfterCommit) {
  auto tx = db_begin_transaction(db);
  ASSERT_TRUE(tx.ok());
  ASSERT_TRUE(db_execute(tx.value(), Stmt("INSERT INTO kv VALUES ('a', 1)")).ok());
  ASSERT_TRUE(tx.value().commit().ok());
  EXPECT_DEATH((void)db_execute(tx.value(), Stmt("INSERT INTO kv VALUES ('b', 2)")), "not used after commit");
  EXPECT_EQ(count(db, "SELECT COUNT(*) FROM kv"), 1);
}

TEST(MainThreadOnly, StopsOnAnotherThreadOnceTheMainThreadIsNoted) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Nothing noted (no shell): every thread passes.
  std::thread([] { QUILLO_MAIN_THREAD_ONLY(); }).join();
  // The main thread is noted inside the child only, so the test process still has none noted
  // afterwards.
  EXPECT_DEATH(
      {
        log::note_main_thread(std::this_thread::get_id());
        QUILLO_MAIN_THREAD_ONLY();
        std::thread([] { QUILLO_MAIN_THREAD_ONLY(); }).join();
      },
      "main thread only");
}

#endif

}  // namespace
}  // namespace quillo::testing
