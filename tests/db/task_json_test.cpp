#include <gtest/gtest.h>

#include "commands/task_fixture.hpp"
#include "db/task_json.hpp"
#include "db/tasks.hpp"
#include "model/json_forms.hpp"

namespace quillo::testing {
namespace {

using TaskJson = TaskCommands;

// The written list must be the very text the record path gives, whatever the stored text holds.
TEST_F(TaskJson, WrittenListEqualsTheRecordForm) {
  std::string awkward = std::string("quote \" backslash \\ slash / nul ") + '\0' + " bell \x07 del \x7f tab \t "
                        "cr \r lf \n ff \f bs \b e\u0301 \u00e9 \u4e2d \U0001F600 end";
  for (int i = 0; i < 3; ++i) task(awkward + std::to_string(i), {{"notes", awkward}, {"estimated_minutes", i}});
  exec("UPDATE tasks SET estimated_minutes = -estimated_minutes");  // as older versions may have stored
  task("plain");
  exec("UPDATE tasks SET started_at = 'x', pinned = 1, estimated_minutes = NULL WHERE title = 'plain'");
  const Db& db = h.app().db;
  for (TaskFilter filter : {TaskFilter{}, TaskFilter{.project_id = project, .status = std::string("todo"), .include_archived = true}}) {
    auto records = select_tasks(db, filter);
    auto written = select_tasks_json(db, filter);
    ASSERT_TRUE(records.ok() && written.ok());
    EXPECT_EQ(written.value(), dump_json(Json(records.value())));
    // The table form holds the same records, member names once, then each row's values.
    auto table = select_tasks_json(db, filter, JsonRows::Table);
    ASSERT_TRUE(table.ok());
    const Json parsed = Json::parse(table.value());
    ASSERT_FALSE(records.value().empty());
    Json names = Json::array();
    const Json first(records.value().front());
    for (const auto& [name, value] : first.items()) names.push_back(name);
    EXPECT_EQ(parsed.front(), names);
    EXPECT_EQ(dump_json(records_of_table(parsed)), written.value());
  }
  auto none = select_tasks_json(db, TaskFilter{.date = std::string("no such day")});
  ASSERT_TRUE(none.ok());
  EXPECT_EQ(none.value(), "[]");
  auto no_rows = select_tasks_json(db, TaskFilter{.date = std::string("no such day")}, JsonRows::Table);
  ASSERT_TRUE(no_rows.ok());
  EXPECT_EQ(Json::parse(no_rows.value()).size(), 1u);  // the member names alone
  EXPECT_EQ(records_of_table(Json::parse(no_rows.value())), Json::array());
}

TEST_F(TaskJson, UndecodableRowsFailLikeTheRecordDecoder) {
  task("t");
  const Db& db = h.app().db;
  struct Case {
    const char* sql;
    const char* message;
  } cases[] = {
      {"UPDATE tasks SET title = CAST(X'C328' AS TEXT)",
       "database error: error occurred while decoding column \"title\": invalid utf-8 sequence"},
      {"UPDATE tasks SET priority = 'high'",
       "database error: error occurred while decoding column \"priority\": mismatched types; expected integer, "
       "found SQL type TEXT"},
      {"UPDATE tasks SET notes = X'00'",
       "database error: error occurred while decoding column \"notes\": mismatched types; expected text, found SQL "
       "type BLOB"},
  };
  for (const auto& c : cases) {
    exec("UPDATE tasks SET title = 't', priority = 3, notes = NULL");
    exec(c.sql);
    auto records = select_tasks(db, TaskFilter{});
    auto written = select_tasks_json(db, TaskFilter{});
    ASSERT_FALSE(records.ok()) << c.sql;
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.error().to_string(), c.message);
    EXPECT_EQ(records.error(), written.error());
    EXPECT_EQ(h.err("list_tasks", {{"filter", Json::object()}}), (Json{{"kind", "db"}, {"message", c.message}}));
  }
}

}  // namespace
}  // namespace quillo::testing
