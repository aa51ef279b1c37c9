/*
 * Checks how a batch of notifications becomes stored verdicts and how those verdicts are later
 * listed and marked, with a fake model in place of a provider. The fixture makes one live and one
 * archived project. A test scripts the model's answer, sends a batch through the command harness,
 * then looks at the reply, the prompt the model received and the notification_triage rows. Queue
 * tests skip the model and insert rows by hand. Answers must be scripted before the batch that
 * uses them, and the rows, the model's call count and the harness clock are shared by the steps of
 * a test.
 */
#include <gtest/gtest.h>

#include "ai/assistants.hpp"
#include "command_harness.hpp"
#include "fakes/fake_model.hpp"
#include "log/log.hpp"
#include "model/ids.hpp"

namespace quillo {
namespace {

using namespace std::chrono_literals;
using testing::CommandHarness;
using testing::FakeModel;

// The same builder makes both the command's argument and the JSON expected in the prompt, so the
// two can be compared as text. A body left out is sent as null.
Json notif(const std::string& key, const std::string& title, Json body = nullptr) {
  return {{"key", key},     {"source_app_id", "org.example.Chat"}, {"source_app_name", "Chat"}, {"title", title},
          {"subtitle", nullptr}, {"body", std::move(body)},       {"delivered_at", "2025-01-02T03:00:00+00:00"}};
}

// Builds the text of one verdict object. The extra members go in just before the closing brace, so
// rest must start with a comma, as in ,"confidence":0.2.
std::string verdict(const std::string& key, bool actionable, const std::string& rest = "") {
  return "{\"key\":\"" + key + "\",\"actionable\":" + (actionable ? "true" : "false") + rest + "}";
}

struct Triage : ::testing::Test {
  CommandHarness h;
  // Needs h.app() when it is built, so it has to stay declared after h.
  FakeModel model{h.app()};
  std::string work, archived;

