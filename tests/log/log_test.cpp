/*
 * Follows log events from the filter to the finished line: what a QUILLO_LOG value lets through,
 * how text is escaped, how a line is laid out and that threads do not mix their lines. Most tests
 * read the output back through a Capture in the same process. The start-up test instead runs this
 * same binary again with QUILLO_LOG_CHILD set. A static initialiser notices the variable, logs
 * through the real set-up and exits, and the parent examines what the child printed.
 */
#include "log/log.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <ostream>
#include <regex>
#include <thread>
#include <unistd.h>

namespace quillo::log {
namespace {

// When started as a child by the start-up tests below, log a few events through the real
// process set-up and exit before any test runs.
[[maybe_unused]] const bool kChild = [] {
  // In a normal run the variable is unset, so the initialiser returns here and main goes on to the
  // tests.
  if (!std::getenv("QUILLO_LOG_CHILD")) return false;
  init_from_env();
  debug("quillo_lib::probe", "own debug");
  info("hyper::client", "framework info");
  // The second init_from_env() runs while the fields are being built, so the event reports its own
  // result. The parent looks for "=false" after "second init".
  warn("quillo_lib", "second init", {{"installed", init_from_env()}});
  // Output to a pipe is normally held in the stdio buffer, and _exit does not flush it, so without
  // this call the lines could be lost.
  std::fflush(stdout);
  _exit(0);
}();

struct FilterCase {
  const char* env;  // QUILLO_LOG value, nullptr = unset
  Level level;
  const char* target;
  bool expected;
};
// GoogleTest finds this overload through the argument's namespace. Streaming a null char pointer
// is undefined, hence the "<unset>" text.
void PrintTo(const FilterCase& c, std::ostream* os) {
  *os << "env=" << (c.env ? c.env : "<unset>") << " " << level_name(c.level) << " " << c.target;
}

class FilterTable : public ::testing::TestWithParam<FilterCase> {};

// The longest target that fits the event decides. With "quillo_lib::db=warn", an Info event from
// quillo_lib::db::tasks is dropped, while quillo_lib::timer falls back to the built-in "quillo"
// directive and still passes at Debug. A bare level is the weakest match, so "info" does not raise
// the bar for quillo_lib.
TEST_P(FilterTable, DecidesByLongestMatchingTarget) {
  const auto& c = GetParam();
  Filter f = Filter::from_env_value(c.env);
  EXPECT_EQ(f.enabled(c.level, c.target), c.expected)
      << "env=" << (c.env ? c.env : "<unset>") << " level=" << level_name(c.level) << " target=" << c.target;
}

INSTANTIATE_TEST_SUITE_P(
    Log, FilterTable,
    ::testing::Values(
        // Unset: only our own events, from debug up.
        FilterCase{nullptr, Level::Debug, "quillo_lib::db", true},
        FilterCase{nullptr, Level::Trace, "quillo_lib::db", false},
        FilterCase{nullptr, Level::Error, "hyper::client", false},
        FilterCase{"", Level::Debug, "quillo_lib", true},
        // The added directive replaces the variable's own "quillo" one.
        FilterCase{"quillo=warn", Level::Debug, "quillo_lib::commands::log", true},
        FilterCase{"quillo=off", Level::Info, "quillo_lib", true},
        // A longer target of ours in the variable wins over "quillo".
        FilterCase{"quillo_lib::db=warn", Level::Info, "quillo_lib::db::tasks", false},
        FilterCase{"quillo_lib::db=warn", Level::Warn, "quillo_lib::db", true},
        FilterCase{"quillo_lib::db=warn", Level::Debug, "quillo_lib::timer", true},
        FilterCase{"quillo_lib=trace", Level::Trace, "quillo_lib::timer", true},
        FilterCase{"quillo_lib=off", Level::Error, "quillo_lib::timer", false},
        // A bare level covers every other target.
        FilterCase{"info", Level::Info, "hyper::client", true},
        FilterCase{"info", Level::Debug, "hyper::client", false},
        FilterCase{"info", Level::Debug, "quillo_lib", true},
        FilterCase{"WARN,hyper=debug", Level::Debug, "hyper::client", true},
        FilterCase{"WARN,hyper=debug", Level::Info, "tokio", false},
        FilterCase{"WARN,hyper=debug", Level::Warn, "tokio", true},
        // Later directives for the same target replace earlier ones.
        FilterCase{"hyper=error,hyper=trace", Level::Trace, "hyper", true},
        // Unparsable pieces are skipped, the rest still applies.
        FilterCase{"!!garbage", Level::Error, "hyper", false},
        FilterCase{"!!garbage", Level::Debug, "quillo_lib", true},
        FilterCase{"hyper=loud, =info ,gtk=warn", Level::Warn, "gtk", true},
        FilterCase{"hyper=loud, =info ,gtk=warn", Level::Error, "hyper", false},
        FilterCase{"warning", Level::Error, "hyper", false},
        FilterCase{" , ,", Level::Debug, "quillo_lib", true}));

// With quote set, the text is wrapped in quotes, and inner quotes and backslashes are escaped;
// without it, both stay as they are. Control characters are escaped either way.
struct EscapeCase {
  std::string in;
  bool quote;
  std::string out;
};
void PrintTo(const EscapeCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.in); }

class EscapeTable : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(EscapeTable, KeepsTextOnOneLine) {
  const auto& c = GetParam();
  EXPECT_EQ(escape(c.in, c.quote), c.out);
}

INSTANTIATE_TEST_SUITE_P(
    Log, EscapeTable,
    ::testing::Values(EscapeCase{"plain text", true, "\"plain text\""},
                      EscapeCase{"a\nb\r\tc", true, "\"a\\nb\\r\\tc\""},
                      EscapeCase{"a\nb", false, "a\\nb"},
                      EscapeCase{"say \"hi\" \\o/", true, "\"say \\\"hi\\\" \\\\o/\""},
                      EscapeCase{"say \"hi\" C:\\x", false, "say \"hi\" C:\\x"},
                      EscapeCase{"\x1b[31mred", false, "\\u{1b}[31mred"},
                      EscapeCase{std::string("nul\0end", 7), false, "nul\\0end"},
                      EscapeCase{"del\x7f", false, "del\\u{7f}"},
                      EscapeCase{"nel\xc2\x85 ls\xe2\x80\xa8 ps\xe2\x80\xa9", false, "nel\\u{85} ls\\u{2028} ps\\u{2029}"},
                      EscapeCase{"caf\xc3\xa9 \xf0\x9f\x99\x82", false, "caf\xc3\xa9 \xf0\x9f\x99\x82"},
                      EscapeCase{"bad\xff", false, "bad\\x{ff}"},
                      EscapeCase{"overlong\xc0\xaf", false, "overlong\\x{c0}\\x{af}"},
                      EscapeCase{"cut\xe2\x80", false, "cut\\x{e2}\\x{80}"},
                      EscapeCase{"surrogate\xed\xa0\x80", false, "surrogate\\x{ed}\\x{a0}\\x{80}"}));

TEST(Log, LineLayout) {
  Capture cap;
  info("quillo_lib::db", "opened", {{"path", "/tmp/x y"}, {"n", 3}, {"ok", true}, {"neg", -2}, {"ratio", 0.5}});
  auto lines = cap.lines();
  ASSERT_EQ(lines.size(), 1u);
  // The level is right-aligned to five columns, hence the two spaces before INFO. Text values are
  // quoted, while numbers and booleans are not.
  static const std::regex kLine(
      R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z  INFO quillo_lib::db: opened path="/tmp/x y" n=3 ok=true neg=-2 ratio=0\.5$)");
  EXPECT_TRUE(std::regex_match(lines[0], kLine)) << lines[0];
}

TEST(Log, EventsBelowTheFilterAreDropped) {
  Capture cap("quillo_lib=info,quillo_lib::noisy=error");
  debug("quillo_lib::db", "dropped");
  info("quillo_lib::db", "kept");
  warn("quillo_lib::noisy", "dropped too");
  error("quillo_lib::noisy", "kept too");
  // The filter has no bare level, so a target that fits no directive is dropped.
  info("other", "no directive");
  auto recs = cap.records();
  ASSERT_EQ(recs.size(), 2u);
  EXPECT_EQ(recs[0].message, "kept");
  EXPECT_EQ(recs[1].message, "kept too");
  EXPECT_EQ(recs[1].level, Level::Error);
  EXPECT_FALSE(enabled(Level::Debug, "quillo_lib::db"));
  EXPECT_TRUE(enabled(Level::Info, "quillo_lib::db"));
}

TEST(Log, ColourCodesOnlyWhenAsked) {
  {
    // The block ends this capture before the plain one below is created.
    Capture cap(Filter::from_env_value(nullptr), true);
    warn("quillo_lib", "coloured", {{"k", "v"}});
    auto line = cap.lines().at(0);
    EXPECT_NE(line.find("\x1b[33m WARN\x1b[0m"), std::string::npos) << line;
  }
  Capture plain;
  warn("quillo_lib", "plain");
  EXPECT_EQ(plain.lines().at(0).find('\x1b'), std::string::npos);
}

TEST(Log, MessageAndFieldsCannotBreakTheLine) {
  Capture cap;
  info("quillo_lib::x", "first\n2025-01-01T00:00:00.000000Z ERROR quillo_lib::db: forged",
       {{"note", "a\nb\x1b[2J"}, {"bad\nname", 1}});
  auto text = cap.text();
  // The single newline is the end of the line itself. The one in the message has become a
  // backslash and an n, so the forged entry stays inside the first record.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
  EXPECT_EQ(text.find('\x1b'), std::string::npos);
  auto rec = cap.records().at(0);
  EXPECT_EQ(rec.message, "first\\n2025-01-01T00:00:00.000000Z ERROR quillo_lib::db: forged");
  EXPECT_EQ(rec.field("note"), "\"a\\nb\\u{1b}[2J\"");
  // Field names are escaped as well as values, so the lookup uses the escaped name.
  EXPECT_EQ(rec.field("bad\\nname"), "1");
}

TEST(Log, ConcurrentWritersProduceWholeLines) {
  Capture cap;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < 200; ++i) info("quillo_lib::t", "tick", {{"thread", t}, {"i", i}});
    });
  for (auto& th : threads) th.join();
  auto recs = cap.records();
  // Four threads with 200 events each make 800 records. Torn or interleaved lines would spoil this
  // count or the two fields expected in each record.
  ASSERT_EQ(recs.size(), 800u);
  for (const auto& r : recs) EXPECT_EQ(r.fields.size(), 2u);
}

