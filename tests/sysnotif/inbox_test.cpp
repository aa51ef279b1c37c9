/*
 * Checks the store of received notifications and the two functions that prepare their content: one
 * turns a marked-up body into plain text, the other writes a notification as JSON. The inbox gets
 * its time from the caller, so the tests place entries around a fixed instant and move "now"
 * without waiting. Lists are compared by title alone, which shows both what was kept and in which
 * order.
 */
#include "sysnotif/inbox.hpp"

#include <gtest/gtest.h>

#include "test_support.hpp"

namespace quillo::sysnotif {
namespace {

using namespace std::chrono_literals;

// Only the title and the time vary; subtitle and body stay unset.
Notification at(Instant t, std::string title) { return {"app", "App", std::move(title), std::nullopt, std::nullopt, t}; }

std::vector<std::string> titles(const std::vector<Notification>& list) {
  std::vector<std::string> out;
  for (const auto& n : list) out.push_back(n.title);
  return out;
}

TEST(Inbox, ListsTheNewestFirstWithinTheLookBackAndTheLimit) {
  const Instant now = testing::test_instant();
  Inbox inbox;
  inbox.add(at(now - 3h, "three hours"));
  inbox.add(at(now - 2h, "two hours"));
  inbox.add(at(now - 1h, "one hour"));
  inbox.add(at(now, "now"));
  EXPECT_EQ(titles(inbox.recent(now, 24h, 50)), (std::vector<std::string>{"now", "one hour", "two hours", "three hours"}));
  // The look-back includes its edge: with 2 h, the entry exactly two hours old is still listed. In
  // the same way, 0 s below still finds the entry made at this very instant.
  EXPECT_EQ(titles(inbox.recent(now, 2h, 50)), (std::vector<std::string>{"now", "one hour", "two hours"}));
  EXPECT_EQ(titles(inbox.recent(now, 24h, 2)), (std::vector<std::string>{"now", "one hour"}));
  EXPECT_EQ(titles(inbox.recent(now, 0s, 50)), (std::vector<std::string>{"now"}));
  EXPECT_TRUE(inbox.recent(now, 24h, 0).empty());
}

TEST(Inbox, KeepsAtMostTheCountAndNothingOlderThanTheAge) {
  const Instant now = testing::test_instant();
  Inbox inbox(InboxLimits{3, std::chrono::hours(48)});
  inbox.add(at(now - 72h, "too old"));
  // The entries are 10, 9, 8 and 7 minutes old. With room for three, the oldest, n0, gives way.
  for (int i = 0; i < 4; ++i) inbox.add(at(now - std::chrono::minutes(10 - i), "n" + std::to_string(i)));
  EXPECT_EQ(titles(inbox.recent(now, std::chrono::hours(1000), 50)), (std::vector<std::string>{"n3", "n2", "n1"}));
  // What ages past the limit while nothing new arrives is no longer listed.
  EXPECT_TRUE(inbox.recent(now + 49h, std::chrono::hours(1000), 50).empty());
}

TEST(Inbox, AnUpdateOfANumberedNotificationReplacesIt) {
  const Instant now = testing::test_instant();
  Inbox inbox;
  auto first = inbox.add(at(now, "Downloading 10%"));
  inbox.add(at(now, "Other"));
  // The number is attached after the add, through the handle that add returned; replace finds the
  // entry by this number.
  inbox.set_server_id(first, 7);
  // The update takes its own time, so the entry moves from behind "Other" to ahead of it.
  inbox.replace(7, at(now + 1s, "Downloading 90%"));
  inbox.replace(8, at(now + 2s, "Unknown number: kept as new"));
  EXPECT_EQ(titles(inbox.recent(now + 2s, 1h, 50)),
            (std::vector<std::string>{"Unknown number: kept as new", "Downloading 90%", "Other"}));
}

TEST(Inbox, StateAndReason) {
  Inbox inbox;
  EXPECT_EQ(inbox.state(), Inbox::State::Starting);
  inbox.set_unsupported("refused");
  EXPECT_EQ(inbox.state(), Inbox::State::Unsupported);
  EXPECT_EQ(inbox.reason(), "refused");
  // Running clears the reason left by the earlier refusal.
  inbox.set_running();
  EXPECT_EQ(inbox.state(), Inbox::State::Running);
  EXPECT_EQ(inbox.reason(), "");
}

TEST(PlainBody, DropsMarkupAndDecodesEntities) {
  struct Case {
    const char* body;
    std::optional<std::string> text;
  };
  // Only what reads as a complete tag or a known entity is changed: "a < b", "AT&T;" and an
  // unclosed "<b" stay as they are. A body with nothing but blanks left after the tags go gives no
  // text at all, not an empty string.
  const Case cases[] = {
      {"Plain text", "Plain text"},
      {"<b>Bold</b> and <i>it</i> <u>u</u>", "Bold and it u"},
      {"See <a href=\"https://x.example/?a=1&amp;b=2\">the page</a>", "See the page"},
      {"<img src=\"x.png\" alt=\"pic\"/>Photo", "Photo"},
      {"Fish &amp; chips &lt;3 &quot;ok&quot; &apos;s &#233;t&#xE9;", "Fish & chips <3 \"ok\" 's \xC3\xA9t\xC3\xA9"},
      {"a < b and AT&T; x &unknown; y", "a < b and AT&T; x &unknown; y"},
      {"Unclosed <b", "Unclosed <b"},
      {"", std::nullopt},
      {"  <b> </b>\n", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(plain_body(c.body), c.text) << c.body;
}

TEST(NotificationJson, AllMembersInOrder) {
  Notification n{"org.example.Mail", "Mail", "Hi", std::nullopt, "Body", testing::test_instant()};
  Json j = notification_json(n);
  // Compared as text, so the order of the members counts too, and a missing subtitle must appear
  // as null instead of being left out.
  EXPECT_EQ(dump_json(j), R"({"source_app_id":"org.example.Mail","source_app_name":"Mail","title":"Hi","subtitle":null,)"
                          R"("body":"Body","delivered_at":")" +
                              format_rfc3339(testing::test_instant()) + "\"}");
}

}  // namespace
}  // namespace quillo::sysnotif