  void SetUp() override {
    // With no other projects left, the PROJECTS part of the prompt can be compared in full.
    exec("DELETE FROM projects");
    work = h.ok("create_project", {{"input", {{"name", "Work"}, {"keywords", "reports"}}}})["id"];
    archived = h.ok("create_project", {{"input", {{"name", "Old"}}}})["id"];
    // An archived project is left out of the prompt, and a verdict that names it loses its project
    // id.
    h.ok("update_project", {{"id", archived}, {"patch", {{"archived", true}}}});
  }
  // A failed assertion here returns from this helper only; the calling test is marked failed but
  // runs on.
  void exec(const std::string& sql) { ASSERT_TRUE(db_execute(h.app().db, Stmt(sql)).ok()) << sql; }
  // The condition is pasted into the SQL as it stands; the default of 1 counts every row.
  std::int64_t rows(const std::string& where = "1") {
    return db_fetch_scalar(h.app().db, Stmt("SELECT COUNT(*) FROM notification_triage WHERE " + where)).value();
  }
  Json triage(Json list) { return h.ok("ai_triage_notifications", {{"notifications", std::move(list)}}); }
  // Stores a verdict row directly.
  void stored(const std::string& key, int actionable, const std::string& confidence, const std::string& triaged_at) {
    // The confidence goes in as raw SQL, so a caller can store NULL or a quoted text as well as a
    // number. The key doubles as the title.
    exec("INSERT INTO notification_triage (notif_key, source_app_id, source_app_name, notif_title, delivered_at, "
         "actionable, confidence, triaged_at) VALUES ('" + key + "','app','App','" + key + "','t'," +
         std::to_string(actionable) + "," + confidence + ",'" + triaged_at + "')");
  }
  // Keeps the order of the command's answer, which the ordering tests rely on.
  std::vector<std::string> keys(bool pending) {
    std::vector<std::string> out;
    for (const auto& i : h.ok("list_triage_queue", {{"onlyPending", pending}})) out.push_back(i["notif_key"]);
    return out;
  }
};

// The model's words are stored with the notification and shown as a task title: a line's limit,
// cut at a character.
TEST_F(Triage, TheModelsTextsAreCutToALine) {
  // The limit counts characters, not bytes: 999 letters and one two-byte character make 1000
  // characters in 1001 bytes. A cut at byte 1000 would split that character and leave invalid
  // UTF-8.
  const std::string long_title = std::string(999, 't') + "\xC3\xA9\xC3\xA9" + std::string(4000, 'u');
  model.answer("[" + verdict("a", true, R"(,"suggested_title":")" + long_title + R"(","reason":")" +
                                         std::string(5000, 'r') + R"(")") + "]");
  Json result = triage(Json::array({notif("a", "Bo: can you review?")}));
  const std::string title = result["suggestions"][0]["suggested_title"];
  EXPECT_EQ(title, std::string(999, 't') + "\xC3\xA9");
  EXPECT_EQ(result["suggestions"][0]["reason"], std::string(1000, 'r'));
  // The stored row must carry the same cut texts as the direct answer, because later batches and
  // the queue are served from it.
  Json queued = h.ok("list_triage_queue", {{"onlyPending", true}})[0];
  EXPECT_EQ(queued["suggested_title"], title);
  EXPECT_EQ(queued["reason"], std::string(1000, 'r'));
}

// The provider is switched off first, so the call can succeed only if the empty list returns
// before a model is asked for.
TEST_F(Triage, AnEmptyBatchNeedsNeitherTheDatabaseNorTheModel) {
  model.unconfigure();
  EXPECT_EQ(triage(Json::array()), Json::parse(R"({"suggestions":[],"cached":0,"fresh":0})"));
  EXPECT_EQ(model.calls(), 0);
}

TEST_F(Triage, NewNotificationsGoToTheModelOnceAsDataAndItsVerdictsAreChecked) {
  // The answer sits in a Markdown code fence, comes in another order than the batch, leaves out b
  // and judges a key nobody sent. It also names the archived project and gives a confidence of
  // 1.5.
  model.answer("```json\n[" + verdict("c", false, R"(,"reason":"chatter","confidence":0.2)") + "," +
               verdict("a", true, R"(,"suggested_project_id":")" + archived + R"(","suggested_title":"Reply to Bo","confidence":1.5)") +
               "," + verdict("zzz", true) + "]\n```");
  Json result = triage(Json::array({notif("a", "Bo: can you review?", "The draft is in the folder"), notif("b", "Ping"),
                                    notif("c", "lol")}));
  // Suggestions follow the order of the batch, a before c. The archived project turns into null
  // and 1.5 is brought down to 1.0. The fresh count is 3 because it counts the notifications sent,
  // although only two were answered.
  EXPECT_EQ(dump_json(result),
            R"({"suggestions":[{"key":"a","actionable":true,"suggested_project_id":null,"suggested_title":"Reply to Bo",)"
            R"("reason":null,"confidence":1.0},{"key":"c","actionable":false,"suggested_project_id":null,)"
            R"("suggested_title":null,"reason":"chatter","confidence":0.2}],"cached":0,"fresh":3})");
  ASSERT_EQ(model.calls(), 1);
  EXPECT_EQ(model.system(0), ai::prompts::triage_notifications);
  EXPECT_EQ(model.user(0),
            "PROJECTS:\n[{\"id\":\"" + work + R"(","name":"Work","client_name":null,"description":null,"keywords":"reports"}])" +
                "\n\nNOTIFICATIONS:\n" + dump_json(Json::array({notif("a", "Bo: can you review?", "The draft is in the folder"),
                                                                notif("b", "Ping"), notif("c", "lol")})));
  // Only a and c are stored: b got no verdict, and zzz was not in the batch.
  EXPECT_EQ(rows(), 2);
  EXPECT_EQ(rows("notif_key = 'zzz'"), 0);

  // Stored verdicts answer again without the model; the unanswered one goes again, alone.
  model.answer("[" + verdict("b", true, R"(,"suggested_project_id":")" + work + R"(")") + "]");
  // Here a comes without its body and is still served from its row, so a cached verdict is found
  // by key and not by content.
  result = triage(Json::array({notif("c", "lol"), notif("b", "Ping"), notif("a", "Bo: can you review?")}));
  EXPECT_EQ(result["cached"], 2);
  EXPECT_EQ(result["fresh"], 1);
  std::vector<std::string> order;
  for (const auto& s : result["suggestions"]) order.push_back(s["key"]);
  // Cached and fresh verdicts are merged back into the order of this batch, not grouped by where
  // they came from.
  EXPECT_EQ(order, (std::vector<std::string>{"c", "b", "a"}));
  EXPECT_EQ(result["suggestions"][1]["suggested_project_id"], work);
  EXPECT_EQ(model.user(1).substr(model.user(1).find("NOTIFICATIONS:")), "NOTIFICATIONS:\n" + dump_json(Json::array({notif("b", "Ping")})));
}

