#include <gtest/gtest.h>

#include <future>
#include <map>

#include "commands/task_fixture.hpp"
#include "db/task_json.hpp"
#include "db/tasks.hpp"
#include "ipc/dispatch.hpp"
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

// The reply text itself, as the page's bridge receives it.
std::string envelope_of(App& app, const std::string& command, Json args) {
  std::promise<std::string> reply;
  auto answer = reply.get_future();
  EXPECT_TRUE(invoke_dispatcher(app, command, std::move(args), "main", [&reply](std::string env) { reply.set_value(std::move(env)); }));
  return answer.get();
}

// The table the record path stands for: the member names of the record form, then each record's
// values in that order, written by dump_json.
std::string table_text_of(const Json& records) {
  Json table = Json::array();
  Json names = Json::array();
  if (!records.empty())
    for (const auto& [name, value] : records.front().items()) names.push_back(name);
  table.push_back(names);
  for (const auto& record : records) {
    Json row = Json::array();
    for (const auto& [name, value] : record.items()) row.push_back(value);
    table.push_back(std::move(row));
  }
  return dump_json(table);
}

// Today's list through the dispatcher, byte for byte the reply the record path (each row decoded
// into a Task, then a Json tree, then dump_json) would give, over every kind of stored value:
// nulls, empty text, escapes and control characters at every place around the writer's 8-byte
// steps, characters of 2 to 4 bytes, bytes that are not UTF-8, numbers kept in text columns and
// the largest integers.
TEST_F(TaskJson, TodaysListIsTheRecordFormByteForByte) {
  std::vector<std::string> texts = {"", "plain", "e\u0301 \u00e9 \u4e2d \U0001F600 \u05e9\u05dc\u05d5\u05dd",
                                    std::string("nul ") + '\0' + " end", "\x01\x1f\x7f \"q\" \\ / \b\f\n\r\t"};
  for (char care : {'"', '\\', '\n', '\x01', '\x7f'})
    for (std::size_t at = 0; at < 18; ++at) {
      std::string s(17, 'a');
      s.insert(at, 1, care);
      texts.push_back(s);
    }
  for (std::size_t at = 0; at < 10; ++at) texts.push_back(std::string(at, 'b') + "\u00fc" + std::string(9 - at, 'c'));
  // Not UTF-8: a lone continuation byte, a cut sequence at the end, an overlong form, a
  // surrogate, a byte past U+10FFFF, a lead byte with a wrong follower.
  const char* bad_hex[] = {"61 80 62", "61 E2 82", "C0 AF 2F", "ED A0 80 7A", "F5 80 80 80", "E2 28 A1 61 61 61 61 61 61"};
  std::vector<std::string> ids;
  for (std::size_t i = 0; i < texts.size() + std::size(bad_hex); ++i)
    ids.push_back(task_id("t" + std::to_string(i), {{"scheduled_for_date", "today"}}));
  for (std::size_t i = 0; i < texts.size(); ++i) {
    auto r = db_execute(h.app().db, Stmt("UPDATE tasks SET title = ?1, notes = ?2, deadline_at = ?1 WHERE id = ?3")
                                        .text(texts[i])
                                        .text(texts[(i + 1) % texts.size()])
                                        .text(ids[i]));
    ASSERT_TRUE(r.ok()) << r.error().to_string();
  }
  for (std::size_t i = 0; i < std::size(bad_hex); ++i) {
    std::string hex = bad_hex[i];
    std::erase(hex, ' ');
    exec("UPDATE tasks SET title = CAST(X'" + hex + "' AS TEXT), notes = CAST(X'" + hex +
         "' AS TEXT) WHERE id = '" + ids[texts.size() + i] + "'");
  }
  exec("UPDATE tasks SET estimated_minutes = 9223372036854775807, actual_seconds = -9223372036854775808, "
       "position = 4611686018427387904, pinned = 1, notes = NULL, started_at = NULL WHERE id = '" + ids[0] + "'");
  exec("UPDATE tasks SET estimated_minutes = NULL, priority = -1, notes = 1.5, started_at = 42 WHERE id = '" + ids[1] + "'");
  exec("UPDATE tasks SET completed_at = '2026-01-02T03:04:05.678+00:00', status = 'done' WHERE id = '" + ids[2] + "'");

  const Db& db = h.app().db;
  for (auto [filter, args] : {std::pair{TaskFilter{.date = today()}, Json{{"date", "today"}}},
                              std::pair{TaskFilter{}, Json::object()}}) {
    auto records = select_tasks(db, filter);
    ASSERT_TRUE(records.ok()) << records.error().to_string();
    ASSERT_EQ(records.value().size(), ids.size());
    const std::string envelope = envelope_of(h.app(), "list_tasks", {{"filter", args}});
    EXPECT_EQ(envelope, "{\"rows\":" + table_text_of(Json(records.value())) + "}");
  }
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
      {"UPDATE tasks SET priority = 2.5",
       "database error: error occurred while decoding column \"priority\": mismatched types; expected integer, "
       "found SQL type REAL"},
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
