/*
 * Checks the readers for smaller records that arrive as JSON text or as parsed values, with their
 * exact error messages. The text readers take a whole document and add the line and column to
 * their errors; read_chat_image, read_triage_notification and read_json work on a Json value and
 * report no position. Records may come as objects or as arrays by position, and the tests cover
 * both along with null, absent and unknown members.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "model/side_records.hpp"

using namespace quillo;

namespace {

// Takes a function without a result, because the error cases care about the message alone. It
// catches JsonReadError and lets other exceptions escape, which fails the test.
std::string error_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const JsonReadError& e) {
    return e.what();
  }
  return "<no error>";
}

}  // namespace

TEST(SideRecords, ExtractedActions) {
  EXPECT_TRUE(read_extracted_actions(" [ ]\n").empty());
  // One list mixes the forms: an object with absent members, an array by position, and an object
  // with a null and an unknown member. Null and absent both give an empty optional.
  auto items = read_extracted_actions(R"([{"title":"Call Bob"},["Pay",2,30],{"title":"x","priority":null,"extra":{}}])");
  // ASSERT is needed because the lines below index into the list.
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0], (ExtractedAction{"Call Bob", std::nullopt, std::nullopt}));
  EXPECT_EQ(items[1], (ExtractedAction{"Pay", 2, 30}));
  EXPECT_EQ(items[2], (ExtractedAction{"x", std::nullopt, std::nullopt}));
}

TEST(SideRecords, EmbedReply) {
  EXPECT_EQ(read_embed_reply("{}"), OllamaEmbedReply{});
  // An empty array is accepted here, unlike for ExtractedAction, where each position must be
  // filled.
  EXPECT_EQ(read_embed_reply("[]"), OllamaEmbedReply{});
  auto one = read_embed_reply(R"({"model":"m","embedding":[0.5,1,-2]})");
  EXPECT_TRUE(one.embeddings.empty());
  EXPECT_EQ(one.embedding, (std::vector<float>{0.5f, 1.0f, -2.0f}));
  // embeddings is a list of vectors and embedding a single optional one. Null is fine for the
  // optional one, but the error table shows that it is refused for the list.
  auto batch = read_embed_reply(R"({"embeddings":[[1,2],[3e0]],"embedding":null})");
  EXPECT_EQ(batch.embeddings, (std::vector<std::vector<float>>{{1, 2}, {3}}));
  EXPECT_FALSE(batch.embedding);
  // The outermost brackets are the record itself, so its first element [[1]] becomes embeddings, a
  // list holding one vector.
  EXPECT_EQ(read_embed_reply(R"([[[1]]])").embeddings, (std::vector<std::vector<float>>{{1}}));
}

TEST(SideRecords, TriageAndPlans) {
  auto s = read_triage_suggestions(
      R"([{"key":"k","actionable":true,"suggested_project_id":null,"confidence":1},{"key":"j","actionable":false}])");
  ASSERT_EQ(s.size(), 2u);
  // A whole number is accepted as confidence and becomes 1.0f; the second suggestion leaves it out
  // and gets an empty optional.
  EXPECT_EQ(s[0], (TriageSuggestion{"k", true, std::nullopt, std::nullopt, std::nullopt, 1.0f}));
  EXPECT_EQ(s[1], (TriageSuggestion{"j", false, std::nullopt, std::nullopt, std::nullopt, std::nullopt}));

  auto empty = read_prioritization_result(R"({"items":[]})");
  EXPECT_TRUE(empty.items.empty());
  EXPECT_FALSE(empty.summary);
  auto plan = read_prioritization_result(
      "{\n  \"items\": [{\"task_id\":\"t\",\"priority\":1,\"position\":0,\"time_slot\":null}],\n  \"summary\":\"ok\"}");
  // time_slot is null and reason is absent in the input, yet both compare equal to nullopt.
  EXPECT_EQ(plan.items, (std::vector<PrioritizationItem>{{"t", 1, 0, std::nullopt, std::nullopt}}));
  EXPECT_EQ(plan.summary, "ok");

  auto n = read_triage_notification(Json::parse(
      R"({"key":"k","source_app_id":"a","source_app_name":"A","title":"T","subtitle":null,"delivered_at":"d"})"));
  EXPECT_FALSE(n.subtitle || n.body);
  // The array form also works for records inside a list: the outer brackets are the list, the
  // inner ones the item.
  auto item = read_json<std::vector<PrioritizationItem>>(Json::parse(R"([["t",2,1,"10:00","why"]])"));
  EXPECT_EQ(item.at(0), (PrioritizationItem{"t", 2, 1, "10:00", "why"}));
  EXPECT_EQ(read_chat_image(Json::parse(R"({"mime_type":"image/png","data":"AAAA","name":"x"})")),
            (ChatImage{"image/png", "AAAA"}));
}

TEST(SideRecords, ConnectorAccounts) {
  auto accounts = read_connector_accounts(
      R"([{"id":"a","provider":"github","label":"W","project_id":null,"created_at_ms":5},)"
      R"({"id":"b","provider":"p","label":"L","created_at_ms":-7}])");
  ASSERT_EQ(accounts.size(), 2u);
  // The first account has a null project_id and the second has none at all; the two must read
  // alike.
  EXPECT_FALSE(accounts[0].project_id);
  EXPECT_FALSE(accounts[1].project_id);
  EXPECT_EQ(accounts[1].created_at_ms, -7);
}

TEST(SideRecords, ErrorTexts) {
  struct Case {
    std::function<void()> run;
    const char* want;
  };
  // A bad value is reported at its last byte: in the priority case "2" takes columns 26 to 28, so
  // the column is 28. An absent member or a wrong length is known when the record closes, so it is
  // reported at that bracket, such as column 15 for the absent title. A repeated key is an error
  // here, while parse_json keeps the last one. Text after the document is refused too, so a reply
  // with added prose fails.
  const Case cases[] = {
      {[] { read_extracted_actions(""); }, "EOF while parsing a value at line 1 column 0"},
      {[] { read_extracted_actions("[] Here are your items."); }, "trailing characters at line 1 column 4"},
      {[] { read_extracted_actions("[]\n```"); }, "trailing characters at line 2 column 1"},
      {[] { read_extracted_actions(R"([{"title":"a","priority":"2"}])"); },
       "invalid type: string \"2\", expected i64 at line 1 column 28"},
      {[] { read_extracted_actions(R"([{"priority":2}])"); }, "missing field `title` at line 1 column 15"},
      {[] { read_extracted_actions(R"([{"title":"a","estimated_minutes":30.0}])"); },
       "invalid type: floating point `30.0`, expected i64 at line 1 column 38"},
      {[] { read_extracted_actions(R"([["a",1]])"); },
       "invalid length 2, expected struct ExtractedAction with 3 elements at line 1 column 8"},
      {[] { read_extracted_actions(R"([["a",1,2,3]])"); },
       "invalid length 4, expected fewer elements in array at line 1 column 12"},
      {[] { read_extracted_actions(R"({"title":"a"})"); }, "invalid type: map, expected a sequence at line 1 column 13"},
      {[] { read_embed_reply(R"({"embeddings":null})"); },
       "invalid type: null, expected a sequence at line 1 column 18"},
      {[] { read_embed_reply(R"({"embedding":[1,"2"]})"); }, "invalid type: string \"2\", expected f32 at line 1 column 19"},
      {[] { read_embed_reply("[[],null,1]"); }, "invalid length 3, expected fewer elements in array at line 1 column 11"},
      {[] { read_embed_reply("true"); }, "invalid type: boolean `true`, expected struct OllamaEmbedReply at line 1 column 4"},
      {[] { read_triage_suggestions(R"({"key":"k","actionable":true})"); },
       "invalid type: map, expected a sequence at line 1 column 29"},
      {[] { read_triage_suggestions(R"([{"key":"k","actionable":"yes"}])"); },
       "invalid type: string \"yes\", expected a boolean at line 1 column 30"},
      {[] { read_triage_suggestions(R"([{"key":"k","actionable":1}])"); },
       "invalid type: integer `1`, expected a boolean at line 1 column 26"},
      {[] { read_triage_suggestions(R"([{"key":"k","actionable":true,"confidence":"0.8"}])"); },
       "invalid type: string \"0.8\", expected f32 at line 1 column 48"},
      {[] { read_triage_suggestions(R"([{"key":"k","key":"j","actionable":true}])"); },
       "duplicate field `key` at line 1 column 21"},
      {[] { read_triage_suggestions(R"([{"key":"k"}])"); }, "missing field `actionable` at line 1 column 12"},
      {[] { read_prioritization_result("{}"); }, "missing field `items` at line 1 column 2"},
      {[] { read_prioritization_result(R"({"items":[{"task_id":"t","priority":2.0,"position":0}]})"); },
       "invalid type: floating point `2.0`, expected i64 at line 1 column 39"},
      {[] { read_prioritization_result("[[]]"); },
       "invalid length 1, expected struct PrioritizationResult with 2 elements at line 1 column 4"},
      {[] { read_connector_accounts(R"([{"id":"a","provider":"p","label":"l","created_at_ms":1e3}])"); },
       "invalid type: floating point `1000.0`, expected i64 at line 1 column 57"},
      {[] { read_connector_accounts("[{\"id\":\"a\xff\"}]"); }, "invalid unicode code point at line 1 column 10"},
      {[] { read_chat_image(Json::parse(R"({"mime_type":"image/png"})")); }, "missing field `data`"},
      {[] {
         read_triage_notification(Json::parse(
             R"({"key":"k","source_app_id":"a","source_app_name":"A","title":null,"delivered_at":"d"})"));
       },
       "invalid type: null, expected a string"},
      {[] { read_json<std::vector<ChatImage>>(Json::parse(R"([{"mime_type":"a","data":"b"},7])")); },
       "invalid type: integer `7`, expected struct ChatImage"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(c.run), c.want);
}

TEST(SideRecords, NestingLimit) {
  // An extra member's value is skipped whatever its depth; it must still be well-formed.
  const std::string deep = std::string(300, '[') + std::string(300, ']');
  auto items = read_extracted_actions(R"([{"title":"a","x":)" + deep + "}]");
  EXPECT_EQ(items.size(), 1u);
  // Dropping the first bracket leaves 299 opening and 300 closing ones, so the skipped value is no
  // longer balanced and must be refused.
  EXPECT_NE(error_of([&] { read_extracted_actions(R"([{"title":"a","x":)" + deep.substr(1) + "}]"); }), "<no error>");
  // Puts an object, a nested list and a unicode escape at the bottom of 200 arrays, so skipping
  // has to follow more than brackets.
  const std::string deep_obj = std::string(200, '[') + R"({"a":[1,{"b":"\u00e9"}]})" + std::string(200, ']');
  EXPECT_EQ(read_extracted_actions(R"([{"title":"a","x":)" + deep_obj + "}]").size(), 1u);
  EXPECT_EQ(error_of([] { read_extracted_actions(R"([{"title":"a","x":[[[1,]]]}])"); }),
            "trailing comma at line 1 column 24");
  // The brackets balance, 200 on each side, so the comma is the one error. The text before the
  // value takes 18 columns, the brackets end at 218, and the bracket after the comma stands at
  // 221.
  const std::string bad_deep = std::string(200, '[') + "1,]" + std::string(199, ']');
  EXPECT_EQ(error_of([&] { read_extracted_actions(R"([{"title":"a","x":)" + bad_deep + "}]"); }),
            "trailing comma at line 1 column 221");
  // The input ends inside the word true, 200 levels down. The message names the unfinished value,
  // not the open lists around it.
  EXPECT_EQ(error_of([&] { read_extracted_actions(R"([{"title":"a","x":)" + std::string(200, '[') + "tru"); }),
            "EOF while parsing a value at line 1 column 221");
}