TEST_F(Triage, AWhollyCachedBatchIsAnsweredWithoutAProviderWhateverTheRowsState) {
  model.answer("[" + verdict("a", true) + "," + verdict("b", true, R"(,"confidence":0.85)") + "]");
  triage(Json::array({notif("a", "A"), notif("b", "B")}));
  // Promoting and dismissing take the items out of the pending queue, but their verdicts must
  // still answer a later batch.
  h.ok("mark_triage_promoted", {{"notifKey", "a"}, {"taskId", "t1"}});
  h.ok("mark_triage_dismissed", {{"notifKey", "b"}});
  model.unconfigure();
  Json result = triage(Json::array({notif("b", "B"), notif("a", "A"), notif("b", "B")}));
  // The repeated b gives one suggestion at its first place and counts once, so three notifications
  // make a cached count of 2. A verdict without a confidence stays null.
  EXPECT_EQ(dump_json(result), R"({"suggestions":[{"key":"b","actionable":true,"suggested_project_id":null,)"
                               R"("suggested_title":null,"reason":null,"confidence":0.85},{"key":"a","actionable":true,)"
                               R"("suggested_project_id":null,"suggested_title":null,"reason":null,"confidence":null}],)"
                               R"("cached":2,"fresh":0})");
  EXPECT_EQ(model.calls(), 1);
}

TEST_F(Triage, DuplicatesInTheBatchAndInTheAnswer) {
  // Two verdicts for one key: the later one wins, in the answer and in the row. The fresh count
  // still includes both copies of the notification.
  model.answer("[" + verdict("d", false) + "," + verdict("d", true, R"(,"suggested_title":"Later")") + "]");
  Json result = triage(Json::array({notif("d", "D"), notif("d", "D")}));
  EXPECT_EQ(result["fresh"], 2);
  ASSERT_EQ(result["suggestions"].size(), 1u);
  EXPECT_EQ(result["suggestions"][0]["suggested_title"], "Later");
  EXPECT_EQ(rows("notif_key = 'd' AND actionable = 1"), 1);
}

TEST_F(Triage, AnUnreadableAnswerStoresNothing) {
  // Each answer breaks one rule: text before the array, text after it, a number for a boolean, a
  // string for a confidence, a repeated member name, and an object where an array is expected.
  const std::string answers[] = {"Here you go: []", "[" + verdict("a", true) + "] trailing",
                                 R"([{"key":"a","actionable":1}])", R"([{"key":"a","actionable":true,"confidence":"0.8"}])",
                                 R"([{"key":"a","key":"b","actionable":true}])", R"({"key":"a","actionable":true})"};
  for (const auto& answer : answers) {
    model.answer(answer);
    Json err = h.err("ai_triage_notifications", {{"notifications", Json::array({notif("a", "A")})}});
    EXPECT_EQ(err["kind"], "ai") << answer;
    const std::string message = err["message"];
    // A result of 0 from rfind with start 0 means the message begins with this text. The parser's
    // reason follows, then the whole raw answer.
    EXPECT_EQ(message.rfind("ai error: parse triage JSON: ", 0), 0u) << message;
    EXPECT_TRUE(message.ends_with(" - raw: " + answer)) << message;
  }
  // The second answer held a well-formed verdict for a, yet the batch is refused as a whole and
  // leaves no row.
  EXPECT_EQ(rows(), 0);
  // A failure of the provider itself is reported under the same kind as an unreadable answer.
  model.fail_next(500);
  EXPECT_EQ(h.err("ai_triage_notifications", {{"notifications", Json::array({notif("a", "A")})}})["kind"], "ai");
  EXPECT_EQ(rows(), 0);
}

