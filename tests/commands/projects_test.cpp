/*
 * These tests create, list, update, duplicate and delete projects through the command harness, on
 * a database where the shared fixture has already made one project, "Work". Most checks compare
 * whole JSON answers, and SQL is used where rows have to be planted or counted without a command.
 * Arguments of the wrong type come back as plain strings, while refused values and unknown ids
 * come back as objects. Tests that depend on exact counts or positions delete the fixture's
 * project first.
 */
#include <gtest/gtest.h>

#include "commands/task_fixture.hpp"

namespace quillo::testing {
namespace {

class ProjectCommands : public TaskCommands {
protected:
  Json create(Json input) { return h.ok("create_project", {{"input", std::move(input)}}); }
  // The list's own order is kept, so comparing names also checks the sorting.
  static std::vector<std::string> names(const Json& list) {
    std::vector<std::string> out;
    for (const auto& p : list) out.push_back(p["name"].get<std::string>());
    return out;
  }
};

TEST_F(ProjectCommands, CreateTakesThePaletteByCountAndGoesLast) {
  // The fixture's project would otherwise count towards both the colour and the position of the
  // first one created.
  exec("DELETE FROM projects");
  Json first = create({{"name", "first"}});
  std::vector<std::string> keys;
  for (auto& [k, v] : first.items()) keys.push_back(k);
  // Keys are collected in the order they appear, so this fixes the order of the members as well as
  // their set.
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "color", "client_name", "archived", "position",
                                            "created_at", "description", "keywords"}));
  EXPECT_EQ(first["name"], "first");
  EXPECT_EQ(first["color"], "#7C5CFF");
  EXPECT_EQ(first["position"], 1);
  EXPECT_EQ(first["archived"], 0);
  EXPECT_EQ(first["created_at"], "2025-01-02T03:04:05+00:00");
  for (const char* none : {"client_name", "description", "keywords"}) EXPECT_TRUE(first[none].is_null()) << none;
  h.ok("update_project", {{"id", first["id"]}, {"patch", {{"archived", true}}}});
  // A null colour is treated like an absent one and takes the next palette entry, here the second.
  EXPECT_EQ(create({{"name", "b"}, {"color", nullptr}})["color"], "#22C55E");  // archived ones count
  // An empty colour is a choice of its own: it is stored as given and the palette is not used.
  EXPECT_EQ(create({{"name", "c"}, {"color", ""}})["color"], "");
  for (int i = 3; i < 12; ++i) create({{"name", "p" + std::to_string(i)}});
  // Three projects exist and the loop adds nine, so twelve are present when this one is made. The
  // palette is back at its first colour, and the position is 13.
  Json twelfth = create({{"name", "again"}});
  EXPECT_EQ(twelfth["color"], "#7C5CFF");
  EXPECT_EQ(twelfth["position"], 13);
  EXPECT_TRUE(h.events().events().empty());
}

TEST_F(ProjectCommands, ListingHidesArchivedUnlessAsked) {
  exec("DELETE FROM projects");
  EXPECT_EQ(h.ok("list_projects"), Json::array());
  create({{"name", "a"}});
  std::string b = create({{"name", "b"}})["id"];
  create({{"name", "c"}});
  h.ok("update_project", {{"id", b}, {"patch", {{"archived", true}}}});
  // Absent, null and false all mean that archived projects stay hidden.
  for (Json args : {Json::object(), Json{{"includeArchived", nullptr}}, Json{{"includeArchived", false}}})
    EXPECT_EQ(names(h.ok("list_projects", args)), (std::vector<std::string>{"a", "c"})) << args;
  EXPECT_EQ(names(h.ok("list_projects", {{"includeArchived", true}})), (std::vector<std::string>{"a", "b", "c"}));
  // The number 1 is not accepted for a boolean, although archived itself is returned as 0 or 1.
  EXPECT_TRUE(h.err("list_projects", {{"includeArchived", 1}}).is_string());
}

