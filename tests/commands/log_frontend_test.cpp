/*
 * Runs the `log_frontend` command through a CommandHarness while a log::Capture records what
 * reaches the log, then compares the reply with the captured records. Accepted arguments must give
 * one event with the expected level, message and scope field; arguments of the wrong shape must
 * give an error text and no event. Separate tests pin the size limits and the log filter. In each
 * test the capture is opened before the harness, and its records are read after the call.
 */
#include "commands/log.hpp"

#include <gtest/gtest.h>

#include <ostream>

#include "command_harness.hpp"
#include "log/log.hpp"

namespace quillo {
namespace {

using testing::CommandHarness;

// The expected `scope` includes the quotes the log puts round the value, so a scope of ui is
// written here with its quotes.
struct LogCase {
  const char* args;
  log::Level level;
  const char* message;  // as written (escaped)
  const char* scope;    // rendered field
};
void PrintTo(const LogCase& c, std::ostream* os) { *os << c.args; }

class LogFrontend : public ::testing::TestWithParam<LogCase> {};

TEST_P(LogFrontend, WritesOneEvent) {
  const auto& c = GetParam();
  log::Capture cap;
  CommandHarness h;
  EXPECT_EQ(dump_json(h.call("log_frontend", Json::parse(c.args))), R"({"ok":null})");
  auto recs = cap.records();
  ASSERT_EQ(recs.size(), 1u);
  EXPECT_EQ(recs[0].level, c.level);
  EXPECT_EQ(recs[0].target, "quillo_lib::commands::log");
  EXPECT_EQ(recs[0].message, c.message);
  // `data` is joined to the message rather than logged as a field, and an unknown key such as
  // `extra` is dropped, so scope stands alone.
  ASSERT_EQ(recs[0].fields.size(), 1u);
  EXPECT_EQ(recs[0].field("scope"), c.scope);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, LogFrontend,
    ::testing::Values(
        LogCase{R"({"scope":"ui","level":"warn","message":"m"})", log::Level::Warn, "m", "\"ui\""},
        LogCase{R"({"scope":"ui","level":"error","message":"m","data":"d"})", log::Level::Error, "m | d", "\"ui\""},
        LogCase{R"({"scope":"ui","level":"debug","message":"m","data":null})", log::Level::Debug, "m", "\"ui\""},
        LogCase{R"({"scope":"ui","level":"info","message":"m","data":""})", log::Level::Info, "m | ", "\"ui\""},
        // Only the three exact names choose a level; anything else is info.
        LogCase{R"({"scope":"ui","level":"Error","message":"m"})", log::Level::Info, "m", "\"ui\""},
        LogCase{R"({"scope":"ui","level":"WARN","message":"m"})", log::Level::Info, "m", "\"ui\""},
        LogCase{R"({"scope":"ui","level":"warning","message":"m"})", log::Level::Info, "m", "\"ui\""},
        LogCase{R"({"scope":"ui","level":"trace","message":"m"})", log::Level::Info, "m", "\"ui\""},
        LogCase{R"({"scope":"","level":"","message":"","extra":1})", log::Level::Info, "", "\"\""},
        // The page cannot start a line of its own or colour the terminal.
        LogCase{R"({"scope":"a\"b\nc","level":"warn","message":"x\n2025-01-01T00:00:00.000000Z ERROR quillo_lib::db: forged","data":"\u001b[2J"})",
                log::Level::Warn, "x\\n2025-01-01T00:00:00.000000Z ERROR quillo_lib::db: forged | \\u{1b}[2J",
                "\"a\\\"b\\nc\""}));

struct RejectCase {
  const char* args;
  const char* error;
};
void PrintTo(const RejectCase& c, std::ostream* os) { *os << c.args; }

class LogFrontendRejects : public ::testing::TestWithParam<RejectCase> {};

TEST_P(LogFrontendRejects, LogsNothing) {
  log::Capture cap;
  CommandHarness h;
  EXPECT_EQ(h.err("log_frontend", Json::parse(GetParam().args)), GetParam().error);
  EXPECT_TRUE(cap.records().empty()) << cap.text();
}

