// The monitor on private buses: real clients (notify-send, GDBus calls) send to a fake
// notification server, and the monitor's inbox shows what they sent, through the command too.
#include "platform/notification_monitor.hpp"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <fstream>

#include "command_harness.hpp"
#include "fakes/dbus_fakes.hpp"

extern char** environ;

namespace quillo::platform {
namespace {

using namespace std::chrono_literals;
using sysnotif::Inbox;
using sysnotif::Notification;
using testing::CommandHarness;
using testing::FakeService;
using testing::PrivateBus;

// A macro and not a function, because GTEST_SKIP returns from the function it stands in: used in
// SetUp or a test body it ends the test, while in a helper it would end just the helper.
#define NEED_BUS(bus) \
  if ((bus).address().empty()) GTEST_SKIP() << "dbus-daemon is not installed (scripts/install-deps installs it)"

constexpr const char* kNotificationsXml = R"(<node><interface name="org.freedesktop.Notifications">
  <method name="GetCapabilities"><arg type="as" direction="out"/></method>
  <method name="GetServerInformation"><arg type="s" direction="out"/><arg type="s" direction="out"/>
    <arg type="s" direction="out"/><arg type="s" direction="out"/></method>
  <method name="Notify"><arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
    <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
    <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/></method>
  <method name="CloseNotification"><arg type="u" direction="in"/></method>
</interface></node>)";

// A notification server that numbers what it is sent, as a desktop's would.
class FakeNotificationServer {
public:
  // The handler answers in each branch, since a caller whose call gets no reply waits until its
  // timeout. It captures this, so the object must stay where it was built.
  explicit FakeNotificationServer(const std::string& address)
      : service_(address, "org.freedesktop.Notifications", "/org/freedesktop/Notifications", kNotificationsXml,
                 [this](const std::string& method, GVariant* params, GDBusMethodInvocation* call) {
                   if (method == "GetCapabilities") {
                     const char* caps[] = {"body", "body-markup", nullptr};
                     g_dbus_method_invocation_return_value(call, g_variant_new("(^as)", caps));
                   } else if (method == "GetServerInformation") {
                     g_dbus_method_invocation_return_value(call, g_variant_new("(ssss)", "fake", "test", "1", "1.2"));
                   } else if (method == "Notify") {
                     guint32 replaces = 0;
                     g_variant_get_child(params, 1, "u", &replaces);
                     // A new notification gets the next number; the counter starts at 40 and is
                     // raised before use, so the first is 41. A replacement keeps the number it
                     // names: replaces 41 answers 41 and leaves the counter alone.
                     guint32 id = replaces != 0 ? replaces : ++next_;
                     g_dbus_method_invocation_return_value(call, g_variant_new("(u)", id));
                   } else {
                     g_dbus_method_invocation_return_value(call, nullptr);
                   }
                 }) {}
  bool ready() const { return service_.ready(); }

private:
  // Declared before service_, so the counter exists before the service can call the handler and is
  // still there while the service is torn down.
  std::atomic<guint32> next_{40};
  FakeService service_;
};

// Runs a program with the session bus set to `bus`; its exit status, or -1 when it cannot start.
int run_on_bus(const std::string& bus, std::vector<std::string> args) {
  std::vector<std::string> env_text;
  // The inherited address is left out and not merely followed by the new one: with two entries of
  // one name a lookup commonly finds the first, and the child would talk to the desktop's real
  // bus.
  for (char** e = environ; *e; ++e)
    if (std::string_view(*e).rfind("DBUS_SESSION_BUS_ADDRESS=", 0) != 0) env_text.emplace_back(*e);
  env_text.push_back("DBUS_SESSION_BUS_ADDRESS=" + bus);
  std::vector<char*> envp, argv;
  // Pointers are taken once env_text is complete, because a push_back may move the strings and
  // leave earlier pointers dangling. Both arrays need a closing null, which is how posix_spawnp
  // finds their ends.
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Searches PATH by hand. With "/usr/bin:/bin" the first turn takes positions 0 to 7 and moves
// start past the colon to 9; the second finds no further colon, takes the rest and stops.
bool have_program(const char* name) {
  std::string path = getenv("PATH") ? getenv("PATH") : "";
  for (std::size_t start = 0; start <= path.size();) {
    auto end = path.find(':', start);
    std::string dir = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0) return true;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return false;
}

// A client of its own on the bus sends Notify as an application does; answers the server's number.
guint32 send_notify(const std::string& bus, const char* app, guint32 replaces, const char* summary, const char* body,
                    const char* desktop_entry = nullptr) {
  GError* err = nullptr;
  // A private connection, unlike the shared one of g_bus_get, can be closed when the call is done.
  // MESSAGE_BUS_CONNECTION makes GDBus greet the daemon and obtain the unique name it needs to
  // send calls.
  GDBusConnection* conn = g_dbus_connection_new_for_address_sync(
      bus.c_str(),
      GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &err);
  if (!conn) {
    ADD_FAILURE() << err->message;
    g_error_free(err);
    return 0;
  }
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&hints, "{sv}", "urgency", g_variant_new_byte(1));
  if (desktop_entry) g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(desktop_entry));
  // The tuple takes over the hints builder and the call takes the floating tuple, so neither is
  // released here. Asking for "(u)" turns a reply of another shape into an error, and no reply
  // becomes one after 5000 ms.
  GVariant* r = g_dbus_connection_call_sync(
      conn, "org.freedesktop.Notifications", "/org/freedesktop/Notifications", "org.freedesktop.Notifications",
      "Notify", g_variant_new("(susss@asa{sv}i)", app, replaces, "", summary, body, g_variant_new_strv(nullptr, 0), &hints, -1),
      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &err);
  guint32 id = 0;
  if (r) {
    g_variant_get(r, "(u)", &id);
    g_variant_unref(r);
  } else {
    ADD_FAILURE() << err->message;
    g_error_free(err);
  }
  g_dbus_connection_close_sync(conn, nullptr, nullptr);
  g_object_unref(conn);
  return id;
}

