/*
 * Runs the project and task queries against a real database, opened for each test in a temporary
 * folder with a fixed clock, so that stamped times can be compared as exact text. Rows go in
 * through insert_project, or through raw SQL where a test needs a state of its own choosing. What
 * the functions answer is checked field by field, and in places against a second read of the same
 * row.
 */
#include <gtest/gtest.h>

#include "db/db_test_support.hpp"
#include "db/projects.hpp"
#include "db/tasks.hpp"

namespace quillo::testing {
namespace {

class Stores : public ::testing::Test {
protected:
  void SetUp() override {
    db = open_ok(dir, clock);
    // Cleared so that positions and colours count from an empty table.
    exec_ok(db, Stmt("DELETE FROM projects"));
  }
  Project create(std::string name, std::optional<std::string> color = std::nullopt) {
    ProjectCreate input;
    input.name = std::move(name);
    input.color = std::move(color);
    auto p = insert_project(db, clock.now(), input);
    EXPECT_TRUE(p.ok()) << p.error().to_string();
    return p.ok() ? p.value() : Project{};
  }
  // Members are destroyed in reverse order, so db goes before the clock and the folder it was
  // opened with.
  TempDir dir;
  FixedClock clock{test_instant()};
  Db db;
};

TEST_F(Stores, InsertProjectStoresAndAnswersTheRow) {
  ProjectCreate input{"Work", std::nullopt, std::string("ACME"), std::string("client work"), std::string("a,b")};
  auto p = insert_project(db, clock.now(), input).value();
  EXPECT_EQ(p.name, "Work");
  EXPECT_EQ(p.color, "#7C5CFF");
  EXPECT_EQ(p.client_name, "ACME");
  EXPECT_EQ(p.description, "client work");
  EXPECT_EQ(p.keywords, "a,b");
  EXPECT_EQ(p.archived, 0);
  EXPECT_EQ(p.position, 1);
  EXPECT_EQ(p.created_at, "2025-01-02T03:04:05+00:00");
  EXPECT_EQ(get_project(db, p.id).value(), p);
}

TEST_F(Stores, PositionsFollowTheLargestAndColoursTheCount) {
  // A given colour is stored as it is, even empty.
  EXPECT_EQ(create("empty colour", "").color, "");
  for (int i = 1; i < 12; ++i) create("p" + std::to_string(i));
  exec_ok(db, Stmt("UPDATE projects SET archived = 1 WHERE name = 'p3'"));
  // 12 stored (archived included): the palette starts over; 13: its second colour.
  auto twelfth = create("again");
  EXPECT_EQ(twelfth.color, "#7C5CFF");
  EXPECT_EQ(twelfth.position, 13);
  EXPECT_EQ(create("next").color, "#22C55E");

  exec_ok(db, Stmt("DELETE FROM projects WHERE name = 'next'"));
  // 'next' held 14; with it gone the largest is 13 again, so 14 is given a second time.
  EXPECT_EQ(create("reuses a position").position, 14);
  exec_ok(db, Stmt("UPDATE projects SET position = 40 WHERE name = 'p5'"));
  // Fourteen rows are stored but the largest position is 40, which shows that the row count plays
  // no part.
  EXPECT_EQ(create("after the largest").position, 41);
}

TEST_F(Stores, InsertProjectFailureIsDb) {
  exec_ok(db, Stmt("DROP TABLE projects"));
  ProjectCreate input;
  input.name = "X";
  auto p = insert_project(db, clock.now(), input);
  ASSERT_FALSE(p.ok());
  EXPECT_EQ(p.error().kind(), AppError::Kind::Db);
}

TEST_F(Stores, GetProjectByExactId) {
  auto p = create("Home");
  // Differs from the stored id in letter case alone, so an answer would mean that case is ignored.
  auto upper = p.id;
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  auto missing = get_project(db, upper);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), AppError::not_found());
}

TEST_F(Stores, MarkTaskDoneStampsCompletionAndKeepsTheRest) {
  auto p = create("Home");
  // Fields beyond the status are filled in, so that one cleared or reset by the update would show.
  exec_ok(db, Stmt("INSERT INTO tasks (id,project_id,title,status,position,created_at,started_at,actual_seconds,"
                   "scheduled_for_date,pinned) VALUES ('t1',?1,'Do it','skipped',4,'c','s',120,'2025-01-02',1)")
                  .text(p.id));
  auto done = mark_task_done(db, clock.now(), "t1").value();
  EXPECT_EQ(done.status, "done");
  EXPECT_EQ(done.completed_at, "2025-01-02T03:04:05+00:00");
  EXPECT_EQ(done.started_at, "s");
  EXPECT_EQ(done.actual_seconds, 120);
  EXPECT_EQ(done.position, 4);
  EXPECT_EQ(done.scheduled_for_date, "2025-01-02");
  EXPECT_EQ(done.pinned, 1);
  EXPECT_EQ(get_task(db, "t1").value(), done);

  // Done again: a later completion time.
  clock.advance(std::chrono::milliseconds(1500));
  // 1.5 seconds after 03:04:05; the fraction is written now that it is not zero.
  EXPECT_EQ(mark_task_done(db, clock.now(), "t1").value().completed_at, "2025-01-02T03:04:06.500+00:00");

  auto missing = mark_task_done(db, clock.now(), "nope");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), AppError::not_found());
}

}  // namespace
}  // namespace quillo::testing
