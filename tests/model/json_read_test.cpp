/*
 * Checks how JSON text becomes typed records and which exact message each bad input gives.
 * parse_json turns text into a Json value under strict rules, and read_json<T> then turns that
 * value into a record or a number. Both report failure by throwing JsonReadError, but syntax
 * errors from parse_json carry a line and column while type errors from read_json do not, since a
 * Json value has no position. The two helpers turn the exception into a string, so tables of input
 * and wanted text can cover the rules.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "model/json_read.hpp"

using namespace quillo;

namespace {

// Runs both stages, so a syntax error in a test input would surface as its own message instead of
// being mistaken for a read error. An input that is accepted gives a marker text that matches no
// wanted message.
template <class T>
std::string read_error(const std::string& text) {
  try {
    (void)read_json<T>(parse_json(text));
  } catch (const JsonReadError& e) {
    return e.what();
  }
  return "<no error>";
}

// Stops after the first stage, so the message can come from nothing but the parser.
std::string parse_error(const std::string& text) {
  try {
    (void)parse_json(text);
  } catch (const JsonReadError& e) {
    return e.what();
  }
  return "<no error>";
}

}  // namespace

TEST(ArgRecords, TaskCreateWithOnlyRequiredMembers) {
  auto t = read_json<TaskCreate>(Json::parse(R"({"project_id":"p","title":"t"})"));
  // The seven optional members may be absent from an object; project_id and title are the two that
  // must be there.
  EXPECT_EQ(t, (TaskCreate{"p", "t", {}, {}, {}, {}, {}, {}, {}}));
}

TEST(ArgRecords, ArrayFormReadsByPosition) {
  // TaskCreate has nine members, so the array needs nine elements, in declaration order. A null
  // fills the place of an optional member: the 25 and the 2 land in the fourth and fifth members
  // because the third is given as null.
  auto t = read_json<TaskCreate>(Json::parse(R"(["p","t",null,25,2,null,"2025-01-02",null,"x"])"));
  EXPECT_EQ(t, (TaskCreate{"p", "t", {}, 25, 2, {}, "2025-01-02", {}, "x"}));
  // Optional and clearable members need an element too; null clears.
  auto p = read_json<TaskPatch>(Json::parse(R"([null,null,null,null,null,"2025-02-03",null,null,null,true])"));
  // In an object, leaving a member out keeps the stored value. An array has no way to leave one
  // out, so each null in it clears a clearable member. Here the sixth element sets deadline_at and
  // the tenth sets pinned.
  EXPECT_TRUE(p.estimated_minutes.is_clear());
  EXPECT_EQ(p.deadline_at, Clearable<std::string>::set("2025-02-03"));
  EXPECT_EQ(p.pinned, true);
}

// A Clearable member has three states: keep when the member is absent, clear when it is null, and
// set when it has a value. Reading null as absent would make it impossible for a patch to empty a
// field.
TEST(ArgRecords, PatchMembersKeepClearOrSet) {
  auto p = read_json<TaskPatch>(Json::parse("{}"));
  EXPECT_EQ(p, TaskPatch{});
  EXPECT_TRUE(p.deadline_at.is_keep());

  p = read_json<TaskPatch>(Json::parse(R"({"deadline_at":null,"notes":null,"estimated_minutes":25})"));
  EXPECT_TRUE(p.deadline_at.is_clear());
  EXPECT_FALSE(p.notes.has_value());  // notes cannot be cleared: null keeps them
  EXPECT_EQ(p.estimated_minutes, Clearable<std::int64_t>::set(25));

  auto h = read_json<HabitPatch>(Json::parse(R"({"weekdays":null})"));
  EXPECT_TRUE(h.weekdays.is_clear());
  // The weekdays arrive as a list of numbers here, while the stored Habit and RecurringRule keep
  // them as one text such as "1,3,5".
  h = read_json<HabitPatch>(Json::parse(R"({"weekdays":[1,3,5]})"));
  EXPECT_EQ(h.weekdays, Clearable<std::vector<std::int64_t>>::set({1, 3, 5}));

  // password is present as null and notes is absent, so one patch clears the first and leaves the
  // second as it was.
  auto v = read_json<VaultEntryPatch>(Json::parse(R"({"password":null,"label":"x"})"));
  EXPECT_TRUE(v.password.is_clear());
  EXPECT_TRUE(v.notes.is_keep());
  EXPECT_EQ(v.label, Clearable<std::string>::set("x"));

  // The C++ nullptr means that the member was not found and gives keep, unlike a JSON null, which
  // gives clear.
  EXPECT_TRUE(read_clearable<std::string>(nullptr).is_keep());
}

TEST(ArgRecords, OtherRecordsDecode) {
  EXPECT_EQ(read_json<HabitCreate>(Json::parse(R"({"name":"n","weekdays":[1,3,5]})")).weekdays,
            (std::vector<std::int64_t>{1, 3, 5}));
  // The whole number 1 is accepted for a float member. The reverse does not hold: 2.0 is refused
  // for an integer member.
  auto o = read_json<PiperSynthOptions>(Json::parse(R"({"voice":null,"length_scale":1})"));
  EXPECT_FALSE(o.voice.has_value());
  EXPECT_EQ(o.length_scale, 1.0f);
  EXPECT_EQ(read_json<NoteCreate>(Json::parse("{}")), NoteCreate{});
  auto rc = read_json<RecurringCreate>(
      Json::parse(R"({"project_id":"p","title_template":"t","freq":"weekly","weekdays":[-1,99],"priority":-4})"));
  EXPECT_EQ(rc.weekdays, (std::vector<std::int64_t>{-1, 99}));  // values are the handlers' business
  EXPECT_EQ(rc.priority, -4);
  // An empty string and false are real values and must stay apart from an unset optional, so that
  // a filter can tell them from no filter.
  auto f = read_json<TaskFilter>(Json::parse(R"({"include_archived":false,"date":""})"));
  EXPECT_EQ(f.include_archived, false);
  EXPECT_EQ(f.date, "");
  // in_popover is a boolean in the patch, though the stored Skill writes it as 0 or 1.
  auto sp = read_json<SkillPatch>(Json::parse(R"({"in_popover":true,"position":3})"));
  EXPECT_EQ(sp.in_popover, true);
  EXPECT_EQ(sp.position, 3);
}

TEST(ArgRecords, ExtraMembersAreIgnored) {
  // Names match by exact case, so "Title" counts as an unknown member and does not set title. The
  // patch stays equal to an empty one.
  auto p = read_json<TaskPatch>(Json::parse(R"({"extra":[{"a":[1,{"b":null}]}],"Title":"x"})"));
  EXPECT_EQ(p, TaskPatch{});
}

TEST(ArgRecords, ErrorTexts) {
  struct Case {
    // Each case needs its own record type as a template argument, so the call is wrapped in a
    // function that the one loop can run.
    std::function<std::string()> run;
    const char* want;
  };
  // The wording depends on what went wrong. An array that is too short names the struct and its
  // full length, while one that is too long asks for fewer elements. 2.0 and 1e3 are floating
  // point by their spelling, even though their values are whole. 9223372036854775808 is one above
  // the i64 maximum but still an integer, so it is called an invalid value and not an invalid
  // type.
  const Case cases[] = {
      {[] { return read_error<TaskCreate>(R"({"project_id":"p"})"); }, "missing field `title`"},
      {[] { return read_error<TaskCreate>(R"({})"); }, "missing field `project_id`"},
      {[] { return read_error<TaskCreate>(R"({"projectId":"p","title":"t"})"); }, "missing field `project_id`"},
      {[] { return read_error<TaskCreate>("null"); }, "invalid type: null, expected struct TaskCreate"},
      {[] { return read_error<TaskCreate>(R"("x")"); }, "invalid type: string \"x\", expected struct TaskCreate"},
      {[] { return read_error<TaskCreate>(R"(["p","t",null,null,null,null,null,null])"); },
       "invalid length 8, expected struct TaskCreate with 9 elements"},
      {[] { return read_error<TaskCreate>(R"(["p","t",null,null,null,null,null,null,null,null])"); },
       "invalid length 10, expected fewer elements in array"},
      {[] { return read_error<TaskPatch>("[]"); }, "invalid length 0, expected struct TaskPatch with 10 elements"},
      {[] { return read_error<TaskPatch>(R"({"priority":2.0})"); },
       "invalid type: floating point `2.0`, expected i64"},
      {[] { return read_error<TaskPatch>(R"({"priority":"2"})"); }, "invalid type: string \"2\", expected i64"},
      {[] { return read_error<TaskPatch>(R"({"priority":true})"); }, "invalid type: boolean `true`, expected i64"},
      {[] { return read_error<TaskPatch>(R"({"priority":1e3})"); },
       "invalid type: floating point `1000.0`, expected i64"},
      {[] { return read_error<TaskPatch>(R"({"priority":-0})"); }, "invalid type: floating point `-0.0`, expected i64"},
      {[] { return read_error<TaskPatch>(R"({"priority":9223372036854775808})"); },
       "invalid value: integer `9223372036854775808`, expected i64"},
      {[] { return read_error<TaskPatch>(R"({"pinned":1})"); }, "invalid type: integer `1`, expected a boolean"},
      {[] { return read_error<TaskPatch>(R"({"title":5})"); }, "invalid type: integer `5`, expected a string"},
      {[] { return read_error<TaskPatch>(R"({"estimated_minutes":"5"})"); },
       "invalid type: string \"5\", expected i64"},
      // Members are taken in byte order of their names: "priority" before "title".
      {[] { return read_error<TaskPatch>(R"({"title":5,"priority":"x"})"); },
       "invalid type: string \"x\", expected i64"},
      {[] { return read_error<HabitCreate>(R"({"name":"n","weekdays":[1,"3"]})"); },
       "invalid type: string \"3\", expected i64"},
      {[] { return read_error<HabitCreate>(R"({"name":"n","weekdays":"1,3"})"); },
       "invalid type: string \"1,3\", expected a sequence"},
      {[] { return read_error<HabitPatch>(R"({"weekdays":{}})"); }, "invalid type: map, expected a sequence"},
      {[] { return read_error<PiperSynthOptions>(R"({"length_scale":"1"})"); },
       "invalid type: string \"1\", expected f32"},
      {[] { return read_error<SkillCreate>(R"({"name":"n"})"); }, "missing field `system_prompt`"},
      {[] { return read_error<RecurringCreate>(R"({"project_id":"p","title_template":"t"})"); },
       "missing field `freq`"},
      {[] { return read_error<VaultEntryInput>(R"({"label":"l"})"); }, "missing field `platform`"},
      {[] { return read_error<ProjectPatch>(R"({"archived":"true"})"); },
       "invalid type: string \"true\", expected a boolean"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.run(), c.want);
}

TEST(JsonRead, IntegerRules) {
  struct Case {
    const char* text;
    const char* want;  // the value read, or the error
  };
  // The limits of i64 are accepted at both ends. One above the maximum still fits an unsigned
  // 64-bit integer and is reported digit for digit. 18446744073709551616 is 2^64 and fits neither
  // integer type, so it is held as a double. One below the minimum is held the same way, which is
  // why its message shows the rounded ...808.0 and not the ...809 of the input.
  const Case cases[] = {
      {"0", "0"},
      {"-5", "-5"},
      {"9223372036854775807", "9223372036854775807"},
      {"-9223372036854775808", "-9223372036854775808"},
      {"9223372036854775808", "invalid value: integer `9223372036854775808`, expected i64"},
      {"18446744073709551616", "invalid type: floating point `18446744073709551616.0`, expected i64"},
      {"-9223372036854775809", "invalid type: floating point `-9223372036854775808.0`, expected i64"},
      {"2.0", "invalid type: floating point `2.0`, expected i64"},
      {"2.5", "invalid type: floating point `2.5`, expected i64"},
      {"1E2", "invalid type: floating point `100.0`, expected i64"},
      {"-0", "invalid type: floating point `-0.0`, expected i64"},
      {"-0.0", "invalid type: floating point `-0.0`, expected i64"},
      {"null", "invalid type: null, expected i64"},
      {"[1]", "invalid type: sequence, expected i64"},
  };
  for (const auto& c : cases) {
    // Holds either the number as text or the error message, so accepted and refused inputs share
    // one table.
    std::string got;
    try {
      got = std::to_string(read_json<std::int64_t>(parse_json(c.text)));
    } catch (const JsonReadError& e) {
      got = e.what();
    }
    EXPECT_EQ(got, c.want) << c.text;
  }
  // A value built in memory from an int is a signed integer and reads the same.
  EXPECT_EQ(read_json<std::int64_t>(Json(7)), 7);
  // Plain i64 refuses null, as the table shows; the optional wrapper is what turns null into an
  // empty value.
  EXPECT_EQ(read_json<std::optional<std::int64_t>>(Json(nullptr)), std::nullopt);
  // 4294967296 is 2^32, one above the u32 maximum. A negative number is still an integer, so it
  // too is an invalid value rather than an invalid type.
  EXPECT_EQ(read_error<std::uint32_t>("4294967296"), "invalid value: integer `4294967296`, expected u32");
  EXPECT_EQ(read_error<std::uint32_t>("-1"), "invalid value: integer `-1`, expected u32");
}

TEST(JsonRead, FloatsAndBooleans) {
  EXPECT_EQ(read_json<float>(parse_json("1")), 1.0f);
  EXPECT_EQ(read_json<float>(parse_json("0.1")), 0.1f);
  // A number that fits a double but not a float becomes infinity instead of an error; the largest
  // float is about 3.4e38. Callers that need a finite value must check for it.
  EXPECT_EQ(read_json<float>(parse_json("1e300")), std::numeric_limits<float>::infinity());
  EXPECT_EQ(read_json<float>(parse_json("-1e39")), -std::numeric_limits<float>::infinity());
  EXPECT_EQ(read_json<double>(parse_json("-3")), -3.0);
  // Neither the text "true" nor the number 0 is converted to a boolean.
  EXPECT_EQ(read_error<bool>("\"true\""), "invalid type: string \"true\", expected a boolean");
  EXPECT_EQ(read_error<bool>("0"), "invalid type: integer `0`, expected a boolean");
  EXPECT_EQ(read_json<Json>(parse_json(R"({"a":[1]})")), Json::parse(R"({"a":[1]})"));
}

TEST(StoredRecordReaders, ErrorTexts) {
  // Holds the nine required Task members and none of the eight nullable ones, to show that an
  // absent member reads the same as null.
  const std::string full_task =
      R"({"id":"i","project_id":"p","title":"t","actual_seconds":0,"priority":3,"status":"todo",)"
      R"("position":0,"created_at":"c","pinned":0})";
  auto t = read_task_json(Json::parse(full_task));
  EXPECT_FALSE(t.notes || t.estimated_minutes || t.deadline_at || t.scheduled_for_date || t.recurring_rule_id ||
               t.parent_task_id || t.started_at || t.completed_at);

  struct Case {
    std::function<std::string()> run;
    const char* want;
  };
  // Values that are present are checked before absent ones are reported: {"pinned":true} complains
  // about the boolean and not about the missing id, and a null title is reported although
  // project_id is absent as well. pinned is an integer in the stored Task, so true is refused
  // here, while TaskPatch takes a boolean and refuses 1. The Task arrays have 16 and 18 elements,
  // one on each side of the 17 needed.
  const Case cases[] = {
      {[] { return read_error<Task>("{}"); }, "missing field `id`"},
      {[] { return read_error<RecurringRule>("{}"); }, "missing field `id`"},
      {[] { return read_error<Project>("{}"); }, "missing field `id`"},
      {[] { return read_error<Task>("null"); }, "invalid type: null, expected struct Task"},
      {[] { return read_error<RecurringRule>("null"); }, "invalid type: null, expected struct RecurringRule"},
      {[] { return read_error<Project>("7"); }, "invalid type: integer `7`, expected struct Project"},
      {[] { return read_error<Task>(R"({"ID":"x"})"); }, "missing field `id`"},
      {[] { return read_error<Task>(R"({"id":"i","Title":"x","project_id":"p"})"); }, "missing field `title`"},
      {[] { return read_error<Task>(R"({"id":"i","title":null})"); }, "invalid type: null, expected a string"},
      {[] { return read_error<Task>(R"({"pinned":true})"); }, "invalid type: boolean `true`, expected i64"},
      {[] { return read_error<Task>(R"({"priority":2.0})"); }, "invalid type: floating point `2.0`, expected i64"},
      {[] { return read_error<Task>(R"(["i","p","t",null,null,0,3,"todo",null,null,null,null,0,"c",null,null])"); },
       "invalid length 16, expected struct Task with 17 elements"},
      {[] {
         return read_error<Task>(R"(["i","p","t",null,null,0,3,"todo",null,null,null,null,0,"c",null,null,0,1])");
       },
       "invalid length 18, expected fewer elements in array"},
      {[] { return read_error<Project>(R"(["i","n","c",null,0,0,"c",null])"); },
       "invalid length 8, expected struct Project with 9 elements"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.run(), c.want);

  // "par" is the 12th element and the final 1 is the 17th, so a member moved in the struct would
  // put them in the wrong place.
  auto arr = read_task_json(
      Json::parse(R"(["i","p","t",null,null,0,3,"todo",null,null,null,"par",0,"c",null,null,1])"));
  EXPECT_EQ(arr.parent_task_id, "par");
  EXPECT_EQ(arr.pinned, 1);

  // day_of_month is null while weekdays and time_of_day are absent; all three must end up empty,
  // and the unknown member must do no harm.
  auto rule = read_recurring_rule_json(Json::parse(
      R"({"id":"i","project_id":"p","title_template":"t","priority":3,"freq":"daily","day_of_month":null,)"
      R"("next_spawn_date":"2025-01-01","active":1,"created_at":"c","extra":[{"x":1}]})"));
  EXPECT_FALSE(rule.day_of_month || rule.weekdays || rule.time_of_day);
}

TEST(ParseJson, StrictText) {
  EXPECT_EQ(parse_json(" {\"a\":1,\"a\":2} \n"), Json::parse(R"({"a":2})"));  // the last repeat wins
  // An integer cannot hold a negative zero, so -0 becomes a double that keeps its sign. Other
  // whole numbers are stored as signed when negative and unsigned when not, as the next two lines
  // show.
  EXPECT_TRUE(parse_json("-0").is_number_float());
  EXPECT_TRUE(parse_json("-1").is_number_integer());
  EXPECT_TRUE(parse_json("1").is_number_unsigned());
  EXPECT_EQ(parse_json(R"("\u00e9\ud83d\ude00\/")"), Json("\xC3\xA9\xF0\x9F\x98\x80/"));

  // 127 nested arrays are the deepest accepted. With 128, the error comes at column 128, on the
  // bracket that goes too deep, before any closing bracket is read.
  std::string deep(127, '[');
  deep += std::string(127, ']');
  EXPECT_NO_THROW(parse_json(deep));
  std::string deeper(128, '[');
  deeper += std::string(128, ']');
  EXPECT_EQ(parse_error(deeper), "recursion limit exceeded at line 1 column 128");

  struct Case {
    const char* text;
    const char* want;
  };
  const Case cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"[] x", "trailing characters at line 1 column 4"},
      {"[1]\n]", "trailing characters at line 2 column 1"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {"[tru]", "expected ident at line 1 column 5"},
      {"01", "invalid number at line 1 column 2"},
      {"\"a\tb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"\"\\x\"", "invalid escape at line 1 column 3"},
      {"\"\\udc00\"", "lone leading surrogate in hex escape at line 1 column 7"},
      {"\"\xff\"", "invalid unicode code point at line 1 column 2"},
      {"\"\xc0\x80\"", "invalid unicode code point at line 1 column 2"},
      {"1e400", "number out of range at line 1 column 5"},
      {"[1", "EOF while parsing a list at line 1 column 2"},
      {"{\"a\":1", "EOF while parsing an object at line 1 column 6"},
      {"\"abc", "EOF while parsing a string at line 1 column 4"},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_error(c.text), c.want) << c.text;
  // A number too small for a double becomes zero without an error, whereas 1e400 in the table
  // above is refused as too large.
  EXPECT_EQ(parse_json("1e-400"), Json(0.0));
}
