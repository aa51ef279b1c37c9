/*
 * Runs the coffee commands through a CommandHarness and checks both ends: the JSON a command
 * answers, and what reached the fakes behind it, namely cookies at the screen saver and moves at
 * the pointer. The fixture brings up the bus, then the fake service, then a CoffeeState built on
 * both and on the harness clock. Expiry times are compared as exact text, while expiry and
 * jiggling go on in the background, so tests wait for their effects with eventually. The last two
 * tests need no bus: commands without the state, and the table of pointer moves.
 */
#include "desktop/coffee.hpp"

#include <gtest/gtest.h>

#include <future>

#include "command_harness.hpp"
#include "fakes/dbus_fakes.hpp"
#include "model/json.hpp"
#include "runtime/runtime.hpp"

namespace quillo {
namespace {

using testing::CommandHarness;
using testing::eventually;
using testing::FakeScreenSaver;
using testing::PrivateBus;

// Stands in for the real pointer and keeps each relative move in order. The lock is there because
// circles are made on a pool thread while the test thread reads the count and the sum.
class RecordingPointer : public platform::PointerMover {
public:
  bool move_by(int dx, int dy) override {
    std::lock_guard lock(mu);
    moves.emplace_back(dx, dy);
    return true;
  }
  std::size_t count() {
    std::lock_guard lock(mu);
    return moves.size();
  }
  std::pair<int, int> sum() {
    std::lock_guard lock(mu);
    std::pair<int, int> s{0, 0};
    for (auto [x, y] : moves) s.first += x, s.second += y;
    return s;
  }

private:
  std::mutex mu;
  std::vector<std::pair<int, int>> moves;
};

// The coffee commands against a fake screen saver on a bus of the test's own; the system bus is
// the same private bus, where no logind answers.
struct Coffee : ::testing::Test {
  // Declared first so that it is destroyed last: the daemon outlives the fake service and the
  // harness that use it.
  PrivateBus bus;
  std::unique_ptr<FakeScreenSaver> saver;
  std::shared_ptr<RecordingPointer> pointer = std::make_shared<RecordingPointer>();
  CommandHarness h;

  void SetUp() override {
    if (bus.address().empty()) GTEST_SKIP() << "dbus-daemon is not installed (scripts/install-deps installs it)";
    saver = std::make_unique<FakeScreenSaver>(bus.address());
    ASSERT_TRUE(saver->ready());
    platform::KeepAwakeOptions o;
    // Both addresses point at the private daemon, so no test reaches the desktop's own session or
    // system bus.
    o.session_bus = o.system_bus = bus.address();
    h.app().manage<CoffeeState>(std::make_shared<CoffeeState>(platform::make_dbus_keep_awake(o), pointer, h.app().clock));
  }
  // Runs after a skipped SetUp as well, when there is no state to drop.
  void TearDown() override {
    // The state goes before the fake service it talks to.
    h.app().manage<CoffeeState>(std::shared_ptr<CoffeeState>());
  }

