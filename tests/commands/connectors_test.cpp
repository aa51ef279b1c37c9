/*
 * Runs the connector commands by name through a command harness and checks what comes back as
 * JSON, what lands on disk, which window requests a fake records and which events go out. The
 * fixture loads the account state from the harness directory and registers it with the fake
 * windows before a test sends its first command. Accounts made through the add command give the
 * ids from which window labels are derived, and those labels then stand for the sending window
 * when a page reports an event. Several tests load the state a second time from the same
 * directory, which shows what a restart would find rather than what memory still holds.
 */
#include "commands/connectors/connectors.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <set>
#include <thread>
#include <sstream>

#include <fmt/format.h>

#include "command_harness.hpp"
#include "fakes/capture_fakes.hpp"
#include "ipc/permissions.hpp"
#include "ipc/table.hpp"
#include "log/log.hpp"

namespace quillo {
namespace {

using testing::read_file;

using testing::CommandHarness;
using testing::kNotFound;
using testing::FakeConnectorWindows;


// googletest builds a new fixture for each test, so window requests recorded by one test are not
// seen by the next. The fake is held by shared pointer because the app and the test use the same
// object: commands reach it through the app, while the test reads its records and makes windows
// vanish.
struct ConnectorsFixture : ::testing::Test {
  CommandHarness h;
  std::shared_ptr<FakeConnectorWindows> windows = std::make_shared<FakeConnectorWindows>();

  ConnectorsFixture() {
    h.app().manage(load_connectors_state(h.dir(), h.app().now()));
    h.app().manage<ConnectorWindows>(windows);
  }

  Json add(const std::string& provider, const std::string& label) {
    return h.ok("connector_add_account", {{"providerId", provider}, {"label", label}});
  }
  // Builds the label with the function the label tests check, so a test can act as the window of
  // an account without opening it first.
  std::string label_of(const Json& account) {
    return connector_window_label(account["provider"].get<std::string>(), account["id"].get<std::string>());
  }
  // Goes through the plain call, which hands back the whole reply with its "ok" or "err" key, so
  // one helper serves both accepted and refused events. The window argument is the sender,
  // separate from whatever the arguments claim.
  Json recipe(const std::string& window, Json args) { return h.call("webview_recipe_event", std::move(args), window); }
  Json status(const Json& account) { return h.ok("connector_status", {{"accountId", account["id"]}}); }
};

TEST_F(ConnectorsFixture, ListsTheSevenProvidersInOrder) {
  Json list = h.ok("connector_list");
  std::vector<std::string> ids;
  for (const auto& p : list) {
    ids.push_back(p["id"]);
    EXPECT_TRUE(p["url"].get<std::string>().starts_with("https://"));
    EXPECT_FALSE(p["name"].get<std::string>().empty());
  }
  // Comparing whole vectors pins the order as well as the set, so a new provider or a reshuffle
  // has to be made here too.
  EXPECT_EQ(ids, (std::vector<std::string>{"slack", "discord", "telegram", "whatsapp", "linkedin", "gmail", "jira"}));
}

TEST_F(ConnectorsFixture, AccountsAreAddedRenamedListedAndWrittenToTheFileAtomically) {
  // Provider ids are matched with their case: "slack" is known, "Slack" is not.
  Json unknown = h.err("connector_add_account", {{"providerId", "Slack"}, {"label", "x"}});
  EXPECT_EQ(unknown, (Json{{"kind", "bad_input"}, {"message", "bad input: unknown provider: Slack"}}));
  // A long name is repeated by its start only.
  EXPECT_EQ(h.err("connector_add_account", {{"providerId", std::string(400, 'p')}, {"label", "x"}})["message"],
            "bad input: unknown provider: " + std::string(64, 'p') + "\xE2\x80\xA6");

  Json a = add("slack", "  Work  ");
  EXPECT_EQ(a["label"], "Work");
  EXPECT_EQ(a["id"].get<std::string>().size(), 24u);
  EXPECT_TRUE(a["project_id"].is_null());
  h.clock().advance(std::chrono::milliseconds(5));
  Json b = h.ok("connector_add_account", {{"providerId", "gmail"}, {"label", "Home"}, {"projectId", "p1"}});
  // Accounts made in the same few seconds still get windows of their own.
  EXPECT_NE(label_of(a), label_of(b));

  Json all = h.ok("connector_accounts");
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0]["id"], a["id"]);
  EXPECT_EQ(h.ok("connector_accounts", {{"providerId", "gmail"}}).size(), 1u);
  EXPECT_TRUE(h.ok("connector_accounts", {{"providerId", "nope"}}).empty());

