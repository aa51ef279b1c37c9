/*
 * Runs the saved view commands through the fixture's harness and compares three things: the reply,
 * the list read back afterwards and the recorded events. Creation must keep name and filter text
 * exactly as given and number the view from the last position, while refused calls must leave both
 * list and events untouched. Recorded events pile up until clear() is called, so a test clears
 * them before it counts what a later step sent.
 */
#include <gtest/gtest.h>

#include "commands/task_fixture.hpp"

namespace quillo::testing {
namespace {

using SavedViewCommands = TaskCommands;

TEST_F(SavedViewCommands, ViewsAreStoredVerbatimAndNumberedAfterTheLast) {
  EXPECT_EQ(h.ok("list_saved_views"), Json::array());
  // The leading, doubled and trailing spaces would vanish if the filter were parsed and written
  // out again, so equality below shows the text itself is stored.
  const std::string filter = " {\"status\":\"todo\",  \"projectFilter\":null} ";
  Json a = h.ok("create_saved_view", {{"name", " P1 "}, {"filterJson", filter}});
  // The keys are gathered in iteration order, so this pins the order of the fields in the reply as
  // well as their names.
  std::vector<std::string> keys;
  for (auto& [k, v] : a.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "filter_json", "position", "created_at"}));
  EXPECT_EQ(a["name"], " P1 ");
  EXPECT_EQ(a["filter_json"], filter);
  EXPECT_EQ(a["position"], 0);
  EXPECT_EQ(a["created_at"], "2025-01-02T03:04:05+00:00");
  auto events = h.events().events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name, "saved_view:created");
  EXPECT_EQ(events[0].json(), a);

  Json b = h.ok("create_saved_view", {{"name", "Same"}, {"filterJson", "{\"projectId\":\"x\"}"}});
  Json c = h.ok("create_saved_view", {{"name", "Same"}, {"filterJson", "{}"}});
  EXPECT_EQ(b["position"], 1);
  EXPECT_EQ(c["position"], 2);
  EXPECT_EQ(h.ok("list_saved_views"), Json::array({a, b, c}));

  h.events().clear();
  EXPECT_TRUE(h.ok("delete_saved_view", {{"id", c["id"]}}).is_null());
  EXPECT_EQ(h.ok("create_saved_view", {{"name", "d"}, {"filterJson", "{}"}})["position"], 2);
  // The next position is the highest one plus one, not the number of views. Deleting c frees 2,
  // which d takes; deleting b leaves positions 0 and 2, so e gets 3 although only two views
  // remain.
  EXPECT_TRUE(h.ok("delete_saved_view", {{"id", b["id"]}}).is_null());
  EXPECT_EQ(h.ok("create_saved_view", {{"name", "e"}, {"filterJson", "{}"}})["position"], 3);
  events = h.events().events();
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[0].name, "saved_view:deleted");
  // A deletion announces just the id as JSON text, whereas a creation sends the whole view.
  EXPECT_EQ(events[0].payload, dump_json(c["id"]));
}

TEST_F(SavedViewCommands, UnknownIdsAndBadArguments) {
  h.ok("create_saved_view", {{"name", "v"}, {"filterJson", "{}"}});
  Json before = h.ok("list_saved_views");
  h.events().clear();
  EXPECT_EQ(h.err("delete_saved_view", {{"id", "nope"}}), (Json{{"kind", "not_found"}, {"message", "not found"}}));
  EXPECT_TRUE(h.events().events().empty());
  // Arguments of the wrong type or missing are answered with a plain string, unlike the kind and
  // message object of a command that ran and failed.
  for (Json args : {Json{{"name", "v"}, {"filterJson", Json::object()}}, Json{{"name", "v"}},
                    Json{{"name", 1}, {"filterJson", "{}"}}}) {
    Json err = h.err("create_saved_view", args);
    EXPECT_TRUE(err.is_string() && err.get<std::string>().starts_with("invalid args `")) << err;
  }
  EXPECT_EQ(h.ok("list_saved_views"), before);
  EXPECT_TRUE(h.events().events().empty());
}

// The page reads a view's filter back as its filter object: a text that is no JSON object, or a
// view without a name, is refused and nothing is stored.
TEST_F(SavedViewCommands, ANameAndAFilterObjectAreNeeded) {
  const Json no_object = {{"kind", "bad_input"}, {"message", "bad input: filterJson must be the text of a JSON object"}};
  for (const char* filter : {"{not json", "not json {", "", " ", "[]", "null", "\"{}\"", "{} {}", "{\"a\":1,}", "1"})
    EXPECT_EQ(h.err("create_saved_view", {{"name", "v"}, {"filterJson", filter}}), no_object) << filter;
  const Json blank = {{"kind", "bad_input"}, {"message", "bad input: name must not be blank"}};
  // The last name is a single ideographic space in UTF-8, so blank covers more than ASCII spaces.
  for (const char* name : {"", "  ", "\xE3\x80\x80"})
    EXPECT_EQ(h.err("create_saved_view", {{"name", name}, {"filterJson", "{}"}}), blank) << name;
  // Nesting far past what a filter holds is still just text that parses.
  std::string deep = std::string(5000, '[') + std::string(5000, ']');
  // The brackets balance here but the outer brace is never closed, so the text is refused for its
  // syntax and not for its depth.
  EXPECT_EQ(h.err("create_saved_view", {{"name", "v"}, {"filterJson", "{\"a\":" + deep}}), no_object);
  EXPECT_TRUE(h.ok("create_saved_view", {{"name", "v"}, {"filterJson", "{\"a\":" + deep + "}"}}).is_object());
  EXPECT_EQ(h.ok("list_saved_views").size(), 1u);
  // The one event belongs to the deep filter stored above; none of the refused calls sent any.
  EXPECT_TRUE(h.events().events().size() == 1);
}

}  // namespace
}  // namespace quillo::testing