  bool awake() { return h.ok("coffee_status")["awake_active"].get<bool>(); }
};

TEST_F(Coffee, StartsOffWithTheDefaultInterval) {
  EXPECT_EQ(dump_json(h.ok("coffee_status")),
            R"({"awake_active":false,"awake_expires_at":null,"jiggle_active":false,"jiggle_interval_secs":60})");
}

TEST_F(Coffee, AwakeHoldsOneCookieUntilStopped) {
  Json on = h.ok("coffee_start_awake", {{"durationSecs", 3600}});
  EXPECT_TRUE(on["awake_active"].get<bool>());
  EXPECT_EQ(on["awake_expires_at"], "2025-01-02T04:04:05Z");  // the test clock plus an hour
  ASSERT_EQ(saver->active().size(), 1u);
  unsigned cookie = *saver->active().begin();

  // A second start replaces the expiry and keeps the one inhibit.
  Json again = h.ok("coffee_start_awake", {{"durationSecs", nullptr}});
  EXPECT_TRUE(again["awake_active"].get<bool>());
  EXPECT_TRUE(again["awake_expires_at"].is_null());
  // The fake gives out a new cookie for each Inhibit it grants, so the same cookie here means the
  // first inhibit was kept, not released and taken again.
  EXPECT_EQ(saver->active(), std::set<unsigned>{cookie});
  EXPECT_EQ(saver->inhibit_calls(), 1);

  Json off = h.ok("coffee_stop_awake");
  EXPECT_FALSE(off["awake_active"].get<bool>());
  EXPECT_TRUE(off["awake_expires_at"].is_null());
  EXPECT_TRUE(saver->active().empty());

  // Stopping what is off succeeds and releases nothing more.
  EXPECT_FALSE(h.ok("coffee_stop_awake")["awake_active"].get<bool>());
  // The fake lists every UnInhibit it receives, even for a cookie no longer active, so a second
  // release by the second stop would show here.
  EXPECT_EQ(saver->uninhibited(), std::vector<unsigned>{cookie});
}

TEST_F(Coffee, ExpiryEndsKeepAwakeAndReleasesTheCookie) {
  h.ok("coffee_start_awake", {{"durationSecs", 1}});
  EXPECT_EQ(saver->active().size(), 1u);
  // The state reads off first; the release follows on the bus.
  EXPECT_TRUE(eventually([&] { return !awake() && saver->active().empty(); }));
  EXPECT_EQ(saver->uninhibited().size(), 1u);
}

// Zero is a real duration, not "no limit" as null is: the start succeeds, the expiry equals the
// clock's own 03:04:05, and the cookie is then released.
TEST_F(Coffee, ZeroSecondsExpiresAtOnce) {
  Json on = h.ok("coffee_start_awake", {{"durationSecs", 0}});
  EXPECT_EQ(on["awake_expires_at"], "2025-01-02T03:04:05Z");
  EXPECT_TRUE(eventually([&] { return !awake() && saver->active().empty(); }));
}

TEST_F(Coffee, ANewStartOutlivesTheEarlierExpiry) {
  h.ok("coffee_start_awake", {{"durationSecs", 1}});
  // The timer thread hands out jobs in the order they fall due: once a job of ours due after the
  // first expiry has run, that expiry has had its turn.
  auto passed = std::make_shared<std::promise<void>>();
  // Due at 1200 ms, 200 ms after the one-second expiry set before it. The job shares ownership of
  // the promise, so it may still run after the test has given up waiting.
  runtime::Timer marker = runtime::after(std::chrono::milliseconds(1200), [passed] { passed->set_value(); });
  h.ok("coffee_start_awake", {{"durationSecs", nullptr}});
  // The 30 seconds only bound a hang; the wait normally ends after about 1.2 seconds.
  ASSERT_EQ(passed->get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready) << "the job due after the first expiry";
  EXPECT_TRUE(awake());
  EXPECT_EQ(saver->active().size(), 1u);
}

TEST_F(Coffee, StateReleasedOnExit) {
  h.ok("coffee_start_awake", {{"durationSecs", 3600}});
  ASSERT_EQ(saver->active().size(), 1u);
  h.app().manage<CoffeeState>(std::shared_ptr<CoffeeState>());
  // Checked without eventually: dropping the state must have released the cookie by the time
  // manage returns, since an exiting program has no later moment for it.
  EXPECT_TRUE(saver->active().empty());
}

TEST_F(Coffee, AFailedStartChangesNothing) {
  // Makes the fake refuse the next Inhibit only.
  saver->fail_next();
  Json err = h.err("coffee_start_awake", {{"durationSecs", 60}});
  // A failure of the command itself is an object with a kind and a message, unlike the plain
  // string that answers bad arguments.
  EXPECT_EQ(err["kind"], "unsupported");
  EXPECT_TRUE(err["message"].get<std::string>().starts_with("unsupported: this system cannot keep the screen awake: "))
      << err;
  EXPECT_NE(err["message"].get<std::string>().find("keep-awake request failed"), std::string::npos);
  EXPECT_FALSE(awake());
  EXPECT_TRUE(saver->active().empty());
}

TEST_F(Coffee, JiggleIntervalIsBroughtIntoRange) {
  struct Case {
    Json arg;
    std::uint32_t used;
  };
  // The range is 15 to 600 seconds, both ends included: 5 becomes 15 and 601 becomes 600.
  // 4294967295 is the largest 32-bit unsigned value and is still accepted, then lowered to 600.
  // Null gives the default of 60, as does leaving the argument out.
  for (const auto& c : std::vector<Case>{{5, 15},
                                         {0, 15},
                                         {15, 15},
                                         {600, 600},
                                         {601, 600},
                                         {4294967295u, 600},
                                         {120, 120},
                                         {nullptr, 60}}) {
    Json on = h.ok("coffee_start_jiggle", {{"intervalSecs", c.arg}});
    EXPECT_TRUE(on["jiggle_active"].get<bool>()) << c.arg;
    EXPECT_EQ(on["jiggle_interval_secs"], c.used) << c.arg;
  }
  EXPECT_EQ(h.ok("coffee_start_jiggle")["jiggle_interval_secs"], 60);
}

TEST_F(Coffee, BadArgumentsChangeNothing) {
  h.ok("coffee_start_jiggle", {{"intervalSecs", 120}});
  // Values that are no 32-bit unsigned integer are refused, not brought into range; 4294967296 is
  // one past the largest. The interval of 120 set above must survive each refusal.
  for (const Json& bad : {Json(-1), Json(30.5), Json("60"), Json(4294967296LL), Json(true)}) {
    Json err = h.err("coffee_start_jiggle", {{"intervalSecs", bad}});
    ASSERT_TRUE(err.is_string()) << bad;
    EXPECT_TRUE(err.get<std::string>().starts_with("invalid args `intervalSecs` for command `coffee_start_jiggle`"));
  }
  EXPECT_TRUE(h.err("coffee_start_awake", {{"durationSecs", -5}}).is_string());
  Json status = h.ok("coffee_status");
  EXPECT_EQ(status["jiggle_interval_secs"], 120);
  EXPECT_FALSE(status["awake_active"].get<bool>());
  // The negative duration was turned down before any request went out on the bus.
  EXPECT_EQ(saver->inhibit_calls(), 0);
}

TEST_F(Coffee, JiggleNudgesAtOnceAndStopKeepsTheInterval) {
  h.ok("coffee_start_jiggle", {{"intervalSecs", 120}});
  // The circle's length comes from the table, so the counts below hold if its steps change. At 120
  // seconds between circles, moves seen this soon come from the start itself, not from a later
  // round.
  std::size_t circle = platform::jiggle_moves().size();
  ASSERT_TRUE(eventually([&] { return pointer->count() == circle; }));
  // A restart runs one new loop: one more circle at once, none from the replaced loop.
  h.ok("coffee_start_jiggle", {{"intervalSecs", 120}});
  ASSERT_TRUE(eventually([&] { return pointer->count() == 2 * circle; }));
  Json off = h.ok("coffee_stop_jiggle");
  EXPECT_FALSE(off["jiggle_active"].get<bool>());
  EXPECT_EQ(off["jiggle_interval_secs"], 120);
  // A circle already handed to the pool ends; none starts after the stop.
  ASSERT_TRUE(testing::blocking_pool_quiet());
  EXPECT_EQ(pointer->count(), 2 * circle);
  EXPECT_EQ(pointer->sum(), (std::pair<int, int>{0, 0}));  // the pointer ends where it was
}

TEST(CoffeeCommands, WithoutTheStateAnswerTheMissingState) {
  CommandHarness h;
  Json err = h.err("coffee_status");
  ASSERT_TRUE(err.is_string());
  // The name in backquotes differs by command, `h` here and `s` for read_system_stats below, so
  // the text is compared as it stands.
  EXPECT_EQ(err, "state `h` for command `coffee_status` is not registered; it must be registered before the command is used");
  EXPECT_TRUE(h.err("read_system_stats").get<std::string>().starts_with("state `s` for command `read_system_stats`"));
}

// Adds up the steps as a pointer would follow them: none may be empty, none longer than 2 on an
// axis, no position more than 4 from the start, and the last must land back on it.
TEST(JiggleMoves, ACircleOfSmallStepsBackToTheStart) {
  auto moves = platform::jiggle_moves();
  ASSERT_GE(moves.size(), 4u);
  int x = 0, y = 0;
  for (auto [dx, dy] : moves) {
    EXPECT_FALSE(dx == 0 && dy == 0);
    EXPECT_LE(std::abs(dx), 2);
    EXPECT_LE(std::abs(dy), 2);
    x += dx, y += dy;
    EXPECT_LE(std::abs(x), 4);
    EXPECT_LE(std::abs(y), 4);
  }
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
}

}  // namespace
}  // namespace quillo
