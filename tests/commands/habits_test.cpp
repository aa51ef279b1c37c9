// The habit commands, check-ins and the grid through the dispatcher.
#include <gtest/gtest.h>

#include "command_harness.hpp"

namespace quillo::testing {
namespace {

// Calls go through the harness's dispatcher, while scalar and exec run SQL on the app's database
// directly, so a test can check stored rows without relying on the command under test.
class HabitCommands : public ::testing::Test {
protected:
  Json create(Json input) { return h.ok("create_habit", {{"input", std::move(input)}}); }
  std::string habit(const std::string& name) { return create({{"name", name}})["id"]; }
  void checkin(const std::string& id, const std::string& day) {
    EXPECT_TRUE(h.ok("checkin_habit", {{"habitId", id}, {"date", day}}).is_null());
  }
  // A failed query yields -1 as well as a recorded failure, so a comparison with an expected row
  // count cannot pass by accident.
  std::int64_t scalar(const std::string& sql) {
    auto r = db_fetch_scalar(h.app().db, Stmt(sql));
    EXPECT_TRUE(r.ok()) << sql;
    return r.ok() ? r.value() : -1;
  }
  // ASSERT_TRUE returns from this helper alone; the calling test carries on after a failed
  // statement.
  void exec(const std::string& sql) { ASSERT_TRUE(db_execute(h.app().db, Stmt(sql)).ok()) << sql; }
  Json grid(const std::string& start, const std::string& end) {
    return h.ok("habit_grid", {{"start", start}, {"end", end}});
  }
  // GoogleTest builds a new fixture object for each test, so row counts, positions and recorded
  // events do not carry over from one test to the next.
  CommandHarness h;
};

TEST_F(HabitCommands, CreateWithANameOnly) {
  EXPECT_EQ(h.ok("list_habits"), Json::array());
  Json made = create({{"name", "Read"}});
  EXPECT_EQ(made["color"], "#7C5CFF");
  EXPECT_EQ(made["position"], 0);
  EXPECT_EQ(made["frequency"], "daily");
  EXPECT_TRUE(made["weekdays"].is_null());
  // A row carries active as the integer 1, while a patch takes a boolean; UpdateMergesThePatch
  // shows that 1 is refused there.
  EXPECT_EQ(made["active"], 1);
  std::vector<std::string> keys;
  for (auto& [k, v] : made.items()) keys.push_back(k);
  // The vector comparison is order-sensitive, so this fixes the order of the members in the reply
  // as well as their names.
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "color", "frequency", "weekdays", "active", "position", "created_at"}));
  auto events = h.events().events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name, "habit:created");
  // The event carries the whole row, equal to the reply, and the list returns that same row again.
  EXPECT_EQ(events[0].json(), made);
  EXPECT_EQ(h.ok("list_habits"), Json::array({made}));
}

// An array of weekdays is stored as its numbers joined by commas. An empty array becomes the empty
// text and null stays null, so the two remain distinguishable.
TEST_F(HabitCommands, CreateStoresValuesAsReceived) {
  struct Case {
    Json weekdays;
    Json stored;
  };
  // Weekdays out of 1..7 are refused (see input_limits_test.cpp); order and repeats are kept.
  for (const auto& c : std::vector<Case>{{{1, 3, 5}, "1,3,5"}, {{5, 1, 5}, "5,1,5"}, {{7}, "7"},
                                         {Json::array(), ""}, {nullptr, nullptr}}) {
    EXPECT_EQ(create({{"name", "x"}, {"weekdays", c.weekdays}})["weekdays"], c.stored) << dump_json(c.weekdays);
  }
  // An empty colour is a value of its own: it is stored as it is and does not fall back to the
  // palette. The spaces around the name stay too.
  Json odd = create({{"name", " x "}, {"color", ""}, {"frequency", "custom"}});
  EXPECT_EQ(odd["name"], " x ");
  EXPECT_EQ(odd["color"], "");
  EXPECT_EQ(odd["frequency"], "custom");
  EXPECT_EQ(create({{"name", "x"}, {"frequency", "weekdays"}})["frequency"], "weekdays");
  // A fraction, a text in place of a number and a missing name fail while the arguments are being
  // read. That answer is a plain string, unlike the kind and message record that a value of the
  // right type but wrong content gets.
  const Json bad[] = {{{"name", "x"}, {"weekdays", {1.5}}}, {{"name", "x"}, {"weekdays", {"1"}}}, Json::object()};
  for (const auto& input : bad) {
    Json e = h.err("create_habit", {{"input", input}});
    EXPECT_TRUE(e.is_string() && e.get<std::string>().starts_with("invalid args `input` for command `create_habit`: "))
        << e;
  }
  // Five rows come from the table, one from odd and one from the weekdays frequency; the three
  // refused inputs add none.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM habits"), 7);
}