TEST_F(ProjectCommands, DuplicateMakesAnActiveCopyAtTheEnd) {
  Json source = create({{"name", "Site"}, {"color", "#123456"}, {"client_name", "ACME"}, {"keywords", "web"}});
  task("stays with the source");
  // The source is archived and moved to the front so that a copy which inherited either value
  // would fail the checks below.
  h.ok("update_project", {{"id", source["id"]}, {"patch", {{"archived", true}, {"position", -4}}}});
  create({{"name", "last"}});
  Json copy = h.ok("duplicate_project", {{"id", source["id"]}});
  EXPECT_NE(copy["id"], source["id"]);
  EXPECT_EQ(copy["name"], "Site (copy)");
  EXPECT_EQ(copy["color"], "#123456");
  EXPECT_EQ(copy["client_name"], "ACME");
  EXPECT_TRUE(copy["description"].is_null());
  EXPECT_EQ(copy["keywords"], "web");
  EXPECT_EQ(copy["archived"], 0);
  // The copy comes after "last", so it takes a new end position and not the source's -4.
  EXPECT_EQ(names(h.ok("list_projects")).back(), "Site (copy)");
  EXPECT_EQ(h.ok("list_tasks", {{"filter", {{"project_id", copy["id"]}}}}), Json::array());
  EXPECT_EQ(h.ok("list_tasks", {{"filter", {{"project_id", project}}}}).size(), 1u);
  // The suffix is added to whatever the name is, so copying a copy repeats it.
  EXPECT_EQ(h.ok("duplicate_project", {{"id", copy["id"]}})["name"], "Site (copy) (copy)");
  std::int64_t before = scalar("SELECT COUNT(*) FROM projects");
  EXPECT_EQ(h.err("duplicate_project", {{"id", "nope"}}), kNotFound);
  // A real id with its end cut off is not found either, so ids are matched whole and not by
  // prefix.
  EXPECT_EQ(h.err("duplicate_project", {{"id", std::string(source["id"]).substr(0, 35)}}), kNotFound);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM projects"), before);
}

TEST_F(ProjectCommands, PatchMembersKeepOrSet) {
  // This project has the same values as those patched below but is never patched itself. It serves
  // to detect an update that reaches other rows.
  Json source = create({{"name", "n"}, {"color", "#111111"}, {"client_name", "c"}, {"description", "d"},
                        {"keywords", "k"}});
  // The changes list what should differ after the patch, and everything else must stay equal. A
  // null member keeps the old value. An empty string clears description and keywords to null, but
  // is stored as it is in client_name and color. The id and created_at members are ignored.
  struct Case {
    Json patch;
    Json changes;
  } cases[] = {
      {Json::object(), Json::object()},
      {{{"description", ""}, {"keywords", ""}}, {{"description", nullptr}, {"keywords", nullptr}}},
      {{{"client_name", ""}}, {{"client_name", ""}}},
      {{{"name", nullptr}, {"color", nullptr}, {"client_name", nullptr}, {"archived", nullptr}, {"position", nullptr},
        {"description", nullptr}, {"keywords", nullptr}},
       Json::object()},
      {{{"name", " n2 "}, {"color", ""}}, {{"name", " n2 "}, {"color", ""}}},
      {{{"archived", true}}, {{"archived", 1}}},
      {{{"archived", false}}, Json::object()},
      {{{"position", -7}}, {{"position", -7}}},
      {{{"description", "new"}}, {{"description", "new"}}},
      {{{"id", "x"}, {"created_at", "x"}}, Json::object()},
  };
  // Every case gets a new project, so the effect of one patch cannot carry over to the next.
  for (const auto& c : cases) {
    Json p = create({{"name", "n"}, {"color", "#111111"}, {"client_name", "c"}, {"description", "d"},
                     {"keywords", "k"}});
    Json expected = p;
    for (auto& [k, v] : c.changes.items()) expected[k] = v;
    EXPECT_EQ(h.ok("update_project", {{"id", p["id"]}, {"patch", c.patch}}), expected) << c.patch;
  }
  // Another project's position is never touched.
  bool seen = false;
  // The flag starts false, so a source that is missing from the list fails the test just as a
  // changed one does.
  for (const auto& p : h.ok("list_projects", {{"includeArchived", true}}))
    if (p["id"] == source["id"]) seen = (p == source);
  EXPECT_TRUE(seen);
  EXPECT_TRUE(h.events().events().empty());
}

// A project needs a name to be told apart in every list; the patch that would blank it changes nothing.
TEST_F(ProjectCommands, ABlankNameIsRefused) {
  Json p = create({{"name", "kept"}});
  const Json blank = {{"kind", "bad_input"}, {"message", "bad input: name must not be blank"}};
  // The last name is made of non-ASCII bytes, so a blank test that knew only ASCII spaces would
  // let it through.
  for (const char* name : {"", " ", "\t\n", "\xC2\xA0\xE3\x80\x80"}) {
    EXPECT_EQ(h.err("create_project", {{"input", {{"name", name}}}}), blank) << name;
    EXPECT_EQ(h.err("update_project", {{"id", p["id"]}, {"patch", {{"name", name}, {"client_name", "x"}}}}), blank) << name;
  }
  EXPECT_EQ(names(h.ok("list_projects")), (std::vector<std::string>{"Work", "kept"}));
  // Equality with the first answer shows that the client_name sent along with the blank name was
  // not stored either.
  EXPECT_EQ(h.ok("list_projects")[1], p);
  // Text around a name is the name's own.
  EXPECT_EQ(create({{"name", " x "}})["name"], " x ");
}