TEST_F(Triage, ArgumentsAreCheckedBeforeTheDatabase) {
  // Argument errors are plain strings, while errors from the running command are objects with a
  // kind.
  EXPECT_EQ(h.err("ai_triage_notifications", Json::object()),
            "invalid args `notifications` for command `ai_triage_notifications`: command ai_triage_notifications "
            "missing required key notifications");
  Json missing_title = notif("a", "A");
  missing_title.erase("title");
  Json number_body = notif("a", "A");
  number_body["body"] = 3;
  // A null list, an item without its title and a body of the wrong type are all refused while the
  // arguments are decoded, before the model is called.
  for (Json bad : {Json{{"notifications", nullptr}}, Json{{"notifications", Json::array({missing_title})}},
                   Json{{"notifications", Json::array({number_body})}}}) {
    Json err = h.err("ai_triage_notifications", bad);
    ASSERT_TRUE(err.is_string()) << err;
    EXPECT_EQ(err.get<std::string>().rfind("invalid args `notifications` for command `ai_triage_notifications`: ", 0), 0u);
  }
  EXPECT_EQ(model.calls(), 0);
}

TEST_F(Triage, NotificationTextsNeverReachTheLog) {
  // Capturing starts before the batch and at the lowest level, so even trace lines would show up.
  log::Capture capture("trace");
  model.answer("[" + verdict("a", true, R"(,"suggested_title":"secret-title-words")") + "]");
  triage(Json::array({notif("a", "private-title-words", "private-body-words")}));
  for (const char* word : {"private-title-words", "private-body-words", "secret-title-words"})
    EXPECT_EQ(capture.text().find(word), std::string::npos) << word;
}

TEST_F(Triage, ThePendingQueueListsTheMostConfidentFirst) {
  // The times are chosen so that confidence order and time order differ; otherwise one listing
  // could pass with the other's sorting.
  stored("low", 1, "0.5", "2025-01-02T01:30:00+00:00");
  stored("none", 1, "NULL", "2025-01-02T05:00:00+00:00");
  stored("high-old", 1, "0.9", "2025-01-02T01:00:00+00:00");
  stored("high-new", 1, "0.9", "2025-01-02T02:00:00+00:00");
  stored("noise", 0, "0.99", "2025-01-02T06:00:00+00:00");
  stored("text", 1, "'high'", "2025-01-02T00:00:00+00:00");
  // SQLite sorts a text above every number: such a row comes first, without a confidence.
  EXPECT_EQ(keys(true), (std::vector<std::string>{"text", "high-new", "high-old", "low", "none"}));
  // The full list ignores confidence and goes by triaged_at, newest first. It also holds noise,
  // which is not actionable and so is missing from the pending queue.
  EXPECT_EQ(keys(false), (std::vector<std::string>{"noise", "none", "high-new", "low", "high-old", "text"}));

  Json items = h.ok("list_triage_queue", {{"onlyPending", true}});
  // Item 0 has a text as its confidence and item 4 has NULL; both read back as null.
  EXPECT_TRUE(items[0]["confidence"].is_null());
  EXPECT_TRUE(items[4]["confidence"].is_null());
  EXPECT_EQ(dump_json(items[3]), R"({"notif_key":"low","source_app_id":"app","source_app_name":"App","notif_title":"low",)"
                                 R"("notif_subtitle":null,"notif_body":null,"delivered_at":"t","actionable":true,)"
                                 R"("suggested_project_id":null,"suggested_title":null,"reason":null,"confidence":0.5,)"
                                 R"("promoted_task_id":null,"promoted_at":null,"dismissed_at":null,)"
                                 R"("triaged_at":"2025-01-02T01:30:00+00:00"})");
  // The flag must be a real boolean and has no default.
  EXPECT_EQ(h.err("list_triage_queue", {{"onlyPending", "true"}}).is_string(), true);
  EXPECT_EQ(h.err("list_triage_queue", Json::object()).is_string(), true);
}