  Json renamed = h.ok("connector_rename_account", {{"accountId", b["id"]}, {"label", " Personal "}});
  EXPECT_EQ(renamed["label"], "Personal");
  EXPECT_TRUE(renamed["project_id"].is_null());
  EXPECT_EQ(status(b)["label"], "Personal");
  EXPECT_EQ(h.err("connector_rename_account", {{"accountId", "zz"}, {"label", "x"}}), kNotFound);

  auto file = connector_accounts_path(h.dir());
  // The temporary file sits beside the accounts file with ".part" added; a finished save leaves
  // none behind.
  EXPECT_FALSE(std::filesystem::exists(file.string() + ".part"));
  Json stored = Json::parse(read_file(file));
  ASSERT_EQ(stored.size(), 2u);
  // What was written reads back as the same accounts.
  auto reloaded = load_connectors_state(h.dir(), h.app().now());
  EXPECT_EQ(reloaded->accounts.size(), 2u);
  EXPECT_EQ(reloaded->accounts.at(b["id"]).label, "Personal");
}

TEST_F(ConnectorsFixture, ACorruptAccountsFileIsKeptAsideAndReported) {
  auto file = connector_accounts_path(h.dir());
  std::filesystem::create_directories(file.parent_path());
  // The stream is a temporary that closes at the end of this statement, so the broken text is on
  // disk before the load reads it.
  std::ofstream(file) << "[{\"id\": \"abc\", broken";
  // The capture has to exist before the load, because the report is written while loading.
  log::Capture cap;
  auto state = load_connectors_state(h.dir(), h.app().now());
  EXPECT_TRUE(state->accounts.empty());
  EXPECT_FALSE(std::filesystem::exists(file));
  int kept = 0;
  // Only the start of the kept file's name is fixed, so the folder is searched for it. Its content
  // must be the broken text unchanged, so nothing is lost by starting with an empty registry.
  for (const auto& e : std::filesystem::directory_iterator(file.parent_path()))
    if (e.path().filename().string().starts_with("accounts.json.corrupt-")) {
      ++kept;
      EXPECT_EQ(read_file(e.path()), "[{\"id\": \"abc\", broken");
    }
  EXPECT_EQ(kept, 1);
  EXPECT_NE(cap.text().find("kept aside"), std::string::npos) << cap.text();
}

TEST_F(ConnectorsFixture, AFailedWriteIsReportedAndTheChangeUndone) {
  Json a = add("slack", "Work");
  auto file = connector_accounts_path(h.dir());
  std::string before = read_file(file);
  // The temporary file's place is taken, so no rewrite can happen.
  std::filesystem::create_directories(file.string() + ".part");

  Json added = h.err("connector_add_account", {{"providerId", "gmail"}, {"label", "Home"}});
  EXPECT_EQ(added["kind"], "io");
  Json renamed = h.err("connector_rename_account", {{"accountId", a["id"]}, {"label", "Renamed"}});
  EXPECT_EQ(renamed["kind"], "io");
  // The folder is made by hand so there is something to lose. It must outlast the failed delete,
  // which means storage may go only once the account's removal has been saved.
  auto storage = h.dir() / "connectors" / a["id"].get<std::string>();
  std::filesystem::create_directories(storage);
  Json deleted = h.err("connector_delete_account", {{"accountId", a["id"]}});
  EXPECT_EQ(deleted["kind"], "io");

  // The registry in memory must match the untouched file: the added account is gone again, the old
  // label is back and the deleted account is still listed.
  Json all = h.ok("connector_accounts");
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0]["label"], "Work");
  EXPECT_EQ(status(a)["label"], "Work");
  EXPECT_TRUE(std::filesystem::exists(storage));
  EXPECT_EQ(read_file(file), before);
}

