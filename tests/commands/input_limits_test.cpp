// What the dispatcher refuses of an oversized or ill-formed call, and how short its answer stays.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "commands/note_attachments.hpp"
#include "commands/task_fixture.hpp"
#include "ipc/ipc_message.hpp"
#include "ipc/table.hpp"
#include "ipc/text_limits.hpp"
#include "model/utf8.hpp"
#include "runtime/memory.hpp"

namespace quillo::testing {
namespace {

// Builds the whole error record, so the comparisons below check its kind and its exact message
// together.
Json bad_input(const std::string& reason) { return {{"kind", "bad_input"}, {"message", "bad input: " + reason}}; }

// A text of `n` characters, each two bytes in UTF-8.
std::string wide_text(std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += "\xC3\xA9";
  return s;
}

class InputLimits : public TaskCommands {
protected:
  void SetUp() override {
    // The base fixture goes first because the note below is created in its project.
    TaskCommands::SetUp();
    note = h.ok("create_note", {{"input", {{"title", "n"}, {"project_id", project}}}})["id"].get<std::string>();
    habit = h.ok("create_habit", {{"input", {{"name", "Read"}}}})["id"].get<std::string>();
  }
  // Both rows exist before a test body starts, so counts over notes or habits have to include
  // them.
  std::string note, habit;
};

TEST_F(InputLimits, AttachmentLimitHoldsForBothFormsOfTheBytes) {
  // Registers a limit of 4 bytes, so that the edge can be tested with tiny payloads; the default
  // limits are registered again further down.
  h.app().manage(std::make_shared<AttachmentLimits>(AttachmentLimits{4}));
  struct Case {
    const char* what;
    // Either a JSON array of numbers or a binary value; both must be measured by the number of
    // bytes they stand for.
    Json data;
    bool stored;
  };
  const Case cases[] = {
      {"numbers at the limit", Json{1, 2, 3, 4}, true},
      {"numbers past it", Json{1, 2, 3, 4, 5}, false},
      {"bytes at the limit", Json::binary({1, 2, 3, 4}), true},
      {"bytes past it", Json::binary({1, 2, 3, 4, 5}), false},
  };
  int stored = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Json reply = h.call("upload_attachment", {{"noteId", note}, {"filename", "f.bin"}, {"data", c.data}});
    if (c.stored) {
      ASSERT_TRUE(reply.contains("ok")) << reply.dump();
      EXPECT_EQ(reply["ok"]["size_bytes"], 4);
      ++stored;
    } else {
      EXPECT_EQ(reply["err"], bad_input("attachment larger than 4 bytes"));
    }
  }
  // The two payloads of exactly 4 bytes are stored and the two of 5 leave no row.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM note_attachments"), stored);