// A colour is drawn as the project's dot and bars: #RRGGBB, or none of its own.
TEST_F(ProjectCommands, AColourIsSixHexDigitsOrNone) {
  Json p = create({{"name", "kept"}, {"color", "#22C55E"}});
  const Json bad = {{"kind", "bad_input"}, {"message", "bad input: color must be empty or a colour written #RRGGBB"}};
  // These are a word, one digit too few, one too many, no hash, a letter outside A to F, a
  // trailing space, and a non-ASCII sign in place of the hash. The last literal is split because a
  // hex escape takes in all the hex digits after it, and 22C55E would be read as part of it.
  for (const char* color : {"blue", "#22C55", "#22C55E0", "22C55E", "#22C55G", "#22C55E ", "\xEF\xBC\x83" "22C55E"}) {
    EXPECT_EQ(h.err("create_project", {{"input", {{"name", "n"}, {"color", color}}}}), bad) << color;
    EXPECT_EQ(h.err("update_project", {{"id", p["id"]}, {"patch", {{"name", "renamed"}, {"color", color}}}}), bad) << color;
  }
  // The name "renamed" was valid in every refused patch, yet the project is unchanged: a patch is
  // taken whole or not at all.
  EXPECT_EQ(h.ok("list_projects")[1], p);
  for (const char* color : {"#abcdef", "#ABCDEF", "#000000", ""}) {
    // The case of the letters is kept as written, with no conversion to upper or lower.
    EXPECT_EQ(create({{"name", "n"}, {"color", color}})["color"], color);
    EXPECT_EQ(h.ok("update_project", {{"id", p["id"]}, {"patch", {{"color", color}}}})["color"], color);
  }
}

TEST_F(ProjectCommands, UpdateAndDeleteOfUnknownIds) {
  EXPECT_EQ(h.err("update_project", {{"id", "nope"}, {"patch", {{"name", "x"}}}}), kNotFound);
  EXPECT_EQ(h.err("delete_project", {{"id", "nope"}}), kNotFound);
  EXPECT_TRUE(h.ok("delete_project", {{"id", project}}).is_null());
  // Deleting a project a second time is an error.
  EXPECT_EQ(h.err("delete_project", {{"id", project}}), kNotFound);
  // The id is unknown as well, but the answer is a string and not kNotFound, so the patch is
  // decoded before the project is looked up.
  for (Json patch : {Json{{"archived", 1}}, Json{{"position", 1.5}}, Json("x")})
    EXPECT_TRUE(h.err("update_project", {{"id", "nope"}, {"patch", patch}}).is_string()) << patch;
  EXPECT_EQ(h.ok("list_projects", {{"includeArchived", true}}), Json::array());
}

TEST_F(ProjectCommands, DeletionTakesWhatHangsOnTheProject) {
  std::string other = create({{"name", "other"}})["id"];
  std::string parent = task_id("parent");
  // This subtask belongs to the other project, but its parent is in the one being deleted, and it
  // must go with the parent.
  h.ok("create_task", {{"input", {{"project_id", other}, {"title", "sub filed elsewhere"}, {"parent_task_id", parent}}}});
  exec("INSERT INTO sessions (id, task_id, type, started_at) VALUES ('s', '" + parent + "', 'focus', 'x')");
  exec("INSERT INTO recurring_rules (id, project_id, title_template, freq, next_spawn_date, created_at) VALUES "
       "('rule', '" + project + "', 't', 'daily', '2026-01-01', 'x')");
  // This task is tied to the deleted project only through its rule. It must survive, with the link
  // cleared.
  h.ok("create_task", {{"input", {{"project_id", other}, {"title", "made by the rule"}, {"recurring_rule_id", "rule"}}}});
  exec("INSERT INTO notes (id, project_id, title, content, created_at, updated_at) VALUES "
       "('n', '" + project + "', 't', '#x', 'x', 'x')");
  exec("INSERT INTO note_versions (id, note_id, content, created_at) VALUES ('v', 'n', 'c', 'x')");
  exec("INSERT INTO note_tags (note_id, tag) VALUES ('n', 'x')");
  EXPECT_TRUE(h.ok("delete_project", {{"id", project}}).is_null());
  EXPECT_EQ(titles(h.ok("list_tasks", {{"filter", Json::object()}})), std::vector<std::string>{"made by the rule"});
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM tasks WHERE recurring_rule_id IS NULL"), 1);
  // None of these tables may keep a row. The session hangs on a deleted task, and the version and
  // the tag on a deleted note, so the deletion has to reach two levels down.
  for (const char* table : {"sessions", "recurring_rules", "notes", "note_versions", "note_tags"})
    EXPECT_EQ(scalar(std::string("SELECT COUNT(*) FROM ") + table), 0) << table;
  // The search index must shrink along with the tasks, leaving one row for the one that survives.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM tasks_fts"), 1);
}

}  // namespace
}  // namespace quillo::testing