// Two saves on two workers: the first has copied the accounts when the second account is added.
// Whichever writes last, the file holds both after a restart.
TEST_F(ConnectorsFixture, TwoSavesRacingKeepBothAccounts) {
  auto state = h.app().state<ConnectorsState>();
  std::atomic<bool> first_copied{false};
  state->after_copy_for_tests = [&] {
    // exchange returns the old value: the first save gets false and goes on to wait, a later one
    // gets true and leaves at once.
    if (first_copied.exchange(true)) return;
    // Waits (holding whatever the save holds) until the second account is in the registry.
    for (;;) {
      {
        // The inner block frees the mutex before yielding, so the other thread can take it to
        // insert the second account. For the same reason a save must not hold this mutex while it
        // runs the hook, or the wait would never end.
        std::lock_guard lock(state->accounts_mu);
        if (state->accounts.size() == 2) return;
      }
      std::this_thread::yield();
    }
  };
  Json first;
  std::thread worker([&] { first = h.call("connector_add_account", {{"providerId", "slack"}, {"label", "Work"}}); });
  while (!first_copied.load()) std::this_thread::yield();
  // Starts only once the first save has made its copy, so that copy holds one account. If it were
  // written last as it stands, the file would lose "Home".
  Json second = add("gmail", "Home");
  worker.join();
  // The hook captures locals of this test by reference, so it is cleared before they go, and only
  // after the join, when the worker can no longer be running it.
  state->after_copy_for_tests = nullptr;
  ASSERT_TRUE(first.contains("ok")) << first;

  // Read from disk on purpose: the registry in memory holds both accounts whichever save wins.
  auto reloaded = load_connectors_state(h.dir(), h.app().now());
  std::set<std::string> labels;
  for (const auto& [_, a] : reloaded->accounts) labels.insert(a.label);
  EXPECT_EQ(labels, (std::set<std::string>{"Home", "Work"})) << read_file(connector_accounts_path(h.dir()));
}

TEST_F(ConnectorsFixture, StatusStartsUnknownAndRecentIsEmpty) {
  Json a = add("discord", "D");
  Json s = status(a);
  // Comparing the dumped text rather than the parsed value also pins the order of the keys. Values
  // not yet reported are null, not false or zero, so "never told" stays distinct from "signed out"
  // and "nothing unread". Doubled braces are literal ones for fmt.
  EXPECT_EQ(dump_json(s), fmt::format(R"({{"id":"{}","provider":"discord","label":"D","project_id":null,)"
                                      R"("window_open":false,"signed_in":null,"account":null,"last_channel":null,)"
                                      R"("unread":null,"messages_seen":0,"last_seen_ms":null}})",
                                      a["id"].get<std::string>()));
  EXPECT_TRUE(h.ok("connector_recent", {{"accountId", a["id"]}}).empty());
  // An unknown account gives an empty list here, whereas asking for its status is an error.
  EXPECT_TRUE(h.ok("connector_recent", {{"accountId", "unknown"}}).empty());
  EXPECT_EQ(h.err("connector_status", {{"accountId", "nope"}}), kNotFound);
}

TEST_F(ConnectorsFixture, WindowsOpenWithTheirLabelAndOwnStorageAndCloseAgain) {
  Json a = add("slack", "Work");
  std::string id = a["id"];
  Json label = h.ok("connector_open", {{"accountId", id}});
  // The label carries only the first eight characters of the 24-character id; the storage folder
  // below uses the whole id.
  EXPECT_EQ(label, "conn_slack_" + id.substr(0, 8));
  ASSERT_EQ(windows->requests.size(), 1u);
  EXPECT_EQ(windows->requests[0].label, label);
  EXPECT_EQ(windows->requests[0].url, "https://app.slack.com/client");
  EXPECT_EQ(windows->requests[0].storage_dir, (h.dir() / "connectors" / id).string());
  EXPECT_EQ(status(a)["window_open"], true);

  // Closed by the user: the next status says so.
  windows->vanish(label);
  EXPECT_EQ(status(a)["window_open"], false);

  h.ok("connector_open", {{"accountId", id}});
  EXPECT_TRUE(h.ok("connector_close", {{"accountId", id}}).is_null());
  // One entry, though the window went away twice: the one that vanished was not closed through the
  // command.
  EXPECT_EQ(windows->closed, std::vector<std::string>{label.get<std::string>()});
  EXPECT_EQ(h.err("connector_open", {{"accountId", "nope"}}), kNotFound);
  EXPECT_EQ(h.err("connector_close", {{"accountId", std::string(400, 'a')}}), kNotFound);
}