// The frequencies the Habits screen offers, a colour it can draw and a name to show; anything
// else changes nothing.
TEST_F(HabitCommands, FrequencyNamesColoursAndANameAreChecked) {
  std::string id = habit("kept");
  const Json frequency = {{"kind", "bad_input"}, {"message", "bad input: frequency must be one of daily, weekdays, custom"}};
  const Json blank = {{"kind", "bad_input"}, {"message", "bad input: name must not be blank"}};
  const Json color = {{"kind", "bad_input"}, {"message", "bad input: color must be empty or a colour written #RRGGBB"}};
  // The same members serve twice, as part of a create input and as a patch, so both commands must
  // give the same error.
  struct Case {
    Json members;
    Json error;
  };
  const Case cases[] = {
      {{{"frequency", "x"}}, frequency},       {{{"frequency", "weekly"}}, frequency},
      {{{"frequency", "Daily"}}, frequency},   {{{"frequency", ""}}, frequency},
      {{{"name", ""}}, blank},                 {{{"name", " \t"}}, blank},
      {{{"color", "blue"}}, color},            {{{"color", "#7C5CF"}}, color},
      {{{"color", "#7C5CFF0"}}, color},        {{{"color", "7C5CFF"}}, color},
      {{{"color", "#GGGGGG"}}, color},         {{{"color", " #7C5CFF"}}, color},
  };
  for (const auto& c : cases) {
    // The valid name n keeps the member under test the sole reason for refusal; a case that brings
    // its own name overwrites it.
    Json input = {{"name", "n"}};
    for (auto& [k, v] : c.members.items()) input[k] = v;
    EXPECT_EQ(h.err("create_habit", {{"input", input}}), c.error) << c.members;
    EXPECT_EQ(h.err("update_habit", {{"id", id}, {"patch", c.members}}), c.error) << c.members;
  }
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM habits"), 1);
  // The refused patches all went to this row, so its starting name, frequency and colour must
  // still be there.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM habits WHERE name = 'kept' AND frequency = 'daily' AND color = '#7C5CFF'"), 1);
  for (const char* f : {"daily", "weekdays", "custom"})
    EXPECT_EQ(h.ok("update_habit", {{"id", id}, {"patch", {{"frequency", f}}}})["frequency"], f);
  // Hex digits are taken in either case and returned as written, and the empty colour is allowed.
  for (const char* c : {"#a0B9fF", "#000000", ""})
    EXPECT_EQ(h.ok("update_habit", {{"id", id}, {"patch", {{"color", c}}}})["color"], c);
}

// The colour depends on how many habits are stored at the time of creation. With 12 stored the
// palette is back at the colour an empty table gives, and with 13 it moves on to the next.
TEST_F(HabitCommands, PaletteFollowsTheNumberOfStoredHabits) {
  std::vector<std::string> ids;
  for (int i = 0; i < 12; ++i) ids.push_back(habit("h" + std::to_string(i)));
  // Were hidden habits left out, the next create would count 11 instead of 12 and get a different
  // colour.
  h.ok("update_habit", {{"id", ids[3]}, {"patch", {{"active", false}}}});  // hidden ones count
  EXPECT_EQ(create({{"name", "13th"}})["color"], "#7C5CFF");
  EXPECT_EQ(create({{"name", "14th"}})["color"], "#22C55E");
  h.ok("delete_habit", {{"id", ids[0]}});
  h.ok("delete_habit", {{"id", ids[1]}});
  // Fourteen rows less two deleted leaves 12, so this habit gets the same colour as the 13th did.
  EXPECT_EQ(create({{"name", "again"}})["color"], "#7C5CFF");
}