  // The default is one limit for both too, and the message cap leaves room for it as base64.
  h.app().manage(std::make_shared<AttachmentLimits>());
  EXPECT_EQ(AttachmentLimits{}.max_bytes, std::int64_t(25) << 20);
  // One byte past 25 MiB. The message then gives the limit in MiB, where the small limit above was
  // given in bytes.
  Json over = Json::binary(std::vector<std::uint8_t>((std::size_t(25) << 20) + 1, 7));
  EXPECT_EQ(h.err("upload_attachment", {{"noteId", note}, {"filename", "big.bin"}, {"data", over}}),
            bad_input("attachment larger than 25 MiB"));
  // Base64 turns each started group of 3 bytes into 4 characters. For 25 MiB that is 8738134
  // groups, or 34952536 characters, and 4096 more are kept for the rest of the call. The next
  // check holds the cap below 40 MiB.
  EXPECT_GE(kMaxIpcMessageBytes, (kMaxAttachmentBytes + 2) / 3 * 4 + 4096);
  EXPECT_LT(kMaxIpcMessageBytes, std::size_t(40) << 20);
}

TEST_F(InputLimits, TextsHaveLimitsByKind) {
  struct Case {
    const char* command;
    Json args;
    Json error;  // null: accepted
  };
  // These four texts sit exactly at a limit or one character past it, so a check that is off by
  // one fails in one direction or the other.
  const std::string line_max(kMaxLineChars, 'x');
  const std::string line_over(kMaxLineChars + 1, 'x');
  const std::string long_max(kMaxLongTextChars, 'n');
  const std::string long_over(kMaxLongTextChars + 1, 'n');
  // The expected messages spell out 1000, 1000000 and 8192, so changing a constant fails here
  // until the wording is changed too. The accepted saved view wraps 999991 letters in 8 characters
  // of JSON, 999999 in all, which stays under the long limit while remaining a valid object.
  const Case cases[] = {
      {"create_task", {{"input", {{"project_id", project}, {"title", line_max}}}}, nullptr},
      {"create_task", {{"input", {{"project_id", project}, {"title", line_over}}}},
       bad_input("`title` is longer than 1000 characters")},
      // Characters count, not bytes: 1000 two-byte characters are within the limit.
      {"create_task", {{"input", {{"project_id", project}, {"title", wide_text(kMaxLineChars)}}}}, nullptr},
      {"create_task", {{"input", {{"project_id", project}, {"title", wide_text(kMaxLineChars + 1)}}}},
       bad_input("`title` is longer than 1000 characters")},
      {"create_task", {{"input", {{"project_id", project}, {"title", "t"}, {"notes", long_max}}}}, nullptr},
      {"create_task", {{"input", {{"project_id", project}, {"title", "t"}, {"notes", long_over}}}},
       bad_input("`notes` is longer than 1000000 characters")},
      {"create_project", {{"input", {{"name", line_over}}}}, bad_input("`name` is longer than 1000 characters")},
      {"create_project", {{"input", {{"name", "p"}, {"client_name", line_over}}}},
       bad_input("`client_name` is longer than 1000 characters")},
      {"create_habit", {{"input", {{"name", line_over}}}}, bad_input("`name` is longer than 1000 characters")},
      {"create_note", {{"input", {{"title", line_over}}}}, bad_input("`title` is longer than 1000 characters")},
      {"create_note", {{"input", {{"title", "n"}, {"content", long_max}}}}, nullptr},
      {"create_note", {{"input", {{"title", "n"}, {"content", long_over}}}},
       bad_input("`content` is longer than 1000000 characters")},
      {"update_note", {{"id", note}, {"patch", {{"content", long_over}}}},
       bad_input("`content` is longer than 1000000 characters")},
      {"upload_attachment", {{"noteId", note}, {"filename", line_over}, {"data", {1}}},
       bad_input("`filename` is longer than 1000 characters")},
      {"create_skill", {{"input", {{"name", "s"}, {"system_prompt", long_over}}}},
       bad_input("`system_prompt` is longer than 1000000 characters")},
      {"create_skill", {{"input", {{"name", line_over}, {"system_prompt", "p"}}}},
       bad_input("`name` is longer than 1000 characters")},
      // Every text is a line unless its member holds prose: names of choices and times too.
      {"create_skill", {{"input", {{"name", "s"}, {"icon", line_over}, {"system_prompt", "p"}}}},
       bad_input("`icon` is longer than 1000 characters")},
      {"create_recurring_rule", {{"input", {{"project_id", project}, {"title_template", "r"}, {"freq", line_over}}}},
       bad_input("`freq` is longer than 1000 characters")},
      {"create_recurring_rule",
       {{"input", {{"project_id", project}, {"title_template", "r"}, {"freq", "daily"}, {"time_of_day", line_over}}}},
       bad_input("`time_of_day` is longer than 1000 characters")},
      {"create_habit", {{"input", {{"name", "h"}, {"frequency", line_over}}}},
       bad_input("`frequency` is longer than 1000 characters")},
      {"update_habit", {{"id", habit}, {"patch", {{"color", line_over}}}}, bad_input("`color` is longer than 1000 characters")},
      {"create_saved_view", {{"name", line_over}, {"filterJson", "{}"}}, bad_input("`name` is longer than 1000 characters")},
      {"create_saved_view", {{"name", "v"}, {"filterJson", "{\"q\":\"" + std::string(kMaxLongTextChars - 9, 'q') + "\"}"}},
       nullptr},
      {"create_project", {{"input", {{"name", "p"}, {"description", long_max}, {"keywords", long_max}}}}, nullptr},
      {"update_project", {{"id", project}, {"patch", {{"keywords", long_over}}}},
       bad_input("`keywords` is longer than 1000000 characters")},
      {"search_tasks", {{"query", line_over}, {"limit", 1}}, bad_input("`query` is longer than 1000 characters")},
      {"list_note_thumbnails", {{"noteIds", {note, line_over}}}, bad_input("`noteIds` is longer than 1000 characters")},
      {"log_frontend", {{"scope", "s"}, {"level", "info"}, {"message", long_max}, {"data", nullptr}}, nullptr},
      {"log_frontend", {{"scope", line_over}, {"level", "info"}, {"message", "m"}, {"data", nullptr}},
       bad_input("`scope` is longer than 1000 characters")},
      {"show_result", {{"source", "skill"}, {"result", long_max}, {"label", "l"}}, nullptr},
      {"show_result", {{"source", "skill"}, {"result", "r"}, {"label", line_over}},
       bad_input("`label` is longer than 1000 characters")},
      {"save_to_downloads", {{"filename", line_over}, {"content", long_max}}, bad_input("`filename` is longer than 1000 characters")},
      {"fetch_page_title", {{"url", std::string(kMaxUrlChars + 1, 'u')}}, bad_input("`url` is longer than 8192 characters")},
      {"ai_triage_notifications",
       {{"notifications", Json::array({{{"key", "k"}, {"source_app_id", "a"}, {"source_app_name", "A"}, {"title", "t"},
                                        {"subtitle", line_over}, {"body", nullptr}, {"delivered_at", "d"}}})}},
       bad_input("`subtitle` is longer than 1000 characters")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.error.dump());
    Json reply = h.call(c.command, c.args);
    // The dump is cut to 300 characters because a reply may carry a text of a million.
    if (c.error.is_null()) EXPECT_TRUE(reply.contains("ok")) << reply.dump().substr(0, 300);
    else EXPECT_EQ(reply["err"], c.error);
  }
  // A connector page's event is held to the same rule before its recipe reads it.
  EXPECT_EQ(h.call("webview_recipe_event", {{"provider", "slack"}, {"kind", "signin"}, {"payload", {{"account", line_over}}}},
                   "conn_slack_0123abcd")["err"],
            bad_input("`account` is longer than 1000 characters"));
  // Nothing refused was stored.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM tasks"), 3);
  // One project comes from the fixture and one from the accepted create with a long description
  // and keywords.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM projects"), 2);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM recurring_rules"), 0);
  // An accepted colour has at most 7 characters, so a longer one would mean that the refused patch
  // was written.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM habits WHERE length(color) > 7"), 0);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM saved_views"), 1);
  // The accepted note holds exactly the maximum; a larger value would mean that a refused create
  // or update got through.
  EXPECT_EQ(scalar("SELECT MAX(length(content)) FROM notes"), static_cast<std::int64_t>(kMaxLongTextChars));
}

// Addresses get a longer line; the limit is in characters, at the edge of each kind.
TEST(TextLimits, EachKindOfMemberAtAndPastItsLimit) {
  struct Case {
    const char* key;
    std::size_t limit;
  };
  // A member name without a rule of its own is held to the line limit, as anything_else shows, so
  // a new prose member needs its own entry to take longer text.
  for (const Case c : {Case{"title", kMaxLineChars}, Case{"url", kMaxUrlChars}, Case{"notes", kMaxLongTextChars},
                       Case{"anything_else", kMaxLineChars}, Case{"filterJson", kMaxLongTextChars}}) {
    SCOPED_TRACE(c.key);
    // An empty result means that the lengths are fine. This text sits inside a nested object and
    // the next one inside an array, so the check has to descend into both.
    EXPECT_FALSE(check_text_lengths(Json{{"a", {{c.key, wide_text(c.limit)}}}}));
    auto over = check_text_lengths(Json{{"a", Json::array({Json{{c.key, std::string(c.limit + 1, 'x')}}})}});
    // Stops the test here, as the next line dereferences the result.
    ASSERT_TRUE(over);
    // The detail lacks the bad input prefix that the message of a dispatcher reply carries.
    EXPECT_EQ(over->detail(), "`" + std::string(c.key) + "` is longer than " + std::to_string(c.limit) + " characters");
  }
  // Bytes sent as base64 are the message cap's to limit.
  EXPECT_FALSE(check_text_lengths(Json{{"audioBase64", std::string(kMaxLongTextChars + 1, 'A')}}));
}

// A copy is named after its original: at the line's limit the original's start is cut, so the
// copy can be saved again as it is.
TEST_F(InputLimits, ACopyOfALongTitleOrNameStaysALine) {
  struct Case {
    std::size_t chars;
    std::size_t kept;  // characters of the original the copy's name starts with
  };
  // The suffix takes 7 characters, leaving 993 of the 1000 for the original. At 993 nothing is
  // cut; at 994 the copy would reach 1001, so one character goes; at 1000 seven go. The texts are
  // two-byte characters, so a cut made by bytes would give a different result.
  for (const Case c : {Case{10, 10}, Case{kMaxLineChars - 7, kMaxLineChars - 7}, Case{kMaxLineChars - 6, kMaxLineChars - 7},
                       Case{kMaxLineChars, kMaxLineChars - 7}}) {
    SCOPED_TRACE(c.chars);
    const std::string original = wide_text(c.chars);
    const std::string expected = wide_text(c.kept) + " (copy)";
    Json copy = h.ok("duplicate_task", {{"id", task_id(original)}});
    EXPECT_EQ(copy["title"], expected);
    // Sends the copy's title back through an ordinary update, which would refuse it if the suffix
    // had pushed it past the limit.
    EXPECT_TRUE(h.call("update_task", {{"id", copy["id"]}, {"patch", {{"title", copy["title"]}}}}).contains("ok"));
    const std::string from = h.ok("create_project", {{"input", {{"name", original}}}})["id"];
    EXPECT_EQ(h.ok("duplicate_project", {{"id", from}})["name"], expected);
  }
}

TEST_F(InputLimits, ErrorsEchoOnlyAShortPrefixOfWhatWasSent) {
  // One MiB of text, to show that the size of an answer does not follow the size of the call.
  const std::string huge(1 << 20, 'c');
  // A cut falls before a character, never inside one: "é" is two bytes, 63 + 2 passes 64.
  const std::string split = std::string(63, 'a') + "\xC3\xA9" + std::string(1000, 'b');
  // An empty expected text means that the wording is not compared; the length and the UTF-8 check
  // still apply.
  struct Case {
    const char* what;
    std::string command;
    Json args;
    std::string expected;  // the whole error text (or message of a record)
  };
  // The cut keeps 64 bytes and adds an ellipsis, itself three bytes in UTF-8. The file name case
  // counts its leading dots and slash too: 3 bytes plus 61 letters make 64.
  const std::string cut64 = std::string(64, 'c') + "\xE2\x80\xA6";
  const Case cases[] = {
      {"unknown command", huge, Json::object(), "Command " + cut64 + " not found"},
      {"unknown command cut at a character", split, Json::object(),
       "Command " + std::string(63, 'a') + "\xE2\x80\xA6 not found"},
      // Within the text limit, so the reader gets to say what it expected.
      {"wrong type", "list_tasks", {{"filter", std::string(kMaxLineChars, 'c')}},
       "invalid args `filter` for command `list_tasks`: invalid type: string \"" + cut64 + "\", expected struct TaskFilter"},
      {"a huge number", "list_tasks_page", {{"filter", Json::object()}, {"offset", std::ldexp(1.0, 1000)}, {"limit", 1}},
       // 2^1000, exact in a double, has 302 digits.
       "invalid args `offset` for command `list_tasks_page`: invalid type: floating point "
       "`1071508607186267320948425049060001810561404811705533607443750388\xE2\x80\xA6`, expected i64"},
      {"a long file name", "save_to_downloads", {{"filename", "../" + std::string(400, 'f')}, {"content", "x"}},
       "bad input: invalid filename: ../" + std::string(61, 'f') + "\xE2\x80\xA6"},
      {"nested wrong type", "create_task", {{"input", {{"project_id", "p"}, {"title", Json::array()}}}}, ""},
      {"unknown id", "delete_task", {{"id", huge}}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Json reply = h.call(c.command, c.args);
    ASSERT_TRUE(reply.contains("err")) << reply.dump().substr(0, 300);
    // An error is either a plain string or a record with a message, so the text is taken from
    // whichever form came back.
    std::string text = reply["err"].is_string() ? reply["err"].get<std::string>() : reply["err"].value("message", "");
    EXPECT_LE(text.size(), 1100u);
    // A cut through the middle of a character would leave bytes that are not valid UTF-8, which
    // JSON text cannot carry.
    EXPECT_TRUE(utf8::valid(text));
    if (!c.expected.empty()) EXPECT_EQ(text, c.expected);
  }
}

TEST_F(InputLimits, HabitDaysAreCalendarDatesAndWeekdaysOneToSeven) {
  const Json not_a_day = bad_input("date must be a calendar day written YYYY-MM-DD");
  struct Case {
    std::string date;
    bool stored;
  };
  // The 29th of February passes in 2024, a leap year, and fails in 2026. The other refusals have
  // the right shape but no such day, an unpadded month, a time after the day, or no date at all.
  const Case days[] = {{"2026-02-28", true}, {"2024-02-29", true},  {"2026-02-29", false}, {"yesterday", false},
                       {"9999-99-99", false}, {"", false},          {"2026-1-05", false},  {"2026-01-05T00:00", false}};
  int stored = 0;
  for (const auto& d : days) {
    SCOPED_TRACE(d.date);
    Json reply = h.call("checkin_habit", {{"habitId", habit}, {"date", d.date}});
    if (d.stored) {
      EXPECT_TRUE(reply.contains("ok")) << reply.dump();
      ++stored;
    } else {
      EXPECT_EQ(reply["err"], not_a_day);
    }
  }
  // Two days are accepted, so exactly two rows may exist.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM habit_checkins"), stored);

  const Json not_weekdays = bad_input("weekdays must be weekday numbers 1 (Monday) to 7 (Sunday)");
  // One verdict covers both commands, since create and update must apply the same rule.
  struct Week {
    Json weekdays;
    bool accepted;
  };
  // An empty list is accepted, and a single number out of range refuses the whole list, as 0
  // beside 1 shows.
  const Week weeks[] = {{Json{1, 3, 5}, true}, {Json{7}, true},   {Json::array(), true}, {Json{8}, false},
                        {Json{-1}, false},    {Json{0, 1}, false}, {Json{1, 2, 3, 4, 5, 6, 7}, true}};
  for (const auto& w : weeks) {
    SCOPED_TRACE(w.weekdays.dump());
    Json created = h.call("create_habit", {{"input", {{"name", "h"}, {"weekdays", w.weekdays}}}});
    Json updated = h.call("update_habit", {{"id", habit}, {"patch", {{"weekdays", w.weekdays}}}});
    if (w.accepted) {
      EXPECT_TRUE(created.contains("ok")) << created.dump();
      EXPECT_TRUE(updated.contains("ok")) << updated.dump();
    } else {
      EXPECT_EQ(created["err"], not_weekdays);
      EXPECT_EQ(updated["err"], not_weekdays);
    }
  }
  // One habit from SetUp and the four accepted creates; the updates change that first habit and
  // add no row.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM habits"), 1 + 4);
  // Looks in the comma-joined text for traces of the refused numbers: an 8, a minus sign or a
  // leading 0.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM habits WHERE weekdays LIKE '%8%' OR weekdays LIKE '%-%' OR weekdays LIKE '0%'"),
            0);
}

TEST_F(InputLimits, ALargeCallHandsFreedMemoryBack) {
  // Kept as a baseline, because the checks below are about the change in the count and not its
  // absolute value.
  const auto before = runtime::memory_releases();
  // Small calls never ask.
  for (int i = 0; i < 5; ++i) h.ok("list_projects");
  // A release one of them asked for has run once the pool is quiet.
  ASSERT_TRUE(blocking_pool_quiet());
  EXPECT_EQ(runtime::memory_releases(), before);

  // The payload alone reaches the large-message size, so the call counts as large whatever its
  // other arguments add.
  Json big = Json::binary(std::vector<std::uint8_t>(runtime::kLargeMessageBytes, 1));
  h.ok("upload_attachment", {{"noteId", note}, {"filename", "big.bin"}, {"data", big}});
  // The release may come after the reply, so the test polls for it instead of checking once. The
  // wait ends as soon as the count moves, or after 20 seconds, when the last check fails. A steady
  // clock keeps the deadline unaffected by changes to the system time.
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (runtime::memory_releases() == before && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_GT(runtime::memory_releases(), before);
}

}  // namespace
}  // namespace quillo::testing

namespace quillo {
namespace {

// The window thread runs a command only when it touches nothing but memory, or must be the one
// to act (a restart): a reading of /proc, the bus or the disk would hold every window meanwhile.
TEST(CommandModes, OnlyMemoryWorkRunsOnTheCallingThread) {
  std::vector<std::string> inline_names;
  for (const auto& e : command_table().entries())
    if (e.mode == RunMode::Inline) inline_names.push_back(e.name);
  // Sorting makes the comparison independent of the order of the table's entries.
  std::sort(inline_names.begin(), inline_names.end());
  // The list is exact, so giving another command the inline mode, or taking it from one of these,
  // fails the test until the list is changed on purpose.
  EXPECT_EQ(inline_names, (std::vector<std::string>{"get_database_state", "list_system_notifications", "log_frontend", "restart_app", "vault_lock"}));
  // A missing entry stops the test here, before the next line reads through the pointer.
  ASSERT_NE(command_table().find("read_system_stats"), nullptr);
  EXPECT_EQ(command_table().find("read_system_stats")->mode, RunMode::Blocking);
}

}  // namespace
}  // namespace quillo
