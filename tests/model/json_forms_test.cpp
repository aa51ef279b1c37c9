/*
 * Pins the two JSON shapes of the model records and checks that stored records survive a round
 * trip. write_json gives the compact form, with members in a fixed record order, while the
 * write_*_value functions give a Json value that dumps with sorted keys. The cases fill a record,
 * serialize it and compare text, so a renamed, reordered or dropped member fails. The later tests
 * feed those outputs to the readers in json_read.hpp and compare records with ==.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "model/json_forms.hpp"
#include "model/json_read.hpp"

using namespace quillo;

namespace {

// Leaves the nullable members unset, so they must come out as null, and leaves pinned at its
// default, which the expected text shows as 0.
Task bare_task() {
  Task t;
  t.id = "t1";
  t.project_id = "p1";
  t.title = "Write";
  t.actual_seconds = 90;
  t.priority = 2;
  t.status = "todo";
  t.position = 4;
  t.created_at = "2025-01-02T03:04:05+00:00";
  return t;
}

// Sets the eight nullable members that bare_task leaves empty, so the pair covers both the null
// and the filled branch of each.
Task full_task() {
  Task t = bare_task();
  t.notes = "n";
  t.estimated_minutes = 25;
  t.deadline_at = "2025-01-03T00:00:00+00:00";
  t.scheduled_for_date = "2025-01-02";
  t.recurring_rule_id = "r1";
  t.parent_task_id = "t0";
  t.started_at = "2025-01-02T04:00:00.123+00:00";
  t.completed_at = "2025-01-02T05:00:00+00:00";
  t.pinned = 1;
  return t;
}

// write_json fills a string passed in by the caller, so each call starts from a fresh one and
// results cannot run together.
template <class T>
std::string compact(const T& v) {
  std::string out;
  write_json(out, v);
  return out;
}

}  // namespace

TEST(JsonForms, CompactFormsByteForByte) {
  // The braces fill members by position. Swapping two string members in the struct would still
  // compile, and would show up here as a changed text.
  Project archived{"p1", "Home", "#ff0000", std::nullopt, 1, 3, "c", "d", std::nullopt};
  VaultEntry vault{"v1", "mail", std::nullopt, "https://x.example/a/b", "me", std::nullopt, true, false, "c", "u"};
  struct Case {
    std::string got;
    const char* want;
  };
  // Flags kept as integers print as 0 or 1 (archived, pinned, active), while has_password and
  // has_notes print as true or false. JSON held in a string member, such as filter_json, stays a
  // string, so its quotes are escaped. The \x1f literal is split before "e/" because a C++ hex
  // escape takes as many hex digits as follow, and e is one.
  const Case cases[] = {
      {compact(bare_task()),
       R"({"id":"t1","project_id":"p1","title":"Write","notes":null,"estimated_minutes":null,"actual_seconds":90,)"
       R"("priority":2,"status":"todo","deadline_at":null,"scheduled_for_date":null,"recurring_rule_id":null,)"
       R"("parent_task_id":null,"position":4,"created_at":"2025-01-02T03:04:05+00:00","started_at":null,)"
       R"("completed_at":null,"pinned":0})"},
      {compact(full_task()),
       R"({"id":"t1","project_id":"p1","title":"Write","notes":"n","estimated_minutes":25,"actual_seconds":90,)"
       R"("priority":2,"status":"todo","deadline_at":"2025-01-03T00:00:00+00:00","scheduled_for_date":"2025-01-02",)"
       R"("recurring_rule_id":"r1","parent_task_id":"t0","position":4,"created_at":"2025-01-02T03:04:05+00:00",)"
       R"("started_at":"2025-01-02T04:00:00.123+00:00","completed_at":"2025-01-02T05:00:00+00:00","pinned":1})"},
      {compact(archived),
       R"({"id":"p1","name":"Home","color":"#ff0000","client_name":null,"archived":1,"position":3,)"
       R"("created_at":"c","description":"d","keywords":null})"},
      {compact(Note{"n1", std::nullopt, "T", "C", "c", "u", 0}),
       R"({"id":"n1","project_id":null,"title":"T","content":"C","created_at":"c","updated_at":"u","pinned":0})"},
      {compact(NoteVersion{"v1", "n1", "C", "T", "c"}),
       R"({"id":"v1","note_id":"n1","content":"C","title":"T","created_at":"c"})"},
      {compact(NoteAttachment{"a1", "n1", "f.png", "image/png", 1024, "/x/f.png", "c"}),
       R"({"id":"a1","note_id":"n1","filename":"f.png","mime_type":"image/png","size_bytes":1024,)"
       R"("file_path":"/x/f.png","created_at":"c"})"},
      {compact(RecurringRule{"r1", "p1", "Standup", 15, 3, "weekly", "1,3,5", std::nullopt, "09:00", "2025-01-06", 1,
                             "c"}),
       R"({"id":"r1","project_id":"p1","title_template":"Standup","estimated_minutes":15,"priority":3,)"
       R"("freq":"weekly","weekdays":"1,3,5","day_of_month":null,"time_of_day":"09:00",)"
       R"("next_spawn_date":"2025-01-06","active":1,"created_at":"c"})"},
      {compact(Habit{"h1", "Run", "#0f0", "daily", std::nullopt, 0, 2, "c"}),
       R"({"id":"h1","name":"Run","color":"#0f0","frequency":"daily","weekdays":null,"active":0,"position":2,)"
       R"("created_at":"c"})"},
      {compact(Skill{"s1", "Sum", "*", "Be brief", 1, 0, "2025-01-01T00:00:00Z"}),
       R"({"id":"s1","name":"Sum","icon":"*","system_prompt":"Be brief","in_popover":1,"position":0,)"
       R"("created_at":"2025-01-01T00:00:00Z"})"},
      {compact(SavedView{"sv", "Mine", R"({"status":"todo"})", 0, "c"}),
       R"({"id":"sv","name":"Mine","filter_json":"{\"status\":\"todo\"}","position":0,"created_at":"c"})"},
      {compact(ChatThread{"th", std::nullopt, "c", "u"}), R"({"id":"th","title":null,"created_at":"c","updated_at":"u"})"},
      {compact(ChatMessage{"m", "th", "assistant", "hi", R"([{"name":"x"}])", "c"}),
       R"({"id":"m","thread_id":"th","role":"assistant","content":"hi","tool_calls":"[{\"name\":\"x\"}]",)"
       R"("created_at":"c"})"},
      {compact(vault),
       R"({"id":"v1","platform":"mail","label":null,"url":"https://x.example/a/b","username":"me","email":null,)"
       R"("has_password":true,"has_notes":false,"created_at":"c","updated_at":"u"})"},
      {compact(ConnectorAccount{"gh-1", "github", "Work", std::nullopt, 1735787045000}),
       R"({"id":"gh-1","provider":"github","label":"Work","project_id":null,"created_at_ms":1735787045000})"},
      {compact(HabitWithCheckins{Habit{"h1", "Run", "#0f0", "daily", "1", 1, 0, "c"}, {"2025-01-01", "2025-01-02"}}),
       R"({"habit":{"id":"h1","name":"Run","color":"#0f0","frequency":"daily","weekdays":"1","active":1,)"
       R"("position":0,"created_at":"c"},"checkin_dates":["2025-01-01","2025-01-02"]})"},
      // Escapes: quote, backslash, tab, other controls as \u00xx; "/", DEL and non-ASCII unchanged.
      {compact(ChatThread{"th", std::string("a\"b\\c\td\x1f" "e/\x7f\xC3\xA9\n\b\f\r"), "c", "u"}),
       "{\"id\":\"th\",\"title\":\"a\\\"b\\\\c\\td\\u001fe/\x7f\xC3\xA9\\n\\b\\f\\r\",\"created_at\":\"c\","
       "\"updated_at\":\"u\"}"},
      // Bad UTF-8 from the database is replaced, not thrown.
      {compact(ChatThread{"th", std::string("x\xff" "y"), "c", "u"}),
       "{\"id\":\"th\",\"title\":\"x\xEF\xBF\xBDy\",\"created_at\":\"c\",\"updated_at\":\"u\"}"},
      {compact(std::vector<Task>{}), "[]"},
      {compact(std::vector<ChatThread>{{"a", "x", "c", "u"}, {"b", std::nullopt, "c", "u"}}),
       R"([{"id":"a","title":"x","created_at":"c","updated_at":"u"},{"id":"b","title":null,"created_at":"c",)"
       R"("updated_at":"u"}])"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(JsonForms, SideRecordsWriteTheirMembersInOrder) {
  // The float 0.8f prints as 0.8, the short text for that float, not the longer digits of its
  // double value.
  EXPECT_EQ(compact(TriageSuggestion{"k", true, std::nullopt, "Reply", std::nullopt, 0.8f}),
            R"({"key":"k","actionable":true,"suggested_project_id":null,"suggested_title":"Reply","reason":null,)"
            R"("confidence":0.8})");
  EXPECT_EQ(compact(PrioritizationResult{{{"t", 1, 0, "09:00", std::nullopt}}, std::nullopt}),
            R"({"items":[{"task_id":"t","priority":1,"position":0,"time_slot":"09:00","reason":null}],"summary":null})");
  EXPECT_EQ(compact(ExtractedAction{"Call", std::nullopt, 30}),
            R"({"title":"Call","priority":null,"estimated_minutes":30})");
}

TEST(JsonForms, ValueFormOrdersKeysAndWidensFloats) {
  const std::string v = dump_json(write_task_value(full_task()));
  // The 17 characters are the opening brace and the quoted name. This proves that actual_seconds
  // comes first, which the search below cannot, as it would accept an unknown key in front.
  EXPECT_EQ(v.substr(0, 17), R"({"actual_seconds")");
  const char* order[] = {"actual_seconds", "completed_at", "created_at", "deadline_at", "estimated_minutes",
                         "id", "notes", "parent_task_id", "pinned", "position", "priority", "project_id",
                         "recurring_rule_id", "scheduled_for_date", "started_at", "status", "title"};
  // Each search starts where the previous key was found, so a key placed before its turn is not
  // found. The quotes in the search text keep "id" from matching inside "project_id".
  std::size_t at = 0;
  for (const char* k : order) {
    const auto pos = v.find(std::string("\"") + k + "\":", at);
    // ASSERT ends the test here because pos becomes the next starting point, and npos would make
    // the later searches fail too.
    ASSERT_NE(pos, std::string::npos) << k;
    at = pos;
  }
  EXPECT_EQ(dump_json(write_project_value(Project{"p", "n", "c", std::nullopt, 0, 0, "t", std::nullopt, "k"})),
            R"({"archived":0,"client_name":null,"color":"c","created_at":"t","description":null,"id":"p",)"
            R"("keywords":"k","name":"n","position":0})");
  // payload and undo_payload hold JSON as text, so {} is dumped as the string "{}" and not as an
  // object.
  EXPECT_EQ(dump_json(write_applied_action_value(AppliedAction{"a", std::nullopt, "create_task", "{}", "{}", "t",
                                                               std::nullopt})),
            R"({"action_type":"create_task","applied_at":"t","chat_message_id":null,"id":"a","payload":"{}",)"
            R"("undo_payload":"{}","undone_at":null})");

  // Sorting must descend through objects and arrays: b moves behind a at the top, and the object
  // inside the array turns from y, x to x, y.
  Json nested = Json::parse(R"({"b":{"z":1,"a":[{"y":1,"x":2}]},"a":null})");
  sort_json_keys(nested);
  EXPECT_EQ(dump_json(nested), R"({"a":null,"b":{"a":[{"x":2,"y":1}],"z":1}})");

  // 12.3 has no exact float. Widening the nearest one to double exposes 12.300000190734863, while
  // float32_compact gives the short decimal that names the same float.
  EXPECT_EQ(dump_json(float32_value(12.3f)), "12.300000190734863");
  EXPECT_EQ(dump_json(float32_compact(12.3f)), "12.3");
  EXPECT_EQ(dump_json(float32_compact(0.1f)), "0.1");
  // JSON has no notation for NaN or infinity, so these inputs become null rather than a token that
  // no parser would take.
  EXPECT_TRUE(float32_value(std::nanf("")).is_null());
  EXPECT_TRUE(float32_compact(std::numeric_limits<float>::infinity()).is_null());
  EXPECT_TRUE(float64_json(std::nan("")).is_null());
}

TEST(JsonForms, StoredRecordsReadBackEqual) {
  // Three routes must give the same Task: the direct Json conversion, the key-sorted value, and
  // the text after a dump and a parse. Key order must not matter to the reader.
  for (const Task& t : {bare_task(), full_task()}) {
    EXPECT_EQ(read_task_json(Json(t)), t);
    EXPECT_EQ(read_task_json(write_task_value(t)), t);
    EXPECT_EQ(read_task_json(parse_json(dump_json(Json(t)))), t);
  }
  // The reader accepts "d" and "c" in the date members, so it checks that they are strings and not
  // that they are dates.
  RecurringRule r{"r1", "p1", "Standup", std::nullopt, 3, "monthly", std::nullopt, 15, std::nullopt, "d", 0, "c"};
  EXPECT_EQ(read_recurring_rule_json(Json(r)), r);
  Project p{"p1", "Home", "#f00", "ACME", 1, -2, "c", std::nullopt, "a,b"};
  EXPECT_EQ(read_project_json(parse_json(dump_json(write_project_value(p)))), p);
}

TEST(JsonForms, ConnectorAccountsFile) {
  EXPECT_EQ(connector_accounts_file_text({}), "[]");
  // The file form uses two-space indentation, record member order rather than sorted keys, and no
  // newline after the final bracket.
  EXPECT_EQ(connector_accounts_file_text({{"a1", "github", "Work \"x\"", std::nullopt, 5}}),
            "[\n"
            "  {\n"
            "    \"id\": \"a1\",\n"
            "    \"provider\": \"github\",\n"
            "    \"label\": \"Work \\\"x\\\"\",\n"
            "    \"project_id\": null,\n"
            "    \"created_at_ms\": 5\n"
            "  }\n"
            "]");
  // The pair covers a set and an unset project_id as well as a negative created_at_ms.
  std::vector<ConnectorAccount> two{{"a1", "github", "W", "p1", 5}, {"a2", "linear", "L", std::nullopt, -1}};
  EXPECT_EQ(read_connector_accounts(connector_accounts_file_text(two)), two);
}
