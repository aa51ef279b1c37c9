/*
 * Checks what the command dispatcher hands back for a call: the envelope's exact text, the
 * refusals for bad arguments, the error records, and the thread a handler runs on. Most tests give
 * the harness a table of small handlers, each built to show one behaviour, and compare the parsed
 * envelope or the part under "ok" or "err". Where the raw text or the timing matters, a test calls
 * dispatch_command itself and catches the reply in a callback. A reply from a worker is waited for
 * through a promise; an inline one is there on return.
 */
#include "ipc/dispatch.hpp"

#include <gtest/gtest.h>

#include <future>
#include <ostream>
#include <stdexcept>
#include <thread>

#include "command_harness.hpp"
#include "db/error_words.hpp"
#include "ipc/args_reader.hpp"
#include "ipc/table.hpp"
#include "log/log.hpp"
#include "runtime/runtime.hpp"

namespace quillo {
namespace {

using testing::CommandHarness;

// A state type with no content: only its presence in the app matters to the needs_state handler.
struct Registered {};

// Handlers that stand in for real commands, one per dispatcher behaviour.
const CommandTable& fake_table() {
  // Built on first use and never deleted, so the reference stays valid until the process ends and
  // the tests share one table.
  static const CommandTable* table = [] {
    auto* t = new CommandTable();
    // One name is a prefix of the other and the answers differ, so a lookup that matched too
    // little or too much would show in the reply.
    t->add("list_projects", RunMode::Task, [](CallContext&, const Json&) -> Result<Json> { return Json("long"); });
    t->add("list_project", RunMode::Task, [](CallContext&, const Json&) -> Result<Json> { return Json("short"); });
    // Reads its arguments in a fixed order: name, pos, count, flag, payload, data. The argument
    // cases depend on it, since the first failing key is the one reported: {"name":5} lacks pos as
    // well, yet the refusal is about name.
    t->add("probe", RunMode::Task, [](CallContext& ctx, const Json& args) -> Result<Json> {
      ArgsReader a(ctx, args);
      Json out = Json::object();
      out["name"] = a.required<std::string>("name");
      out["pos"] = a.required<std::int64_t>("pos");
      auto count = a.optional<std::uint32_t>("count");
      // A default Json is null, so an absent count and a null one look the same in the reply.
      out["count"] = count ? Json(*count) : Json();
      auto flag = a.optional<bool>("flag");
      out["flag"] = flag ? Json(*flag) : Json();
      out["payload"] = a.json_value("payload");
      auto bytes = a.optional<std::vector<std::uint8_t>>("data");
      out["data"] = bytes ? Json(*bytes) : Json();
      return out;
    });
    // Paired with where_inline: the same body under the other run mode, so a difference in the
    // answer comes from the mode alone.
    t->add("where", RunMode::Task, [](CallContext& ctx, const Json&) -> Result<Json> {
      return Json::object({{"worker", runtime::on_worker_thread()}, {"window", ctx.window}});
    });
    t->add("where_inline", RunMode::Inline, [](CallContext& ctx, const Json&) -> Result<Json> {
      return Json::object({{"worker", runtime::on_worker_thread()}, {"window", ctx.window}});
    });
    // Turns a number into an error kind without checking it, so callers must send the value of a
    // real enumerator. The cause is the same for each kind, which leaves the prefix as the only
    // difference.
    t->add("fail", RunMode::Task, [](CallContext& ctx, const Json& args) -> Result<Json> {
      auto kind = ArgsReader(ctx, args).required<std::uint32_t>("kind");
      return AppError(static_cast<AppError::Kind>(kind), "cause");
    });
    // The caller supplies the database layer's text, so one handler serves each row of the wording
    // test.
    t->add("fail_db", RunMode::Task, [](CallContext& ctx, const Json& args) -> Result<Json> {
      return AppError::db(ArgsReader(ctx, args).required<std::string>("detail"));
    });
    // With the text form the error goes out as a bare string, without a record and without the
    // "io: " prefix the Io kind has elsewhere.
    t->add(
        "fail_text", RunMode::Task,
        [](CallContext&, const Json&) -> Result<Json> { return AppError::io("whisper is not installed"); },
        ErrorForm::Text);
    t->add("unit", RunMode::Task, [](CallContext&, const Json&) -> Result<Json> {
      return unit_result_to_ipc_result(Status{});
    });
    t->add("unit_failed", RunMode::Task, [](CallContext&, const Json&) -> Result<Json> {
      return unit_result_to_ipc_result(AppError::not_found());
    });
    t->add("throws", RunMode::Task, [](CallContext&, const Json&) -> Result<Json> {
      throw std::runtime_error("secret detail");
    });
    // Throws on the caller's own thread, where an uncaught exception would come out of
    // dispatch_command instead of ending in a worker.
    t->add("throws_inline", RunMode::Inline, [](CallContext&, const Json&) -> Result<Json> {
      throw std::out_of_range("index");
    });
    // The "h" is the name the refusal quotes for the missing state; the lookup itself goes by
    // type.
    t->add("needs_state", RunMode::Task, [](CallContext& ctx, const Json&) -> Result<Json> {
      required_state<Registered>(ctx, "h");
      return Json("found");
    });
    t->add("no_args", RunMode::Task, [](CallContext&, const Json&) -> Result<Json> { return Json(1); });
    // Hands over finished JSON text instead of a value, to be placed in the envelope unparsed.
    t->add("written", RunMode::Task,
           [](CallContext&, const Json&) -> Result<CommandReply> { return raw_json_reply(R"([1,{"a":"b"}])"); });
    // The first inner array holds the column names and each later one a record's values in that
    // order.
    t->add("written_rows", RunMode::Task, [](CallContext&, const Json&) -> Result<CommandReply> {
      return raw_rows_reply(R"([["a","b"],[1,null],["x",{"c":2}]])");
    });
    // Returns the arguments untouched, so a test can send a value that merely looks like one of
    // the written forms.
    t->add("echo", RunMode::Task, [](CallContext&, const Json& args) -> Result<Json> { return args; });
    return t;
  }();
  return *table;
}

TEST(CommandTable, MatchesWholeNamesExactly) {
  const auto& t = fake_table();
  // A fatal check, because the next line dereferences the result.
  ASSERT_NE(t.find("list_projects"), nullptr);
  EXPECT_EQ(t.find("list_projects")->name, "list_projects");
  EXPECT_EQ(t.find("list_project")->name, "list_project");
  // Near misses in case, in spaces at either end, and one letter too short or too long, then the
  // empty name.
  for (std::string_view miss : {"List_projects", "list_projects ", " list_projects", "list_projec", "list_projectss",
                                "LIST_PROJECTS", ""}) {
    EXPECT_EQ(t.find(miss), nullptr) << "'" << miss << "'";
  }
  // Same length, one byte off; and a name with an embedded NUL.
  EXPECT_EQ(t.find("list_projectz"), nullptr);
  // The length is given because a view made from the bare literal would stop at the NUL and find
  // list_project: 12 letters and the NUL make 13.
  EXPECT_EQ(t.find(std::string_view("list_project\0", 13)), nullptr);
}

TEST(CommandTable, RefusesADuplicateName) {
  CommandTable t;
  t.add("x", RunMode::Inline, [](CallContext&, const Json&) -> Result<Json> { return Json(); });
  // The second entry differs in run mode and is still refused: the name alone decides.
  EXPECT_THROW(t.add("x", RunMode::Task, [](CallContext&, const Json&) -> Result<Json> { return Json(); }),
               std::logic_error);
}

TEST(Dispatcher, UnknownNameIsLeftToTheShell) {
  CommandHarness h(&fake_table());
  bool replied = false;
  // For an unknown name the dispatcher returns false and never calls back, so the caller has to
  // produce the answer.
  EXPECT_FALSE(dispatch_command(fake_table(), h.app(), "Probe", Json::object(), "main",
                                [&](std::string) { replied = true; }));
  EXPECT_FALSE(replied);
  // The name is quoted as sent, its trailing space included, hence the two spaces before "not
  // found".
  EXPECT_EQ(h.call("list_projects "), Json::parse(R"({"err":"Command list_projects  not found"})"));
  EXPECT_EQ(h.ok("list_project"), "short");
  EXPECT_EQ(h.ok("list_projects"), "long");
}

TEST(Dispatcher, RealTableAnswersUnknownNames) {
  // Without a table of its own the harness uses the real one.
  CommandHarness h;
  EXPECT_EQ(h.err("Log_frontend"), "Command Log_frontend not found");
  EXPECT_EQ(h.err("no_such_command", {{"x", 1}}), "Command no_such_command not found");
  // The lower-case name does exist, so the first refusal above is due to its capital letter alone.
  EXPECT_NE(command_table().find("log_frontend"), nullptr);
}

// One call of the probe command: the arguments sent and the whole envelope expected, both as JSON
// text that is parsed before the comparison.
struct ArgCase {
  const char* args;
  const char* reply;
};
// GoogleTest finds this through the argument's namespace and prints the arguments in a failure;
// without it the struct would be shown as raw bytes.
void PrintTo(const ArgCase& c, std::ostream* os) { *os << c.args; }

class ArgumentDecoding : public ::testing::TestWithParam<ArgCase> {};

TEST_P(ArgumentDecoding, AnswersValueOrTheShellText) {
  CommandHarness h(&fake_table());
  EXPECT_EQ(h.call("probe", Json::parse(GetParam().args)), Json::parse(GetParam().reply));
}

// The wording separates two faults: a value of the wrong kind is an "invalid type", while a number
// of the right kind outside the range is an "invalid value". So count 4294967295, the largest u32,
// is accepted, 4294967296 is an invalid value, and 1.5 is an invalid type.
INSTANTIATE_TEST_SUITE_P(
    Dispatcher, ArgumentDecoding,
    ::testing::Values(
        ArgCase{R"({"name":"a","pos":3})",
                R"({"ok":{"name":"a","pos":3,"count":null,"flag":null,"payload":null,"data":null}})"},
        // Unknown keys are ignored; optional null is absent; payload passes through unchanged.
        ArgCase{R"({"name":"a","pos":-1,"count":null,"flag":true,"payload":{"x":[1,null]},"extra":9})",
                R"({"ok":{"name":"a","pos":-1,"count":null,"flag":true,"payload":{"x":[1,null]},"data":null}})"},
        ArgCase{R"({"name":"a","pos":9223372036854775807,"count":4294967295,"data":[0,255]})",
                R"({"ok":{"name":"a","pos":9223372036854775807,"count":4294967295,"flag":null,"payload":null,"data":[0,255]}})"},
        // Missing keys, including a body that is no object.
        ArgCase{R"({"pos":3})",
                R"({"err":"invalid args `name` for command `probe`: command probe missing required key name"})"},
        ArgCase{R"([1,2])",
                R"({"err":"invalid args `name` for command `probe`: command probe missing required key name"})"},
        ArgCase{R"(null)",
                R"({"err":"invalid args `name` for command `probe`: command probe missing required key name"})"},
        ArgCase{R"({"Name":"a","pos":3})",
                R"({"err":"invalid args `name` for command `probe`: command probe missing required key name"})"},
        ArgCase{R"({"name":"a"})",
                R"({"err":"invalid args `pos` for command `probe`: command probe missing required key pos"})"},
        // Wrong types and ranges; the first failing key in reading order is the one reported.
        ArgCase{R"({"name":null,"pos":3})",
                R"({"err":"invalid args `name` for command `probe`: invalid type: null, expected a string"})"},
        ArgCase{R"({"name":5})",
                R"({"err":"invalid args `name` for command `probe`: invalid type: integer `5`, expected a string"})"},
        ArgCase{R"({"name":"a","pos":2.5})",
                R"({"err":"invalid args `pos` for command `probe`: invalid type: floating point `2.5`, expected i64"})"},
        ArgCase{R"({"name":"a","pos":"3"})",
                R"({"err":"invalid args `pos` for command `probe`: invalid type: string \"3\", expected i64"})"},
        ArgCase{R"({"name":"a","pos":1,"count":-1})",
                R"({"err":"invalid args `count` for command `probe`: invalid value: integer `-1`, expected u32"})"},
        ArgCase{R"({"name":"a","pos":1,"count":4294967296})",
                R"({"err":"invalid args `count` for command `probe`: invalid value: integer `4294967296`, expected u32"})"},
        ArgCase{R"({"name":"a","pos":1,"count":1.5})",
                R"({"err":"invalid args `count` for command `probe`: invalid type: floating point `1.5`, expected u32"})"},
        ArgCase{R"({"name":"a","pos":1,"flag":"yes"})",
                R"({"err":"invalid args `flag` for command `probe`: invalid type: string \"yes\", expected a boolean"})"},
        ArgCase{R"({"name":"a","pos":1,"data":[1,256]})",
                R"({"err":"invalid args `data` for command `probe`: invalid value: integer `256`, expected u8"})"},
        ArgCase{R"({"name":"a","pos":1,"data":"AAE="})",
                R"({"err":"invalid args `data` for command `probe`: invalid type: string \"AAE=\", expected a sequence"})"}));

TEST(Dispatcher, ACommandWithoutArgumentsIgnoresWhateverIsSent) {
  CommandHarness h(&fake_table());
  EXPECT_EQ(h.ok("no_args"), 1);
  // The handler reads no argument, so neither an unknown key nor a body that is an array gives
  // rise to a refusal.
  EXPECT_EQ(h.ok("no_args", {{"junk", {1, 2}}}), 1);
  EXPECT_EQ(h.ok("no_args", Json::array()), 1);
}

TEST(Dispatcher, ErrorRecordsCarryKindAndDisplayText) {
  CommandHarness h(&fake_table());
  // Each kind puts its own prefix before the cause, except NotFound, whose text is fixed and drops
  // it. A new kind has to be added here by hand.
  const std::pair<AppError::Kind, Json> cases[] = {
      {AppError::Kind::Db, {{"kind", "db"}, {"message", "database error: cause"}}},
      {AppError::Kind::Migrate, {{"kind", "migrate"}, {"message", "migration error: cause"}}},
      {AppError::Kind::NotFound, {{"kind", "not_found"}, {"message", "not found"}}},
      {AppError::Kind::BadInput, {{"kind", "bad_input"}, {"message", "bad input: cause"}}},
      {AppError::Kind::Ai, {{"kind", "ai"}, {"message", "ai error: cause"}}},
      {AppError::Kind::Io, {{"kind", "io"}, {"message", "io: cause"}}},
      {AppError::Kind::Keychain, {{"kind", "keychain"}, {"message", "keychain: cause"}}},
      {AppError::Kind::Net, {{"kind", "net"}, {"message", "network: cause"}}},
      {AppError::Kind::Json, {{"kind", "json"}, {"message", "json: cause"}}},
      {AppError::Kind::Internal, {{"kind", "internal"}, {"message", "internal: cause"}}},
      {AppError::Kind::Unsupported, {{"kind", "unsupported"}, {"message", "unsupported: cause"}}},
  };
  for (const auto& [kind, wire] : cases) {
    Json env = h.call("fail", {{"kind", static_cast<int>(kind)}});
    EXPECT_EQ(env, Json::object({{"err", wire}}));
    // Members in this order: kind, then message.
    EXPECT_EQ(dump_json(env), dump_json(Json::object({{"err", wire}})));
  }
}

// What SQLite or the database layer said is for the log; the page gets the user's words for it.
// A refusal already written for the user passes as it is.
TEST(Dispatcher, DatabaseFailuresReachThePageInTheUsersWords) {
  CommandHarness h(&fake_table());
  // In SQLite's extended codes the low byte is the primary code: 517 is 2 * 256 + 5 (busy), 1811
  // is 7 * 256 + 19 (constraint) and 778 is 3 * 256 + 10 (I/O error). Those rows need the words to
  // be chosen for such codes too, not just for the plain ones.
  const std::pair<const char*, const char*> cases[] = {
      {"error returned from database: (11) database disk image is malformed", kDamagedFileWords},
      {"error returned from database: (26) file is not a database", kDamagedFileWords},
      {"error returned from database: (13) database or disk is full",
       "The disk is full, so this could not be saved. Free some room on the disk, then try again"},
      {"error returned from database: (517) database is locked",
       "The data file is busy (another program may have it open); try again in a moment"},
      {"error returned from database: (1811) refused",
       "This change does not fit the data already saved, so nothing was changed"},
      {"error returned from database: (778) disk I/O error",
       "The data file could not be read or written (a disk error); try again, and see the log if it goes on"},
      {"error returned from database: (1) no such table: tasks",
       "Quillo could not read or save its data; try again, and see the log if it goes on"},
      {"error occurred while decoding column \"priority\": mismatched types; expected integer, found SQL type TEXT",
       "Part of the data file holds what this version of Quillo cannot read; see the log for which"},
      {"pool timed out while waiting for an open connection", "Quillo is busy with other work; try again in a moment"},
      {"the database is closed: the program is quitting",
       "The data file is closed: Quillo is quitting or has not finished starting"},
      {"the database file /x/db.sqlite is write-protected: Quillo could not save anything in it",
       "the database file /x/db.sqlite is write-protected: Quillo could not save anything in it"},
  };
  for (const auto& [detail, words] : cases) {
    // A new capture for each case, so that an earlier case's log line cannot satisfy the search.
    log::Capture cap;
    EXPECT_EQ(h.err("fail_db", {{"detail", detail}}),
              (Json{{"kind", "db"}, {"message", std::string("database error: ") + words}}));
    // The log quotes the text (its quotes escaped): its beginning is enough to know it.
    const bool logged = cap.text().find(std::string(detail).substr(0, 30)) != std::string::npos;
    // The text must be logged exactly when the page got other words for it. The write-protected
    // case reaches the page unchanged, so there the log must not hold it.
    EXPECT_EQ(logged, std::string_view(detail) != words) << cap.text();
  }
}

TEST(Dispatcher, ReplyForms) {
  CommandHarness h(&fake_table());
  // Compared as dumped text, which also fixes the order of the members.
  EXPECT_EQ(dump_json(h.call("unit")), R"({"ok":null})");
  EXPECT_EQ(dump_json(h.call("unit_failed")), R"({"err":{"kind":"not_found","message":"not found"}})");
  EXPECT_EQ(dump_json(h.call("fail_text")), R"({"err":"whisper is not installed"})");
  EXPECT_EQ(h.err("needs_state"),
            "state `h` for command `needs_state` is not registered; it must be registered before the command is used");
  // The call before this one must come first: once registered, the state stays with this harness's
  // app and the refusal can no longer be seen.
  h.app().manage(std::make_shared<Registered>());
  EXPECT_EQ(h.ok("needs_state"), "found");
}

// Written JSON text goes into the envelope as it is; a value goes as data, whatever its members
// are called (a single member named like the old in-band marker included).
TEST(Dispatcher, WrittenRepliesAndValuesStayApart) {
  CommandHarness h(&fake_table());
  // The reply comes from a worker thread, so the test blocks on the future; the promise is
  // captured by reference and has to outlive the callback.
  std::promise<std::string> reply;
  ASSERT_TRUE(dispatch_command(fake_table(), h.app(), "written", Json::object(), "main",
                               [&](std::string env) { reply.set_value(std::move(env)); }));
  // Taken straight from the callback, since the harness's call gives a parsed value and would hide
  // how the text was spliced in.
  EXPECT_EQ(reply.get_future().get(), R"({"ok":[1,{"a":"b"}]})");
  // The \x01 escape ends at the "r", which is no hex digit, so the key is that one byte followed
  // by "raw-json".
  const Json shaped = {{"\x01raw-json", "[\"spliced\"]"}};
  EXPECT_EQ(h.call("echo", shaped), (Json{{"ok", shaped}}));
}

// A written table goes as {"rows": ...}, which stands for its records; a value shaped like one
// stays a value.
TEST(Dispatcher, WrittenTablesTravelAsRows) {
  CommandHarness h(&fake_table());
  std::promise<std::string> reply;
  ASSERT_TRUE(dispatch_command(fake_table(), h.app(), "written_rows", Json::object(), "main",
                               [&](std::string env) { reply.set_value(std::move(env)); }));
  // The raw envelope has "rows" in the place of "ok".
  EXPECT_EQ(reply.get_future().get(), R"({"rows":[["a","b"],[1,null],["x",{"c":2}]]})");
  // The harness turns the table back into records, pairing each row with the first one: [1,null]
  // becomes {"a":1,"b":null}.
  EXPECT_EQ(dump_json(h.ok("written_rows")), R"([{"a":1,"b":null},{"a":"x","b":{"c":2}}])");
  const Json shaped = {{"rows", Json::array({Json::array({"a"}), Json::array({1})})}};
  EXPECT_EQ(h.call("echo", shaped), (Json{{"ok", shaped}}));
}

TEST(Dispatcher, InlineRunsOnTheCallerAndTasksOnWorkers) {
  CommandHarness h(&fake_table());
  // A plain string is enough here: an inline command has called back by the time the dispatcher
  // returns.
  std::string inline_reply;
  // The window label differs from the usual "main", to show that it is carried through to the
  // handler's context.
  ASSERT_TRUE(dispatch_command(fake_table(), h.app(), "where_inline", Json::object(), "capture",
                               [&](std::string env) { inline_reply = std::move(env); }));
  // Answered before the dispatcher returned, on this thread.
  EXPECT_EQ(inline_reply, R"({"ok":{"worker":false,"window":"capture"}})");
  EXPECT_EQ(h.ok("where"), Json::parse(R"({"worker":true,"window":"main"})"));
}

TEST(Dispatcher, TaskCommandReturnsBeforeItsHandlerRuns) {
  // The handler waits for a signal that is only given after the dispatcher has returned.
  CommandTable t;
  auto gate = std::make_shared<std::promise<void>>();
  // A shared future can be copied, so the handler keeps its own.
  auto gate_future = gate->get_future().share();
  t.add("slow", RunMode::Task, [gate_future](CallContext&, const Json&) -> Result<Json> {
    gate_future.wait();
    return Json("done");
  });
  // The harness points at the table, which is therefore declared first and destroyed last.
  CommandHarness h(&t);
  std::promise<std::string> reply;
  ASSERT_TRUE(dispatch_command(t, h.app(), "slow", Json::object(), "main",
                               [&](std::string env) { reply.set_value(std::move(env)); }));
  // Opened only now, after the dispatcher has returned. If the handler ran on the calling thread,
  // it would wait for this line forever and the test would hang rather than fail.
  gate->set_value();
  EXPECT_EQ(reply.get_future().get(), R"({"ok":"done"})");
}

TEST(Dispatcher, AThrowingHandlerAnswersInternal) {
  // Starts before any command runs, so the log lines of both throwing handlers fall within it.
  log::Capture cap;
  CommandHarness h(&fake_table());
  EXPECT_EQ(dump_json(h.call("throws")),
            R"({"err":{"kind":"internal","message":"internal: command throws failed unexpectedly"}})");
  // The page learns the command's name but not the exception's text, the same as for a throw on a
  // worker.
  EXPECT_EQ(dump_json(h.call("throws_inline")),
            R"({"err":{"kind":"internal","message":"internal: command throws_inline failed unexpectedly"}})");
  // The cause goes to the log, not to the page.
  auto text = cap.text();
  EXPECT_NE(text.find("command=\"throws\" error=\"secret detail\""), std::string::npos) << text;
  // The workers carry on.
  EXPECT_EQ(h.ok("list_projects"), "long");
  // Three calls, three replies: a handler that throws is answered once, neither dropped nor
  // answered twice.
  EXPECT_EQ(h.replies(), 3);
}

TEST(Dispatcher, ConcurrentTasksAreEachAnsweredOnce) {
  CommandHarness h(&fake_table());
  constexpr int kCalls = 64;
  std::vector<std::future<std::string>> replies;
  for (int i = 0; i < kCalls; ++i) {
    // Each call has its own promise, kept alive by the callback's share of it. A second answer to
    // the same call would make set_value throw, as a promise can be set only once.
    auto p = std::make_shared<std::promise<std::string>>();
    replies.push_back(p->get_future());
    // The whole batch is sent before any reply is read, so the calls can overlap on the workers.
    ASSERT_TRUE(dispatch_command(fake_table(), h.app(), "probe", {{"name", std::to_string(i)}, {"pos", i}}, "main",
                                 [p](std::string env) { p->set_value(std::move(env)); }));
  }
  // Read in the order sent, whatever order they finished in. Call 7 must bring back both the name
  // "7" and pos 7, which shows that no reply went to another call's callback.
  for (int i = 0; i < kCalls; ++i) {
    Json env = Json::parse(replies[i].get());
    EXPECT_EQ(env["ok"]["name"], std::to_string(i));
    EXPECT_EQ(env["ok"]["pos"], i);
  }
}

}  // namespace
}  // namespace quillo