// Start-up through the environment, in a child process so the variables are its own.
std::string run_child(const std::string& env) {
  // The link is resolved here because /proc/self inside the command would name another process.
  auto exe = std::filesystem::read_symlink("/proc/self/exe").string();
  // Both variables are cleared first, so the parent's settings do not leak into a case. env is
  // pasted in as shell text, which lets a case set several variables and quote their values.
  std::string cmd = "env -u QUILLO_LOG -u NO_COLOR QUILLO_LOG_CHILD=1 " + env + " '" + exe + "'";
  FILE* p = popen(cmd.c_str(), "r");
  // An empty result makes the caller's searches for the probe line fail, so a failed start is not
  // mistaken for a pass.
  if (!p) return {};
  std::string out;
  char buf[4096];
  while (std::size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  pclose(p);
  return out;
}

struct StartCase {
  std::string env;
  bool colour;
  bool framework_line;
};

// The cases share one test and their children run side by side: each child is a whole start of
// this binary, which is most of a case's time.
TEST(Log, StartUpReadsFilterAndColourFromEnvironment) {
  // An empty NO_COLOR counts as unset, and colour is on by default even though the child writes to
  // a pipe. A QUILLO_LOG that cannot be read leaves the default filter: own debug events pass and
  // framework ones do not.
  const std::vector<StartCase> cases = {
      {"", true, false},
      {"NO_COLOR=1", false, false},
      {"NO_COLOR=", true, false},
      {"NO_COLOR=1 QUILLO_LOG='quillo=warn,hyper=info'", false, true},
      {"NO_COLOR=1 QUILLO_LOG='not a filter!'", false, false},
  };
  std::vector<std::future<std::string>> children;
  // The explicit async policy starts a thread for each child. The default policy may put the work
  // off until get(), which would run the children one after another.
  for (const auto& c : cases) children.push_back(std::async(std::launch::async, run_child, c.env));
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE("env: " + c.env);
    std::string out = children[i].get();
    EXPECT_NE(out.find("quillo_lib::probe"), std::string::npos) << out;
    EXPECT_NE(out.find("own debug"), std::string::npos) << out;
    EXPECT_EQ(out.find("framework info") != std::string::npos, c.framework_line) << out;
    EXPECT_EQ(out.find('\x1b') != std::string::npos, c.colour) << out;
    // A second installation is refused.
    auto at = out.find("second init");
    EXPECT_NE(at, std::string::npos) << out;
    if (at != std::string::npos) {
      EXPECT_NE(out.find("=false", at), std::string::npos) << out;
    }
  }
}

}  // namespace
}  // namespace quillo::log