struct OnABus : ::testing::Test {
  PrivateBus bus;
  std::unique_ptr<FakeNotificationServer> server;
  std::shared_ptr<FixedClock> clock = std::make_shared<FixedClock>(testing::test_instant());
  std::shared_ptr<NotificationMonitor> monitor;

  void SetUp() override {
    NEED_BUS(bus);
    server = std::make_unique<FakeNotificationServer>(bus.address());
    ASSERT_TRUE(server->ready());
    NotificationMonitorOptions o;
    o.bus_address = bus.address();
    o.clock = clock;
    o.own_desktop_entry = "co.vem.corvel";
    monitor = std::make_shared<NotificationMonitor>(o);
    monitor->start();
    // Ready means that the start has been decided, not that it succeeded: the tests with a
    // refusing bus and with no bus also get true here. That is why the state is checked next.
    ASSERT_TRUE(monitor->wait_ready(10s));
    ASSERT_EQ(monitor->inbox().state(), Inbox::State::Running) << monitor->inbox().reason();
  }
  void TearDown() override {
    // TearDown runs even when SetUp skipped or stopped early, and then there may be no monitor.
    if (monitor) monitor->stop();
  }
  std::vector<Notification> seen() const { return monitor->inbox().recent(clock->now(), 1h, 50); }
  bool eventually_seen(std::size_t n) {
    // The client returns once the server has answered, which does not tell whether the monitor has
    // read the message yet, so the inbox is polled.
    return testing::eventually([&] { return seen().size() >= n; });
  }
};

TEST_F(OnABus, ANotifySendIsListedWithItsTitleAndBody) {
  if (!have_program("notify-send")) GTEST_SKIP() << "notify-send is not installed (scripts/install-deps installs it)";
  ASSERT_EQ(run_on_bus(bus.address(), {"notify-send", "-a", "Mailer", "Lunch at noon?", "Are you <b>free</b> &amp; hungry?"}), 0);
  ASSERT_TRUE(eventually_seen(1));

  CommandHarness h;
  h.app().manage(monitor);
  Json reply = h.ok("list_system_notifications", Json::object());
  EXPECT_EQ(reply["supported"], true);
  EXPECT_EQ(reply["permission_granted"], true);
  EXPECT_TRUE(reply["permission_hint"].is_null());
  ASSERT_EQ(reply["notifications"].size(), 1u);
  // The name given with -a serves as the id too. The body comes out as plain text: the b tags are
  // gone and &amp; has become &.
  EXPECT_EQ(reply["notifications"][0],
            Json::parse(R"({"source_app_id":"Mailer","source_app_name":"Mailer","title":"Lunch at noon?","subtitle":null,)"
                        R"("body":"Are you free & hungry?","delivered_at":")" +
                        format_rfc3339(clock->now()) + "\"}"));
}

TEST_F(OnABus, UpdatesReplaceTheirNotificationAndOurOwnAreNotKept) {
  guint32 id = send_notify(bus.address(), "Downloads", 0, "report.pdf", "10%", "org.example.Downloads");
  ASSERT_EQ(id, 41u);
  ASSERT_TRUE(eventually_seen(1));
  send_notify(bus.address(), "Quillo", 0, "Break is over", "", "co.vem.corvel");
  // The monitor sees the bus in order: once this one is in, the reply numbering the first was read.
  clock->advance(1s);
  send_notify(bus.address(), "Chat", 0, "probe", "");
  // Two are the report and the probe. The app's own notification was sent between them, so by now
  // it has been read and left out.
  ASSERT_TRUE(eventually_seen(2));
  EXPECT_EQ(send_notify(bus.address(), "Downloads", id, "report.pdf", "done", "org.example.Downloads"), id);
  // Waits for the text and not for a count, as a replacement leaves the list at two entries. It
  // also requires the update to come first, ahead of the probe, though the clock has not moved
  // since.
  ASSERT_TRUE(testing::eventually([&] {
    auto list = seen();
    return !list.empty() && list.front().body == "done";
  }));
  std::vector<std::pair<std::string, std::string>> apps;
  for (const auto& n : seen())
    if (n.title != "probe") apps.emplace_back(n.source_app_id, n.body.value_or("(none)"));
  // One downloads entry, named by its launcher entry; the app's own notification is not there.
  EXPECT_EQ(apps, (std::vector<std::pair<std::string, std::string>>{{"org.example.Downloads", "done"}}));
  EXPECT_EQ(seen().front().source_app_name, "Downloads");
}