// A null `level` is refused as the wrong type, in other words than an absent key gets. `data` may
// be null, as the accepted cases show, but must otherwise be a string.
INSTANTIATE_TEST_SUITE_P(
    Commands, LogFrontendRejects,
    ::testing::Values(
        RejectCase{R"({"scope":"ui","level":"warn"})",
                   "invalid args `message` for command `log_frontend`: command log_frontend missing required key message"},
        RejectCase{R"({"level":"warn","message":"m"})",
                   "invalid args `scope` for command `log_frontend`: command log_frontend missing required key scope"},
        RejectCase{R"({"scope":"ui","level":null,"message":"m"})",
                   "invalid args `level` for command `log_frontend`: invalid type: null, expected a string"},
        RejectCase{R"({"scope":"ui","level":"warn","message":"m","data":{"a":1}})",
                   "invalid args `data` for command `log_frontend`: invalid type: map, expected a string"},
        RejectCase{R"({"scope":"ui","level":"warn","message":"m","data":3})",
                   "invalid args `data` for command `log_frontend`: invalid type: integer `3`, expected a string"}));

TEST(LogFrontendLimits, LongReportsAreCutOnACharacterBoundary) {
  log::Capture cap;
  CommandHarness h;
  // 2-byte characters, so the limit falls inside one of them.
  std::string big;
  for (int i = 0; i < 5000; ++i) big += "\xc3\xa9";
  h.ok("log_frontend", {{"scope", std::string(1000, 's')}, {"level", "warn"}, {"message", "x"}, {"data", big}});
  auto recs = cap.records();
  ASSERT_EQ(recs.size(), 1u);
  const std::string& msg = recs[0].message;
  // The limit applies to message and data joined: 4 bytes of "x | " plus 5000 times 2 make 10004,
  // the size the note reports.
  std::string full = "x | " + big;
  std::string note = " [truncated, " + std::to_string(full.size()) + " bytes in all]";
  // Guards the unsigned subtractions below, which would wrap round on a shorter message.
  ASSERT_GT(msg.size(), note.size());
  EXPECT_EQ(msg.substr(msg.size() - note.size()), note);
  std::string kept = msg.substr(0, msg.size() - note.size());
  EXPECT_LE(kept.size(), kFrontendLogMaxBytes);
  // Characters of `big` begin at even offsets (4, 6, 8 and so on), so a cut between two of them
  // ends one byte short of an odd limit and exactly at an even one.
  EXPECT_GE(kept.size(), kFrontendLogMaxBytes - 1);
  EXPECT_EQ(kept, full.substr(0, kept.size()));  // whole characters only: nothing escaped
  auto scope = recs[0].field("scope").value();
  // The note goes inside the closing quote and is not counted against the scope's limit.
  EXPECT_EQ(scope, "\"" + std::string(kFrontendScopeMaxBytes, 's') + " [truncated, 1000 bytes in all]\"");
}

TEST(LogFrontendLimits, AReportAtTheLimitIsKeptWhole) {
  log::Capture cap;
  CommandHarness h;
  // Without `data` no separator is added, so the message is exactly as long as the limit, which is
  // inclusive.
  std::string exact(kFrontendLogMaxBytes, 'm');
  h.ok("log_frontend", {{"scope", "ui"}, {"level", "warn"}, {"message", exact}});
  EXPECT_EQ(cap.records().at(0).message, exact);
}

TEST(LogFrontendLimits, AnEventTheFilterDropsStillSucceeds) {
  // The filter names the first part of the event's target and lets errors through, but not this
  // warning.
  log::Capture cap("quillo_lib=error");
  CommandHarness h;
  EXPECT_EQ(dump_json(h.call("log_frontend", {{"scope", "ui"}, {"level", "warn"}, {"message", "m"}})),
            R"({"ok":null})");
  EXPECT_TRUE(cap.records().empty());
}

}  // namespace
}  // namespace quillo
