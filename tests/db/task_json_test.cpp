#include <gtest/gtest.h>

#include <map>

#include "commands/task_fixture.hpp"
#include "db/task_json.hpp"
#include "db/tasks.hpp"
#include "log/log.hpp"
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

// One bad byte in one title (a flipped bit, a file another program wrote) once failed every list
// that held the row: the project's other tasks showed as none. It reads with U+FFFD, the rows
// around it list, search and export as before, and the log names the row once.
TEST_F(TaskJson, TextThatIsNotUtf8ReadsWithReplacementCharacters) {
  const std::string before = task_id("Plan the week");
  const std::string bad = task_id("Call the bank", {{"deadline_at", "2030-01-02T09:00:00+00:00"}});
  const std::string after = task_id("Water the plants");
  exec("UPDATE tasks SET title = CAST(X'43616C6C20FF7468652062616E6B' AS TEXT), "
       "notes = CAST(X'E282' AS TEXT) WHERE id = '" + bad + "'");
  Json note = h.ok("create_note", {{"input", {{"project_id", project}, {"title", "Trip"}, {"content", "pack"}}}});
  exec("UPDATE notes SET content = CAST(X'7061636B20C0AF' AS TEXT) WHERE id = '" + note["id"].get<std::string>() + "'");
  const std::string shown = "Call \xEF\xBF\xBDthe bank";

  log::Capture logs("quillo_lib::db=warn");
  for (int pass = 0; pass < 2; ++pass) {
    Json listed = h.ok("list_tasks", {{"filter", Json::object()}});
    std::map<std::string, std::string> titles_by_id;
    for (const auto& t : listed) {
      titles_by_id[t["id"]] = t["title"];
      if (t["id"] == bad) {
        EXPECT_EQ(t["notes"], "\xEF\xBF\xBD\xEF\xBF\xBD");
      }
    }
    EXPECT_EQ(titles_by_id, (std::map<std::string, std::string>{{before, "Plan the week"}, {bad, shown}, {after, "Water the plants"}}));
    EXPECT_EQ(titles(h.ok("search_tasks", {{"query", "bank"}})), std::vector<std::string>{shown});
    EXPECT_NE(h.ok("export_ics").get<std::string>().find("SUMMARY:" + shown), std::string::npos);
    EXPECT_EQ(h.ok("get_note", {{"id", note["id"]}})["content"], "pack \xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_EQ(titles(h.ok("search_notes", {{"query", "pack"}})), std::vector<std::string>{"Trip"});
  }
  // Once per row, however often it is read.
  std::string text = logs.text();
  for (const std::string& id : {bad, note["id"].get<std::string>()}) {
    auto first = text.find(id);
    EXPECT_NE(first, std::string::npos) << text;
    EXPECT_EQ(text.find(id, first + 1), std::string::npos) << text;
  }
  EXPECT_NE(text.find("a row holds text that is not valid UTF-8"), std::string::npos) << text;
}

TEST_F(TaskJson, UndecodableRowsFailLikeTheRecordDecoder) {
  task("t");
  const Db& db = h.app().db;
  struct Case {
    const char* sql;
    const char* message;
  } cases[] = {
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
    // The page gets the user's words; the column and types go to the log.
    EXPECT_EQ(h.err("list_tasks", {{"filter", Json::object()}}),
              (Json{{"kind", "db"},
                    {"message", "database error: Part of the data file holds what this version of Quillo cannot read; "
                                "see the log for which"}}));
  }
}

}  // namespace
}  // namespace quillo::testing