TEST(NotificationMonitor, ABusThatRefusesMonitoringMakesTheCommandAnswerUnsupported) {
  testing::TempDir dir;
  std::string config = (dir.path() / "bus.conf").string();
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // daemon reads it. In a bus policy a later matching rule overrides an earlier one, so the deny
  // has to follow the broad allows; it blocks the monitoring interface, and connecting still
  // works.
  std::ofstream(config) << R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=)" << dir.path().string() << R"(</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
    <deny send_destination="org.freedesktop.DBus" send_interface="org.freedesktop.DBus.Monitoring"/>
  </policy>
</busconfig>
)";
  PrivateBus bus(config);
  NEED_BUS(bus);
  NotificationMonitorOptions o;
  o.bus_address = bus.address();
  auto monitor = std::make_shared<NotificationMonitor>(o);
  monitor->start();
  ASSERT_TRUE(monitor->wait_ready(10s));
  EXPECT_EQ(monitor->inbox().state(), Inbox::State::Unsupported);
  EXPECT_NE(monitor->inbox().reason().find("refuses monitoring"), std::string::npos) << monitor->inbox().reason();

  CommandHarness h;
  h.app().manage(monitor);
  Json err = h.err("list_system_notifications", Json::object());
  EXPECT_EQ(err["kind"], "unsupported");
  EXPECT_EQ(err["message"].get<std::string>().rfind("unsupported: reading other applications' notifications", 0), 0u)
      << err;
  monitor->stop();
}

TEST(NotificationMonitor, NoBusAtTheAddressIsUnsupported) {
  NotificationMonitorOptions o;
  o.bus_address = "unix:path=/nonexistent/quillo-test-bus";
  auto monitor = std::make_shared<NotificationMonitor>(o);
  monitor->start();
  ASSERT_TRUE(monitor->wait_ready(10s));
  EXPECT_EQ(monitor->inbox().state(), Inbox::State::Unsupported);
  monitor->stop();
}

// The command reads what the monitor kept: the look-back and the count with their defaults and
// caps, and its arguments checked before anything is read.
TEST(ListSystemNotifications, DefaultsCapsAndArguments) {
  NotificationMonitorOptions o;
  // Room for the 601 entries added below, so that the 500 seen later is the command's cap and not
  // the inbox's. The monitor is not started: entries go straight into its inbox and no bus is
  // needed.
  o.limits.max_count = 1000;
  CommandHarness h;
  o.clock = h.app().clock;
  auto monitor = std::make_shared<NotificationMonitor>(o);
  h.app().manage(monitor);
  const Instant now = h.clock().now();
  monitor->inbox().add({"old", "Old", "two days ago", std::nullopt, std::nullopt, now - 48h});
  // Entry i is 600 - i seconds old, from n0 at ten minutes to n599 at one second, added oldest
  // first.
  for (int i = 0; i < 600; ++i)
    monitor->inbox().add({"app", "App", "n" + std::to_string(i), std::nullopt, std::nullopt, now - std::chrono::seconds(600 - i)});

  Json all = h.ok("list_system_notifications", Json::object());
  ASSERT_EQ(all["notifications"].size(), 50u);
  EXPECT_EQ(all["notifications"][0]["title"], "n599");
  // A null look-back is accepted like one left out, and a limit of 1000 is cut to 500 instead of
  // being refused.
  EXPECT_EQ(h.ok("list_system_notifications", {{"withinSecs", nullptr}, {"limit", 1000}})["notifications"].size(), 500u);
  // 200000 seconds is about 55.6 hours, which takes in the two-day-old entry as well: 601 match
  // and 500 are given.
  EXPECT_EQ(h.ok("list_system_notifications", {{"withinSecs", 200000}, {"limit", 500}})["notifications"].size(), 500u);
  // n590 is exactly 10 seconds old and n599 one, so ten entries show that the edge of the window
  // counts.
  EXPECT_EQ(h.ok("list_system_notifications", {{"withinSecs", 10}, {"limit", 500}})["notifications"].size(), 10u);
  EXPECT_EQ(h.ok("list_system_notifications", {{"withinSecs", 0}})["notifications"].size(), 0u);

  for (Json bad : {Json{{"limit", -5}}, Json{{"limit", "50"}}, Json{{"withinSecs", 1.5}}}) {
    Json err = h.err("list_system_notifications", bad);
    ASSERT_TRUE(err.is_string()) << err;
    EXPECT_EQ(err.get<std::string>().rfind("invalid args `", 0), 0u) << err;
  }
}

}  // namespace
}  // namespace quillo::platform