// Each window brings a web context of its own: past the cap a clear refusal, and nothing opens;
// bringing an open one forward and opening once another has closed still work.
TEST_F(ConnectorsFixture, AtMostTwelveWindowsAreOpenAtOnce) {
  std::vector<std::string> ids;
  // Indices 0 to 12: the first twelve fill the cap and the last is the one too many.
  for (int i = 0; i < 13; ++i) ids.push_back(add("slack", "A" + std::to_string(i))["id"]);
  for (int i = 0; i < 12; ++i) h.ok("connector_open", {{"accountId", ids[i]}});
  EXPECT_EQ(kMaxConnectorWindows, 12u);
  const Json full = {{"kind", "bad_input"},
                     {"message", "bad input: 12 connector windows are open, the most there can be at once: close one first"}};
  EXPECT_EQ(h.err("connector_open", {{"accountId", ids[12]}}), full);
  // Still twelve requests, so the refusal came before the windows were asked for anything.
  EXPECT_EQ(windows->requests.size(), 12u);
  EXPECT_EQ(windows->open_count(), 12u);
  // An open one is brought forward, whatever the count.
  h.ok("connector_open", {{"accountId", ids[0]}});
  // Bringing a window forward is a request like an opening, so requests rise to 13 while the open
  // count stays at 12.
  EXPECT_EQ(windows->requests.size(), 13u);
  EXPECT_EQ(windows->open_count(), 12u);
  // The user closes one; the thirteenth opens.
  windows->vanish(windows->requests[3].label);
  // Requests were recorded in opening order, so number 3 belonged to ids[3]. With it gone 11 are
  // open and ids[12] takes the free place, which leaves ids[3] itself refused next until ids[1] is
  // closed.
  h.ok("connector_open", {{"accountId", ids[12]}});
  EXPECT_EQ(windows->open_count(), 12u);
  EXPECT_EQ(h.err("connector_open", {{"accountId", ids[3]}}), full);
  h.ok("connector_close", {{"accountId", ids[1]}});
  h.ok("connector_open", {{"accountId", ids[3]}});
}

TEST_F(ConnectorsFixture, DeletingAnAccountClosesItsWindowAndRemovesItsStorage) {
  Json a = add("slack", "Work");
  Json b = add("jira", "Team");
  std::string id = a["id"];
  auto storage = h.dir() / "connectors" / id;
  // A file inside a nested folder makes sure the removal takes the whole tree and not just an
  // empty directory.
  std::filesystem::create_directories(storage / "data");
  std::ofstream(storage / "data" / "cookies") << "x";
  h.ok("connector_open", {{"accountId", id}});

  EXPECT_TRUE(h.ok("connector_delete_account", {{"accountId", id}}).is_null());
  EXPECT_EQ(windows->closed, std::vector<std::string>{label_of(a)});
  EXPECT_FALSE(std::filesystem::exists(storage));
  Json all = h.ok("connector_accounts");
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0]["id"], b["id"]);
  EXPECT_EQ(load_connectors_state(h.dir(), h.app().now())->accounts.size(), 1u);
  // A second delete finds no account: it is an error, not a silent success.
  EXPECT_EQ(h.err("connector_delete_account", {{"accountId", id}}), (Json{{"kind", "not_found"}, {"message", "not found"}}));
}

TEST_F(ConnectorsFixture, RecipeEventsTakeTheAccountFromTheSendingWindow) {
  Json a = add("slack", "Work");
  Json b = add("slack", "Other");
  // The payload claims the other account; the window decides.
  Json args = {{"provider", "gmail"}, {"accountId", b["id"]}, {"windowLabel", label_of(b)},
               {"kind", "signin"}, {"payload", {{"account", "me@work"}}}, {"ts", 1700000000000}};
  EXPECT_TRUE(recipe(label_of(a), args).contains("ok"));
  EXPECT_EQ(status(a)["signed_in"], true);
  EXPECT_EQ(status(a)["account"], "me@work");
  EXPECT_TRUE(status(b)["signed_in"].is_null());

  auto events = h.events().events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name, "webview:event");
  // The event sent on carries the id and provider of the sending window's account, not the "gmail"
  // and other id claimed in the arguments.
  EXPECT_EQ(events[0].json()["accountId"], a["id"]);
  EXPECT_EQ(events[0].json()["provider"], "slack");

  EXPECT_TRUE(recipe(label_of(a), {{"provider", "slack"}, {"kind", "unread"}, {"payload", {{"count", 7}}}}).contains("ok"));
  EXPECT_EQ(status(a)["unread"], 7);
  // Signing out needs no payload, and it clears the account name along with the flag.
  recipe(label_of(a), {{"provider", "slack"}, {"kind", "signout"}});
  EXPECT_EQ(status(a)["signed_in"], false);
  EXPECT_TRUE(status(a)["account"].is_null());
}

