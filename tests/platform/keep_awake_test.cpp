/*
 * Checks that staying awake takes one inhibitor, gives it back, and fails clearly when there is
 * none. Fake services on private D-Bus buses keep the tests away from the real desktop session.
 * acquire uses the screen saver on the session bus and turns to logind on the system bus when that
 * can't be had.
 */
#include "platform/keep_awake.hpp"

#include <gtest/gtest.h>

#include "fakes/dbus_fakes.hpp"

namespace quillo::platform {
namespace {

using testing::FakeLogind;
using testing::FakeScreenSaver;
using testing::PrivateBus;

// A macro because GTEST_SKIP returns from the function it stands in; inside a helper it would end
// only the helper.
#define NEED_BUS(bus) \
  if ((bus).address().empty()) GTEST_SKIP() << "dbus-daemon is not installed (scripts/install-deps installs it)"

KeepAwakeOptions on(const PrivateBus& session, const PrivateBus& system) {
  KeepAwakeOptions o;
  o.session_bus = session.address();
  o.system_bus = system.address();
  return o;
}

// A private bus with a fake screen saver on it.
struct WithScreenSaver : ::testing::Test {
  // Declared before the saver so that it is destroyed after it, and the fake never outlives its
  // bus.
  PrivateBus bus;
  std::unique_ptr<FakeScreenSaver> saver;
  void SetUp() override {
    NEED_BUS(bus);
    saver = std::make_unique<FakeScreenSaver>(bus.address());
    ASSERT_TRUE(saver->ready());
  }
};

TEST_F(WithScreenSaver, HoldsOneCookieAndGivesItBack) {
  auto awake = make_dbus_keep_awake(on(bus, bus));
  ASSERT_TRUE(awake->acquire().ok());
  ASSERT_TRUE(awake->acquire().ok());
  EXPECT_TRUE(awake->held());
  // Holds are not counted: two acquires make one call, so the first release ends the hold and the
  // second does nothing.
  EXPECT_EQ(saver->inhibit_calls(), 1);
  ASSERT_EQ(saver->active().size(), 1u);
  unsigned cookie = *saver->active().begin();

  awake->release();
  awake->release();
  EXPECT_FALSE(awake->held());
  EXPECT_TRUE(saver->active().empty());
  EXPECT_EQ(saver->uninhibited(), std::vector<unsigned>{cookie});
}

TEST_F(WithScreenSaver, ReleasesWhenDestroyed) {
  {
    auto awake = make_dbus_keep_awake(on(bus, bus));
    ASSERT_TRUE(awake->acquire().ok());
    EXPECT_EQ(saver->active().size(), 1u);
  }
  EXPECT_TRUE(saver->active().empty());
}

TEST(KeepAwake, FallsBackToLogindWithoutAScreenSaver) {
  PrivateBus session, system;
  NEED_BUS(session);
  FakeLogind logind(system.address());
  ASSERT_TRUE(logind.ready());
  auto awake = make_dbus_keep_awake(on(session, system));

  ASSERT_TRUE(awake->acquire().ok());
  ASSERT_TRUE(awake->acquire().ok());
  EXPECT_EQ(logind.whats(), std::vector<std::string>{"idle:sleep"});
  EXPECT_EQ(logind.held(), 1);

  // logind has no release call. Its lock ends when the last copy of the descriptor is closed,
  // hence the wait below instead of a direct check.
  awake->release();
  EXPECT_FALSE(awake->held());
  // The bus's own copies of the descriptor go with their messages.
  EXPECT_TRUE(testing::eventually([&] { return logind.held() == 0; }));
}

TEST(KeepAwake, NoInhibitorIsAClearError) {
  PrivateBus bus;
  NEED_BUS(bus);
  auto awake = make_dbus_keep_awake(on(bus, bus));
  auto st = awake->acquire();
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().kind(), AppError::Kind::Unsupported);
  // Both attempts failed, so the detail must give both reasons, in the order tried.
  EXPECT_NE(st.error().detail().find("keep-awake request failed: screen saver: "), std::string::npos);
  EXPECT_NE(st.error().detail().find("; logind: "), std::string::npos);
  EXPECT_FALSE(awake->held());
}

}  // namespace
}  // namespace quillo::platform