TEST_F(Triage, PromoteDismissRestoreAndClear) {
  stored("a", 1, "0.8", "2025-01-02T01:00:00+00:00");
  stored("b", 1, "0.7", "2025-01-02T01:00:00+00:00");
  // The harness clock moves only when told to, so the stamps can be compared exactly.
  const std::string t0 = format_rfc3339(h.clock().now());
  EXPECT_TRUE(h.ok("mark_triage_promoted", {{"notifKey", "a"}, {"taskId", "task-1"}}).is_null());
  EXPECT_TRUE(h.ok("mark_triage_dismissed", {{"notifKey", "b"}}).is_null());
  // Marking an unknown key is accepted quietly.
  EXPECT_TRUE(h.ok("mark_triage_dismissed", {{"notifKey", "no-such-key"}}).is_null());
  EXPECT_TRUE(keys(true).empty());
  // Moving the clock separates the second dismissal of b from its first; the later stamp replaces
  // the earlier one.
  h.clock().advance(1min);
  h.ok("mark_triage_dismissed", {{"notifKey", "a"}});
  h.ok("mark_triage_dismissed", {{"notifKey", "b"}});
  Json history = h.ok("list_triage_queue", {{"onlyPending", false}});
  const std::string t1 = format_rfc3339(h.clock().now());
  for (const auto& item : history) {
    EXPECT_EQ(item["dismissed_at"], t1);
    if (item["notif_key"] == "a") {
      // Dismissing a promoted item adds the dismissal and keeps the task id and the time of
      // promotion.
      EXPECT_EQ(item["promoted_task_id"], "task-1");
      EXPECT_EQ(item["promoted_at"], t0);
    }
  }
  EXPECT_EQ(h.err("mark_triage_promoted", {{"taskId", "x"}}),
            "invalid args `notifKey` for command `mark_triage_promoted`: command mark_triage_promoted missing required key notifKey");

  // The undo of either puts the item back in the queue.
  EXPECT_TRUE(h.ok("restore_triage_item", {{"notifKey", "a"}}).is_null());
  // Only a returns: both of its marks are cleared, while b is still dismissed.
  EXPECT_EQ(keys(true), std::vector<std::string>{"a"});
  EXPECT_TRUE(h.ok("list_triage_queue", {{"onlyPending", true}})[0]["promoted_task_id"].is_null());

  // Clearing removes pending items too: a was back in the queue a moment ago.
  EXPECT_TRUE(h.ok("clear_triage_history").is_null());
  EXPECT_TRUE(keys(false).empty());
}

TEST_F(Triage, TheHistoryHoldsTheLatest500) {
  // Makes 600 rows one second apart, k1 the oldest; k600 gets 00:10:00.
  exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 600) "
       "INSERT INTO notification_triage (notif_key, source_app_id, source_app_name, notif_title, delivered_at, "
       "actionable, triaged_at) SELECT 'k' || i, 'a', 'A', 't', 'd', 1, printf('2025-01-02T00:%02d:%02d+00:00', i / 60, i % 60) FROM n");
  auto history = keys(false);
  ASSERT_EQ(history.size(), 500u);
  EXPECT_EQ(history.front(), "k600");
  // With 600 rows and a cap of 500, the oldest one listed is 600 - 500 + 1 = 101. The pending
  // queue has no such cap and returns all 600.
  EXPECT_EQ(history.back(), "k101");
  EXPECT_EQ(keys(true).size(), 600u);
}

}  // namespace
}  // namespace quillo
