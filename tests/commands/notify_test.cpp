/*
 * Runs the `notify` command through a CommandHarness and checks both its answer and what reaches a
 * Notifier that records instead of displaying. Fixture puts that recorder into the app's managed
 * state before a test makes its first call. The cases cover the optional body, the
 * `notifications.enabled` setting, an app with no notifier, and titles that are rejected.
 */
#include "commands/notify.hpp"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "command_harness.hpp"
#include "db/settings.hpp"
#include "timer/notifier.hpp"

namespace quillo {
namespace {

using testing::CommandHarness;

struct Shown {
  std::string title;
  std::string body;
  bool operator==(const Shown&) const = default;
};

class RecordingNotifier : public Notifier {
public:
  void show(const std::string& title, const std::string& body) override {
    std::lock_guard lock(mu);
    shown.push_back({title, body});
  }
  std::vector<Shown> seen() {
    // Returns a copy made under the lock, so a caller can compare the list while show() runs on
    // another thread.
    std::lock_guard lock(mu);
    return shown;
  }

private:
  std::mutex mu;
  std::vector<Shown> shown;
};

struct Fixture {
  CommandHarness h;
  std::shared_ptr<RecordingNotifier> notifier = std::make_shared<RecordingNotifier>();
  // The explicit template argument registers the recorder as a Notifier; a deduced one would be
  // RecordingNotifier.
  Fixture() { h.app().manage<Notifier>(notifier); }
};

TEST(Notify, ShowsTitleAndBody) {
  Fixture f;
  EXPECT_EQ(f.h.ok("notify", {{"title", "Task completed"}, {"body", "Write report"}}), Json());
  EXPECT_EQ(f.h.ok("notify", {{"title", "Jolt"}, {"body", nullptr}}), Json());
  // An absent body and a null one are both recorded as an empty string.
  EXPECT_EQ(f.h.ok("notify", {{"title", "Bare"}}), Json());
  EXPECT_EQ(f.notifier->seen(), (std::vector<Shown>{{"Task completed", "Write report"}, {"Jolt", ""}, {"Bare", ""}}));
}

struct SwitchCase {
  const char* value;  // nullptr: no row
  bool shown;
};
void PrintTo(const SwitchCase& c, std::ostream* os) { *os << (c.value ? c.value : "(no row)"); }

class NotifySwitch : public ::testing::TestWithParam<SwitchCase> {};

TEST_P(NotifySwitch, FollowsNotificationsEnabled) {
  Fixture f;
  // Leaving the row out tests the default, which counts as enabled.
  if (GetParam().value) {
    ASSERT_TRUE(settings_set(f.h.app().db, "notifications.enabled", GetParam().value));
  }
  EXPECT_EQ(f.h.ok("notify", {{"title", "t"}}), Json());
  // The answer is the same whether or not something is shown, so the recorded count is what tells
  // the two apart.
  EXPECT_EQ(f.notifier->seen().size(), GetParam().shown ? 1u : 0u);
}

// The match is exact: "True" and "yes" suppress the notification just as "false" does.
INSTANTIATE_TEST_SUITE_P(Commands, NotifySwitch,
                         ::testing::Values(SwitchCase{nullptr, true}, SwitchCase{"true", true},
                                           SwitchCase{"false", false}, SwitchCase{"yes", false},
                                           SwitchCase{"True", false}, SwitchCase{"", false}));

TEST(Notify, WithoutANotifierNothingIsShownAndTheCallSucceeds) {
  CommandHarness h;
  EXPECT_EQ(h.ok("notify", {{"title", "t"}}), Json());
}

TEST(Notify, RejectsMissingOrNonTextTitle) {
  Fixture f;
  EXPECT_EQ(f.h.err("notify", {{"body", "b"}}),
            "invalid args `title` for command `notify`: command notify missing required key title");
  EXPECT_EQ(f.h.err("notify", {{"title", 5}}),
            "invalid args `title` for command `notify`: invalid type: integer `5`, expected a string");
  // Both calls must fail before the notifier is reached.
  EXPECT_TRUE(f.notifier->seen().empty());
}

}  // namespace
}  // namespace quillo