// A new habit goes one past the highest position still stored. After c (2) is deleted, d gets 2
// again; after a (0) is deleted, b and d hold 1 and 2, so e gets 3. Using the row count would give
// 2 and collide with d.
TEST_F(HabitCommands, PositionsAreNeverRenumbered) {
  std::string a = habit("a"), b = habit("b"), c = habit("c");
  h.ok("delete_habit", {{"id", c}});
  EXPECT_EQ(create({{"name", "d"}})["position"], 2);
  h.ok("delete_habit", {{"id", a}});
  EXPECT_EQ(create({{"name", "e"}})["position"], 3);
  Json list = h.ok("list_habits");
  std::vector<std::string> names;
  for (auto& x : list) names.push_back(x["name"]);
  EXPECT_EQ(names, (std::vector<std::string>{"b", "d", "e"}));
}

TEST_F(HabitCommands, UpdateMergesThePatch) {
  Json made = create({{"name", "Run"}, {"weekdays", {1, 2}}});
  std::string id = made["id"];
  h.events().clear();
  // An empty patch changes nothing, yet it still succeeds and sends an update event.
  EXPECT_EQ(h.ok("update_habit", {{"id", id}, {"patch", Json::object()}}), made);
  ASSERT_EQ(h.events().names(), std::vector<std::string>{"habit:updated"});

  // A null name means no change, and the absent weekdays keep their stored 1,2.
  Json u = h.ok("update_habit", {{"id", id}, {"patch", {{"name", nullptr}, {"color", "#000000"}}}});
  EXPECT_EQ(u["name"], "Run");
  EXPECT_EQ(u["color"], "#000000");
  EXPECT_EQ(u["weekdays"], "1,2");
  EXPECT_EQ(h.ok("update_habit", {{"id", id}, {"patch", {{"weekdays", Json::array()}}}})["weekdays"], "");
  // Weekdays differ from name here: null clears them, and leaving the member out is what keeps
  // them.
  EXPECT_TRUE(h.ok("update_habit", {{"id", id}, {"patch", {{"weekdays", nullptr}}}})["weekdays"].is_null());

  std::string other = habit("Walk");
  h.ok("update_habit", {{"id", id}, {"patch", {{"active", false}}}});
  EXPECT_EQ(h.ok("list_habits").size(), 1u);
  Json back = h.ok("update_habit", {{"id", id}, {"patch", {{"active", true}}}});
  // Hiding a habit does not give up its position, so on return it stands at 0, ahead of Walk.
  EXPECT_EQ(back["position"], 0);
  EXPECT_EQ(h.ok("list_habits")[0]["id"], id);
  EXPECT_EQ(h.ok("list_habits")[1]["id"], other);

  h.events().clear();
  Json nf = h.err("update_habit", {{"id", "nope"}, {"patch", {{"name", "x"}}}});
  EXPECT_EQ(nf["kind"], "not_found");
  EXPECT_EQ(nf["message"], "not found");
  // The number 1 is not accepted for the boolean, and the error is the plain string of an argument
  // that could not be read.
  Json e = h.err("update_habit", {{"id", id}, {"patch", {{"active", 1}}}});
  EXPECT_TRUE(e.is_string()) << e;
  EXPECT_TRUE(h.events().events().empty());
}

TEST_F(HabitCommands, DeleteTakesTheCheckinsAlong) {
  std::string id = habit("Stretch");
  checkin(id, "2025-01-01");
  checkin(id, "2025-01-02");
  h.events().clear();
  EXPECT_TRUE(h.ok("delete_habit", {{"id", id}}).is_null());
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM habit_checkins"), 0);
  // Deleting an unknown id succeeds and sends its event just as a real delete does, which makes
  // repeated deletes harmless to the caller.
  EXPECT_TRUE(h.ok("delete_habit", {{"id", "never-was"}}).is_null());
  auto events = h.events().events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].name, "habit:deleted");
  EXPECT_EQ(events[0].json(), id);
  EXPECT_EQ(events[1].json(), "never-was");
}