TEST_F(ConnectorsFixture, IngestedMessagesAreKeptNewestFirstUpToTheRing) {
  Json a = add("telegram", "T");
  std::string w = label_of(a);
  // Five batches of 50 real messages give ids m0 to m249. Each batch also carries one empty body,
  // which makes 51 entries sent but 50 counted.
  for (int batch = 0; batch < 5; ++batch) {
    Json messages = Json::array();
    for (int i = 0; i < 50; ++i)
      messages.push_back({{"id", fmt::format("m{}", batch * 50 + i)}, {"from", "ann"}, {"body", "hi"}, {"ts", batch * 50 + i}});
    messages.push_back({{"body", ""}});  // empty bodies are skipped
    Json r = recipe(w, {{"provider", "telegram"}, {"kind", "ingest"}, {"ts", 99},
                        {"payload", {{"channel", "general"}, {"messages", messages}}}});
    ASSERT_TRUE(r.contains("ok")) << dump_json(r);
  }
  Json s = status(a);
  EXPECT_EQ(s["messages_seen"], 250);
  EXPECT_EQ(s["last_channel"], "general");
  // This is the time of the event, 99, and not that of the newest message, whose own ts is 249.
  EXPECT_EQ(s["last_seen_ms"], 99);
  // Without a limit 50 messages come back. A limit of 1000 yields only what the ring still holds:
  // 200 of the 250 seen, from m249 down to m50.
  EXPECT_EQ(h.ok("connector_recent", {{"accountId", a["id"]}}).size(), 50u);
  Json all = h.ok("connector_recent", {{"accountId", a["id"]}, {"limit", 1000}});
  ASSERT_EQ(all.size(), 200u);
  EXPECT_EQ(all[0]["id"], "m249");
  EXPECT_EQ(all[199]["id"], "m50");
  EXPECT_TRUE(h.ok("connector_recent", {{"accountId", a["id"]}, {"limit", 0}}).empty());
  // A negative limit is refused with a plain string, unlike the objects with kind and message that
  // other refusals here return.
  EXPECT_TRUE(h.err("connector_recent", {{"accountId", a["id"]}, {"limit", -1}}).is_string());
}

TEST_F(ConnectorsFixture, RecipeEventsWithBadPayloadsOrFromOtherWindowsAreRefusedAndChangeNothing) {
  Json a = add("slack", "Work");
  std::string w = label_of(a);
  Json huge_messages = Json::array();
  // The ring test gets 51 entries through in one event, so the limit on messages lies somewhere
  // from there up to 200; 201 is past it.
  for (int i = 0; i < 201; ++i) huge_messages.push_back({{"body", "x"}});
  Json long_body = {{"messages", Json::array({Json{{"body", std::string(20000, 'b')}}})}};
  Json blob = {{"blob", std::string(70000, 'z')}};
  struct Case {
    std::string window;
    Json args;
  };
  // Rows vary the sender, the kind, the type or range of a value, or the size, and the last leaves
  // out the provider. The second window has a label of the right shape but belongs to no account
  // made here.
  const Case cases[] = {
      {"main", {{"provider", "slack"}, {"kind", "signin"}}},
      {"conn_slack_00000000", {{"provider", "slack"}, {"kind", "signin"}}},
      {w, {{"provider", "slack"}, {"kind", "explode"}}},
      {w, {{"provider", "slack"}, {"kind", "signin"}, {"payload", {{"account", 5}}}}},
      {w, {{"provider", "slack"}, {"kind", "signin"}, {"payload", {{"account", std::string(600, 'a')}}}}},
      {w, {{"provider", "slack"}, {"kind", "unread"}, {"payload", {{"count", -1}}}}},
      {w, {{"provider", "slack"}, {"kind", "unread"}, {"payload", {{"count", 1.5}}}}},
      {w, {{"provider", "slack"}, {"kind", "ingest"}, {"payload", {{"messages", huge_messages}}}}},
      {w, {{"provider", "slack"}, {"kind", "ingest"}, {"payload", long_body}}},
      {w, {{"provider", "slack"}, {"kind", "ingest"}, {"payload", blob}}},
      {w, {{"kind", "signin"}}},
  };
  for (const auto& c : cases) {
    Json r = recipe(c.window, c.args);
    EXPECT_TRUE(r.contains("err")) << c.window << " " << dump_json(c.args).substr(0, 200);
  }
  // An "err" reply alone would not show that a handler checks before it changes anything, so the
  // status and the event list must also be as they were at the start.
  Json s = status(a);
  EXPECT_TRUE(s["signed_in"].is_null());
  EXPECT_TRUE(s["unread"].is_null());
  EXPECT_EQ(s["messages_seen"], 0);
  EXPECT_TRUE(h.events().events().empty());
}