TEST_F(HabitCommands, CheckinsKeepOnePerDay) {
  std::string id = habit("Meditate");
  h.events().clear();
  checkin(id, "2025-01-05");
  // The second check-in of the day succeeds and sends its event, but adds no row.
  checkin(id, "2025-01-05");
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM habit_checkins"), 1);
  EXPECT_TRUE(h.ok("uncheckin_habit", {{"habitId", id}, {"date", "2025-01-06"}}).is_null());
  auto events = h.events().events();
  // Two check-ins and one uncheckin make three events, even though the repeat and the removal of
  // an unchecked day changed no rows.
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].name, "habit:checkin");
  EXPECT_EQ(events[0].json(), id);
  EXPECT_EQ(events[2].name, "habit:uncheckin");

  h.events().clear();
  // A habit that is not there is not found, as any row the page names.
  EXPECT_EQ(h.err("checkin_habit", {{"habitId", "ghost"}, {"date", "2025-01-05"}}),
            (Json{{"kind", "not_found"}, {"message", "not found"}}));
  EXPECT_TRUE(h.events().events().empty());
  EXPECT_EQ(h.err("checkin_habit", {{"habitId", id}}),
            "invalid args `date` for command `checkin_habit`: command checkin_habit missing required key date");
}

TEST_F(HabitCommands, GridShowsActiveHabitsWithTheirDaysInRange) {
  EXPECT_EQ(grid("2025-01-01", "2025-01-31"), Json::array());
  std::string a = habit("a"), b = habit("b"), hidden = habit("hidden");
  // The days go in unsorted, with one just past each end of January, to test both the ordering and
  // the range.
  for (const char* d : {"2025-01-10", "2025-01-01", "2025-01-31", "2025-02-01", "2024-12-31"}) checkin(a, d);
  checkin(hidden, "2025-01-05");
  h.ok("update_habit", {{"id", hidden}, {"patch", {{"active", false}}}});
  checkin(hidden, "2025-01-06");  // an inactive habit still takes check-ins

  Json g = grid("2025-01-01", "2025-01-31");
  ASSERT_EQ(g.size(), 2u);
  std::vector<std::string> keys;
  for (auto& [k, v] : g[0].items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"habit", "checkin_dates"}));
  EXPECT_EQ(g[0]["habit"]["id"], a);
  // Both ends of the range are included and the days come back in ascending order.
  EXPECT_EQ(g[0]["checkin_dates"], Json({"2025-01-01", "2025-01-10", "2025-01-31"}));
  EXPECT_EQ(g[1]["habit"]["id"], b);
  // A habit without check-ins keeps its row, with an empty array in place of null.
  EXPECT_EQ(g[1]["checkin_dates"], Json::array());

  EXPECT_EQ(grid("2025-01-10", "2025-01-10")[0]["checkin_dates"], Json({"2025-01-10"}));
  // A range whose start lies after its end matches no day and is not an error.
  EXPECT_EQ(grid("2025-01-31", "2025-01-01")[0]["checkin_dates"], Json::array());

  h.ok("update_habit", {{"id", hidden}, {"patch", {{"active", true}}}});
  g = grid("2025-01-01", "2025-01-31");
  ASSERT_EQ(g.size(), 3u);
  // The check-in of the 6th, made while the habit was hidden, appears once it is active again.
  EXPECT_EQ(g[2]["checkin_dates"], Json({"2025-01-05", "2025-01-06"}));
}

TEST_F(HabitCommands, GridComparesDaysAsText) {
  std::string id = habit("a");
  // A day written otherwise, as an older build stored it: check-ins take calendar days only now.
  exec("INSERT INTO habit_checkins (id, habit_id, date, created_at) VALUES ('c1', '" + id +
       "', '2025-1-5', '2025-01-05T00:00:00+00:00')");
  // Text comparison stops at the sixth character: the 1 of 2025-1-5 sorts after the 0 of
  // 2025-01-31, so the day falls past the end. Bounds written in the same unpadded way do find it.
  EXPECT_EQ(grid("2025-01-01", "2025-01-31")[0]["checkin_dates"], Json::array());
  EXPECT_EQ(grid("2025-1-1", "2025-1-9")[0]["checkin_dates"], Json({"2025-1-5"}));
}

}  // namespace
}  // namespace quillo::testing