// The shell passes a connector page's own address, and its account's own origins: the
// dispatcher alone decides, and the grant of the app's own pages never lets a remote page in.
TEST_F(ConnectorsFixture, RemotePagesAreDecidedByTheirAddressNeverByTheLocalGrant) {
  Json a = add("slack", "Work");
  const std::string window = label_of(a);
  const Json refused = Json{{"err", acl_refusal_text("webview_recipe_event")}};
  const std::vector<std::string> own = {"http://127.0.0.1:8123/"};
  // Window and arguments stay the same for every row, so the origin alone decides. The local page
  // on port 8123 is let in with the account's own origins and refused without them; port 8124 is
  // refused even with them, so the port counts while the path does not.
  struct Case {
    CallOrigin origin;
    bool allowed;
  } cases[] = {
      {CallOrigin::remote("https://app.slack.com/client/T1"), true},
      {CallOrigin::remote("http://127.0.0.1:8123/page", own), true},
      {CallOrigin::remote("https://evil.example/"), false},
      {CallOrigin::remote(""), false},
      {CallOrigin::remote("http://127.0.0.1:8123/page"), false},
      {CallOrigin::remote("http://127.0.0.1:8124/page", own), false},
      {CallOrigin::remote("https://evil.example/", own), false},
  };
  for (const auto& c : cases) {
    Json args = {{"provider", "slack"}, {"kind", "unread"}, {"payload", {{"count", 3}}}};
    Json reply = h.call("webview_recipe_event", args, window, c.origin);
    if (c.allowed) EXPECT_EQ(reply, (Json{{"ok", nullptr}})) << c.origin.url;
    else EXPECT_EQ(reply, refused) << c.origin.url;
  }
  // Only the two pages let in changed the status.
  auto names = h.events().names();
  // Two rows are allowed, so exactly two events were sent on; a refused call must not leave one.
  EXPECT_EQ(std::count(names.begin(), names.end(), "webview:event"), 2);
}

TEST_F(ConnectorsFixture, ConnectorWindowsReachNoAppCommand) {
  Json a = add("slack", "Work");
  std::string w = label_of(a);
  for (const char* command : {"list_tasks", "get_settings", "connector_list", "show_capture", "vault_status"}) {
    Json r = h.call(command, Json::object(), w);
    ASSERT_TRUE(r.contains("err")) << command;
    EXPECT_EQ(r["err"], fmt::format("Command {} not allowed by ACL", command));
  }
  // These checks ask the access rule directly, without running a command. It goes by the shape of
  // the label: "conn_slack_1" passes although no such account was made, so finding the account is
  // left to a later step.
  const CommandEntry& recipe_row = *command_table().find(kConnectorRecipeCommand);
  EXPECT_FALSE(check_command_access(recipe_row, "main", CallOrigin::app()).allowed);
  EXPECT_TRUE(check_command_access(recipe_row, "conn_slack_1", CallOrigin::app()).allowed);
  EXPECT_TRUE(check_command_access(*command_table().find("list_tasks"), "main", CallOrigin::app()).allowed);
}

TEST(ConnectorLabel, TakesTheFirstEightBytesOrTheWholeId) {
  EXPECT_EQ(connector_window_label("slack", "0123456789abcdef"), "conn_slack_01234567");
  EXPECT_EQ(connector_window_label("jira", "abc"), "conn_jira_abc");
  // Byte 8 inside a character: the whole id.
  EXPECT_EQ(connector_window_label("gmail", "abcdefg\u00e9z"), "conn_gmail_abcdefg\u00e9z");
}

}  // namespace
}  // namespace quillo
