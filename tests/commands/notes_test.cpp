/*
 * Runs the note commands through the harness, from storing and versioning to tags, search, the
 * link graph, journals and edit history. Changing a note files the text it replaces as a version,
 * renews what is derived from the content and sends an event; the tests check the reply, the
 * tables and the events together. The harness clock stands still until a test advances it, so
 * tests that depend on recency move it between notes. The edit-history tests depend on the local
 * time zone and are run through a child process.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <thread>

#include "commands/task_fixture.hpp"
#include "timer/zone_child.hpp"

namespace quillo::testing {
namespace {

// Compared whole, so the kind and the message are both fixed for the commands that look up a note.
const Json kNoteNotFound = {{"kind", "not_found"}, {"message", "not found"}};

class NoteCommands : public TaskCommands {
protected:
  Json note(Json input) { return h.ok("create_note", {{"input", std::move(input)}}); }
  // Keys in `extra` are set last and so override the title or content given before them.
  std::string note_id(const std::string& title, const std::string& content = "", Json extra = Json::object()) {
    Json input = {{"title", title}, {"content", content}};
    for (auto& [k, v] : extra.items()) input[k] = v;
    return note(input)["id"].get<std::string>();
  }
  Json update(const std::string& id, Json patch) { return h.ok("update_note", {{"id", id}, {"patch", std::move(patch)}}); }
  // Reads the table directly, in the order the rows were stored. A failed query gives a list that
  // no test expects, so it cannot pass for a note without tags.
  std::vector<std::string> tags_of(const std::string& id) {
    auto r = db_fetch_text_column(h.app().db, Stmt("SELECT tag FROM note_tags WHERE note_id = ?1 ORDER BY rowid").text(id));
    return r.ok() ? r.value() : std::vector<std::string>{"<error>"};
  }
  // A null limit leaves the command's own default in force.
  std::vector<std::string> search(const std::string& query, Json limit = nullptr) {
    return titles(h.ok("search_notes", {{"query", query}, {"limit", limit}}));
  }
  // Static, so that lambdas without a capture can call it too.
  static std::vector<std::string> member(const Json& list, const char* name) {
    std::vector<std::string> out;
    for (const auto& x : list) out.push_back(x[name].get<std::string>());
    return out;
  }
};

// ---------------------------------------------------------------- store, versions, events

TEST_F(NoteCommands, CreateStoresAGlobalOrProjectNoteAndAnnouncesIt) {
  // An empty input is enough: title and content default to empty text, and `pinned` is the number
  // 0, not false.
  Json blank = note(Json::object());
  std::vector<std::string> keys;
  for (auto& [k, v] : blank.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "project_id", "title", "content", "created_at", "updated_at", "pinned"}));
  EXPECT_TRUE(blank["project_id"].is_null());
  EXPECT_EQ(blank["title"], "");
  EXPECT_EQ(blank["content"], "");
  EXPECT_EQ(blank["pinned"], 0);
  EXPECT_EQ(blank["created_at"], "2025-01-02T03:04:05+00:00");
  EXPECT_EQ(blank["updated_at"], blank["created_at"]);
  ASSERT_EQ(h.events().names(), std::vector<std::string>{"note:created"});
  // The event carries the same note as the reply, so a listener need not read it again.
  EXPECT_EQ(h.events().events()[0].json(), blank);

  EXPECT_EQ(note({{"project_id", project}, {"title", "t"}})["project_id"], project);
  EXPECT_TRUE(note({{"project_id", nullptr}})["project_id"].is_null());
  h.events().clear();
  std::int64_t before = scalar("SELECT COUNT(*) FROM notes");
  // An unknown project is refused before anything is stored or announced; the row count and the
  // empty event list check both.
  EXPECT_EQ(h.err("create_note", {{"input", {{"project_id", "no-such-project"}}}}),
            (Json{{"kind", "not_found"}, {"message", "not found"}}));
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM notes"), before);
  EXPECT_TRUE(h.events().events().empty());
  EXPECT_TRUE(h.err("create_note", Json::object()).is_string());
  EXPECT_TRUE(h.err("create_note", {{"input", {{"title", 5}}}}).is_string());
}

// What is filed is the text being replaced, not the new one. The updates to "b" and "c" file "a"
// and "b", and the empty patch files "c", so the newest version can equal the current text. The
// list runs newest first: c, b, a.
TEST_F(NoteCommands, EveryUpdateFilesThePreviousTextAsAVersion) {
  std::string id = note_id("T", "a");
  h.clock().advance(std::chrono::seconds(1));
  Json changed = update(id, {{"content", "b"}});
  EXPECT_EQ(changed["content"], "b");
  EXPECT_EQ(changed["title"], "T");
  h.clock().advance(std::chrono::seconds(1));
  update(id, {{"content", "c"}, {"title", nullptr}});
  h.clock().advance(std::chrono::seconds(1));
  // A patch that changes nothing still counts as an update: updated_at moves to 03:04:08, three
  // seconds after the note was made.
  Json empty_patch = update(id, Json::object());
  EXPECT_EQ(empty_patch["content"], "c");
  EXPECT_EQ(empty_patch["updated_at"], "2025-01-02T03:04:08+00:00");

  Json versions = h.ok("list_note_versions", {{"noteId", id}});
  EXPECT_EQ(member(versions, "content"), (std::vector<std::string>{"c", "b", "a"}));
  // A version is stamped with the time it was replaced, not the time its text was written.
  EXPECT_EQ(versions[0]["created_at"], empty_patch["updated_at"]);
  std::vector<std::string> keys;
  for (auto& [k, v] : versions[0].items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "note_id", "content", "title", "created_at"}));
  // An empty title is a real value and is stored as such.
  EXPECT_EQ(update(id, {{"title", ""}})["title"], "");
  EXPECT_EQ(h.ok("list_note_versions", {{"noteId", id}}).size(), 4u);
}

TEST_F(NoteCommands, UpdateEventsCarryTheStoredNote) {
  std::string id = note_id("T", "a");
  h.events().clear();
  Json changed = update(id, {{"content", "b"}});
  ASSERT_EQ(h.events().names(), std::vector<std::string>{"note:updated"});
  EXPECT_EQ(h.events().events()[0].json(), changed);
}

TEST_F(NoteCommands, PinKeepsTextAndStillFilesAVersion) {
  std::string id = note_id("T", "x");
  std::string other = note_id("Other", "y");
  h.clock().advance(std::chrono::seconds(5));
  h.events().clear();
  // The second round changes nothing, yet it too sends an event and files a version, which is why
  // two are counted below.
  for (int i = 0; i < 2; ++i) {
    Json pinned = h.ok("pin_note", {{"id", id}, {"pinned", true}});
    EXPECT_EQ(pinned["pinned"], 1);
    EXPECT_EQ(pinned["content"], "x");
  }
  EXPECT_EQ(h.events().names(), (std::vector<std::string>{"note:updated", "note:updated"}));
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM note_versions WHERE note_id = '" + id + "' AND content = 'x'"), 2);
  EXPECT_EQ(titles(h.ok("list_notes")), (std::vector<std::string>{"T", "Other"}));
  EXPECT_EQ(update(id, {{"content", "z"}})["pinned"], 1);  // absent keeps
  EXPECT_EQ(update(id, {{"pinned", false}})["pinned"], 0);
  h.events().clear();
  EXPECT_EQ(h.err("pin_note", {{"id", "nope"}, {"pinned", true}}), kNoteNotFound);
  EXPECT_EQ(h.err("update_note", {{"id", "nope"}, {"patch", Json::object()}}), kNoteNotFound);
  // Although `pinned` is stored and returned as 0 or 1, both commands accept a boolean alone; the
  // number fails as an argument.
  EXPECT_TRUE(h.err("pin_note", {{"id", other}, {"pinned", 1}}).is_string());
  EXPECT_TRUE(h.err("update_note", {{"id", other}, {"patch", {{"pinned", 1}}}}).is_string());
  EXPECT_TRUE(h.events().events().empty());
  // The refused commands filed no version for the note they named.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM note_versions WHERE note_id = '" + other + "'"), 0);
}

// Restoring is itself an update. Before it there are two versions: the first text, filed by the
// update, and the second, filed by the pin. The restore files the second text once more, which
// makes three and lets the user go back again.
TEST_F(NoteCommands, RestoreBringsBackAVersionAndCanItselfBeUndone) {
  std::string id = note_id("first", "one #alpha");
  h.clock().advance(std::chrono::seconds(1));
  update(id, {{"title", "second"}, {"content", "two #beta"}});
  h.clock().advance(std::chrono::seconds(1));
  h.ok("pin_note", {{"id", id}, {"pinned", true}});
  Json versions = h.ok("list_note_versions", {{"noteId", id}});
  // The list is newest first, so the last entry is the oldest version.
  std::string oldest = versions.back()["id"];
  h.clock().advance(std::chrono::seconds(1));
  h.events().clear();
  Json restored = h.ok("restore_note_version", {{"noteId", id}, {"versionId", oldest}});
  EXPECT_EQ(restored["title"], "first");
  EXPECT_EQ(restored["content"], "one #alpha");
  // The pin is not part of a version, so it stays as it was before the restore.
  EXPECT_EQ(restored["pinned"], 1);
  // The tags are worked out again from the restored content: alpha is back and beta is gone.
  EXPECT_EQ(tags_of(id), std::vector<std::string>{"alpha"});
  ASSERT_EQ(h.events().names(), std::vector<std::string>{"note:updated"});
  Json after = h.ok("list_note_versions", {{"noteId", id}});
  ASSERT_EQ(after.size(), 3u);
  EXPECT_EQ(after[0]["content"], "two #beta");  // the replaced text, newest
  EXPECT_EQ(after.back()["id"], oldest);        // the restored one stays

  std::string other = note_id("other");
  h.events().clear();
  // The version exists but belongs to another note. Both ids have to match, otherwise one note's
  // text could be written into another.
  EXPECT_EQ(h.err("restore_note_version", {{"noteId", other}, {"versionId", oldest}}), kNoteNotFound);
  EXPECT_EQ(h.err("restore_note_version", {{"noteId", id}, {"versionId", "nope"}}), kNoteNotFound);
  EXPECT_TRUE(h.events().events().empty());
  EXPECT_EQ(h.ok("list_note_versions", {{"noteId", other}}), Json::array());
}

TEST_F(NoteCommands, ListsFollowScopeAndPinsThenRecency) {
  std::string a = note_id("a", "", {{"project_id", project}});
  h.clock().advance(std::chrono::seconds(1));
  note_id("g1");
  h.clock().advance(std::chrono::seconds(1));
  std::string b = note_id("b", "", {{"project_id", project}});
  h.clock().advance(std::chrono::seconds(1));
  h.ok("pin_note", {{"id", a}, {"pinned", true}});
  // The pinned note comes first and the rest follow by updated_at, newest first.
  EXPECT_EQ(titles(h.ok("list_notes")), (std::vector<std::string>{"a", "b", "g1"}));
  EXPECT_EQ(titles(h.ok("list_notes", {{"projectId", project}})), (std::vector<std::string>{"a", "b"}));
  // The global scope wins over the project named beside it and lists notes that have no project.
  EXPECT_EQ(titles(h.ok("list_notes", {{"projectId", project}, {"scope", "global"}})), std::vector<std::string>{"g1"});
  // The scope is matched by exact case; an unknown one such as "Global" is ignored and the full
  // list comes back.
  EXPECT_EQ(titles(h.ok("list_notes", {{"scope", "Global"}})).size(), 3u);
  // An empty string is taken as a project id that no note has, not as an absent argument.
  EXPECT_EQ(h.ok("list_notes", {{"projectId", ""}}), Json::array());
  (void)b;
}

TEST_F(NoteCommands, SummariesListWhatTheListsDoWithoutTheContent) {
  std::string other = h.ok("create_project", {{"input", {{"name", "Other"}}}})["id"].get<std::string>();
  std::string a = note_id("a", "Alpha text #idea", {{"project_id", project}});
  h.clock().advance(std::chrono::seconds(1));
  note_id("g1", "Global #idea words");
  h.clock().advance(std::chrono::seconds(1));
  std::string b = note_id("b", "Beta", {{"project_id", project}});
  h.clock().advance(std::chrono::seconds(1));
  note_id("o", "Other #Idea", {{"project_id", other}});
  h.clock().advance(std::chrono::seconds(1));
  h.ok("pin_note", {{"id", a}, {"pinned", true}});

  Json all = h.ok("list_note_summaries");
  EXPECT_EQ(titles(all), (std::vector<std::string>{"a", "o", "b", "g1"}));
  std::vector<std::string> keys;
  for (auto& [k, v] : all[0].items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "project_id", "title", "preview", "created_at", "updated_at", "pinned"}));
  // Each summary is its note without the content.
  Json whole = h.ok("list_notes");
  // Compares the two lists entry by entry as text, so the order of the notes, the order of the
  // keys and the values must all agree once `content` and `preview` are taken out.
  for (std::size_t i = 0; i < whole.size(); ++i) {
    Json expected = whole[i];
    expected.erase("content");
    Json got = all[i];
    EXPECT_EQ(got["preview"], "");
    got.erase("preview");
    EXPECT_EQ(got.dump(), expected.dump());
  }

  struct Case {
    Json args;
    std::vector<std::string> titles;
  };
  // Filters combine, and null counts as absent. "a w" finds g1 because the text runs on from
  // "#idea" to "words". Two spaces list every note although none contains two in a row, so a blank
  // query does not filter. A limit of -1 means no limit.
  const Case cases[] = {
      {{{"projectId", project}}, {"a", "b"}},
      {{{"projectId", project}, {"scope", "global"}}, {"g1"}},
      {{{"projectId", nullptr}, {"scope", nullptr}, {"tag", nullptr}, {"query", nullptr}}, {"a", "o", "b", "g1"}},
      // A tag spans projects unless one is named; it is matched lower-cased.
      {{{"tag", "IDEA"}}, {"a", "o", "g1"}},
      {{{"tag", "idea"}, {"projectId", project}}, {"a"}},
      {{{"tag", "none"}}, {}},
      // The query is looked for in title or content, ignoring case, as typed (spaces kept).
      {{{"query", "TEXT"}}, {"a"}},
      {{{"query", "a w"}}, {"g1"}},
      {{{"query", "o"}}, {"o", "g1"}},
      {{{"query", "  "}}, {"a", "o", "b", "g1"}},
      {{{"query", "idea"}, {"projectId", other}}, {"o"}},
      {{{"projectId", ""}}, {}},
      // A first window of the list, in its order.
      {{{"limit", 2}}, {"a", "o"}},
      {{{"limit", 1}, {"projectId", project}}, {"a"}},
      {{{"limit", -1}}, {"a", "o", "b", "g1"}},
  };
  for (const auto& c : cases) EXPECT_EQ(titles(h.ok("list_note_summaries", c.args)), c.titles) << c.args.dump();
  EXPECT_TRUE(h.err("list_note_summaries", {{"query", 3}}).is_string());
  (void)b;
}

TEST_F(NoteCommands, SummariesReadInSlicesListEveryNoteOnceInOrder) {
  // Notes made in the same second tie on updated_at: the id orders them.
  std::vector<std::string> ids;
  // The clock moves after the third and the sixth note, giving groups of three, three and one with
  // equal times. The first five belong to the project, and the odd-numbered ones carry the tag.
  for (int i = 0; i < 7; ++i) {
    ids.push_back(note_id("n" + std::to_string(i), i % 2 ? "#odd" : "", {{"project_id", i < 5 ? Json(project) : Json(nullptr)}}));
    if (i % 3 == 2) h.clock().advance(std::chrono::seconds(1));
  }
  h.ok("pin_note", {{"id", ids[1]}, {"pinned", true}});
  // Holds the three values the list is sorted by. With fewer of them, a slice ending among notes
  // of the same second could repeat or skip some.
  auto cursor = [](const Json& s) { return Json{{"pinned", s["pinned"]}, {"updated_at", s["updated_at"]}, {"id", s["id"]}}; };
  for (Json scope : {Json::object(), Json{{"projectId", project}}, Json{{"tag", "odd"}}}) {
    Json whole = h.ok("list_note_summaries", scope);
    Json sliced = Json::array();
    Json args = scope;
    args["limit"] = 2;
    // The bound ends the loop should the cursor fail to move on. Seven notes in slices of two need
    // four turns: 2, 2, 2 and 1.
    for (int turn = 0; turn < 10; ++turn) {
      Json slice = h.ok("list_note_summaries", args);
      for (auto& s : slice) sliced.push_back(s);
      // A slice shorter than the limit is the last one.
      if (slice.size() < 2) break;
      args["after"] = cursor(slice.back());
    }
    EXPECT_EQ(member(sliced, "id"), member(whole, "id")) << scope.dump();
  }
  // A cursor past the end answers nothing; one naming a deleted note still goes on after its place.
  Json all = h.ok("list_note_summaries");
  EXPECT_EQ(h.ok("list_note_summaries", {{"after", cursor(all.back())}}), Json::array());
  Json third = all[2];
  h.ok("delete_note", {{"id", third["id"]}});
  // The cursor is compared by its values and not looked up as a row, so the listing goes on at the
  // fourth note even though the third has been deleted.
  std::vector<std::string> rest = member(h.ok("list_note_summaries", {{"after", cursor(third)}}), "id");
  std::vector<std::string> all_ids = member(all, "id");
  EXPECT_EQ(rest, std::vector<std::string>(all_ids.begin() + 3, all_ids.end()));

  // In turn: no object, an array, no pinned, pinned as text, updated_at as a number, and no id.
  const Json bad[] = {
      "x",
      Json::array({1, "a", "b"}),
      {{"updated_at", "2025-01-02T03:04:05+00:00"}, {"id", "a"}},
      {{"pinned", "1"}, {"updated_at", "2025-01-02T03:04:05+00:00"}, {"id", "a"}},
      {{"pinned", 0}, {"updated_at", 5}, {"id", "a"}},
      {{"pinned", 0}, {"updated_at", "2025-01-02T03:04:05+00:00"}},
  };
  for (const auto& after : bad) {
    Json e = h.err("list_note_summaries", {{"after", after}});
    ASSERT_TRUE(e.is_string()) << after.dump();
    // The error has to name the argument at fault.
    EXPECT_NE(e.get<std::string>().find("after"), std::string::npos) << e;
  }
  // A null cursor starts from the top; the count is one lower because of the note deleted above.
  EXPECT_EQ(h.ok("list_note_summaries", {{"after", nullptr}}).size(), all.size() - 1);
}

TEST_F(NoteCommands, SummariesPreviewOnlyTitlesThatMayShowBlank) {
  // "Über " is five characters, so 35 of the 50 x's fit into a preview of forty. As Ü takes two
  // bytes, a cut by bytes would keep one x fewer.
  std::string text = "Über " + std::string(50, 'x');
  note_id("", text);
  h.clock().advance(std::chrono::seconds(1));
  note_id(" \t", "second\nline");
  h.clock().advance(std::chrono::seconds(1));
  note_id("T", "hidden");
  Json list = h.ok("list_note_summaries");
  ASSERT_EQ(list.size(), 3u);
  // Newest first, so this is the note titled "T": its title can be shown and it gets no preview. A
  // title of white space alone gets one, line break included.
  EXPECT_EQ(list[0]["preview"], "");
  EXPECT_EQ(list[1]["preview"], "second\nline");
  // Forty characters, not bytes.
  EXPECT_EQ(list[2]["preview"], "Über " + std::string(35, 'x'));
}

TEST_F(NoteCommands, GetNoteAnswersTheWholeNoteOrNotFound) {
  std::string id = note_id("t", "the body");
  Json got = h.ok("get_note", {{"id", id}});
  EXPECT_EQ(got["content"], "the body");
  EXPECT_EQ(got, h.ok("list_notes")[0]);
  EXPECT_EQ(h.err("get_note", {{"id", "nobody"}}), kNoteNotFound);
  EXPECT_TRUE(h.err("get_note", Json::object()).is_string());
}

TEST_F(NoteCommands, DeleteRemovesEverythingOfTheNoteAndAnnouncesTheId) {
  std::string id = note_id("gone", "#tag [[x]]");
  // Makes sure that there is a version to be removed with the note.
  update(id, {{"content", "#tag again"}});
  h.events().clear();
  EXPECT_TRUE(h.ok("delete_note", {{"id", id}}).is_null());
  for (const char* table : {"notes", "note_versions", "note_tags", "notes_fts"})
    EXPECT_EQ(scalar(std::string("SELECT COUNT(*) FROM ") + table), 0) << table;
  // Deleting an unknown id succeeds and is still announced, unlike get, update and pin, which
  // answer not_found.
  EXPECT_TRUE(h.ok("delete_note", {{"id", "never-was"}}).is_null());
  ASSERT_EQ(h.events().names(), (std::vector<std::string>{"note:deleted", "note:deleted"}));
  // The event carries the bare id, since there is no note left to send.
  EXPECT_EQ(h.events().events()[0].json(), id);
  EXPECT_EQ(h.ok("list_note_versions", {{"noteId", id}}), Json::array());
}

// Nine texts are stored in all: "0" and one from each of eight threads. The one that ends up
// current is not filed, so eight different versions must remain. Two updates that read the same
// previous text would file it twice and lose another, and the set would hold fewer than eight.
TEST_F(NoteCommands, ConcurrentUpdatesOfOneNoteEachFileWhatTheyReplaced) {
  std::string id = note_id("T", "0");
  std::vector<std::thread> threads;
  // `i` is captured by value because the loop changes it while the threads run.
  for (int i = 1; i <= 8; ++i)
    threads.emplace_back([&, i] { update(id, {{"content", std::to_string(i)}}); });
  for (auto& t : threads) t.join();
  // Serialised changes: every text that was ever stored is filed exactly once.
  Json versions = h.ok("list_note_versions", {{"noteId", id}});
  ASSERT_EQ(versions.size(), 8u);
  std::set<std::string> filed;
  for (const auto& v : versions) filed.insert(v["content"].get<std::string>());
  std::string last = h.ok("list_notes")[0]["content"];
  EXPECT_EQ(filed.size(), 8u);
  EXPECT_FALSE(filed.count(last));
}

// ---------------------------------------------------------------- hashtags

TEST_F(NoteCommands, TagsComeFromTheContentOnly) {
  // A tag is made of ASCII letters, digits, hyphens and underscores, and is lower-cased and stored
  // once per note, in sorted order. It ends at the first other character, so "#café" gives "caf"
  // and "#über" gives nothing. The # must not follow a word or another tag: "x#a" gives none and
  // "#a#b" gives just "a". A line break or a non-breaking space before it will do.
  struct Case {
    const char* content;
    std::vector<std::string> tags;
  } cases[] = {
      {"#Plan for #today", {"plan", "today"}},
      {"#Work and #work #WORK", {"work"}},
      {"#b #a #b", {"a", "b"}},
      {"#a#b", {"a"}},
      {"x#a", {}},
      {"line\n#next", {"next"}},
      {"# Heading ##tag", {}},
      {"#café #über #2024-q1_plan.", {"2024-q1_plan", "caf"}},
      {"(#a) #a, #b", {"a", "b"}},
      {"no\u00a0#nbsp after a non-breaking space", {"nbsp"}},
  };
  for (const auto& c : cases) EXPECT_EQ(tags_of(note_id("", c.content)), c.tags) << c.content;
  // The title is not searched for tags.
  EXPECT_EQ(tags_of(note_id("#Plan", "")), std::vector<std::string>{});
  std::string id = note_id("", "#one #two");
  // Tags that the new content no longer has are removed on update.
  update(id, {{"content", "none left"}});
  EXPECT_EQ(tags_of(id), std::vector<std::string>{});
}

TEST_F(NoteCommands, TagListsCountNotesAndFindThemByLowerCasedTag) {
  EXPECT_EQ(h.ok("list_all_tags"), Json::array());
  std::string a = note_id("a", "#work #idea");
  h.clock().advance(std::chrono::seconds(1));
  std::string b = note_id("b", "#Work #work");
  h.clock().advance(std::chrono::seconds(1));
  note_id("c", "#work");
  // Pairs of tag and number of notes, the most used first. Note b writes the tag twice but counts
  // once, so work stands at 3.
  EXPECT_EQ(h.ok("list_all_tags"), Json::parse(R"([["work",3],["idea",1]])"));
  h.ok("pin_note", {{"id", a}, {"pinned", true}});
  EXPECT_EQ(titles(h.ok("list_notes_by_tag", {{"tag", "Work"}})), (std::vector<std::string>{"a", "c", "b"}));
  // The tag is lower-cased but otherwise taken as given: neither the # nor a leading space is
  // removed, so nothing matches.
  EXPECT_EQ(h.ok("list_notes_by_tag", {{"tag", "#work"}}), Json::array());
  EXPECT_EQ(h.ok("list_notes_by_tag", {{"tag", " work"}}), Json::array());
  (void)b;
}

TEST_F(NoteCommands, TagCountsOfOneProjectCountItsNotesAlone) {
  std::string other = h.ok("create_project", {{"input", {{"name", "Other"}}}})["id"].get<std::string>();
  note_id("a", "#work #idea", {{"project_id", project}});
  note_id("b", "#work", {{"project_id", project}});
  note_id("o", "#work #other", {{"project_id", other}});
  note_id("g", "#work #loose");
  EXPECT_EQ(h.ok("list_all_tags", {{"projectId", project}}), Json::parse(R"([["work",2],["idea",1]])"));
  EXPECT_EQ(h.ok("list_all_tags", {{"projectId", other}})[0], Json::parse(R"(["work",1])"));
  EXPECT_EQ(h.ok("list_all_tags", {{"projectId", "no-such-project"}}), Json::array());
  // A null project counts over everything, including the note without a project: a, b, o and g
  // make 4.
  EXPECT_EQ(h.ok("list_all_tags", {{"projectId", nullptr}})[0], Json::parse(R"(["work",4])"));
  EXPECT_TRUE(h.err("list_all_tags", {{"projectId", 7}}).is_string());
}

// ---------------------------------------------------------------- search

TEST_F(NoteCommands, SearchFindsWordBeginningsInTitleOrContent) {
  // A query word matches the beginning of a word, so "plan" finds "Planning" in a title and
  // "plans" in a content. With several words, all of them must be found in the same note, which
  // leaves "Other" for "plan review".
  note_id("Planning day", "nothing else");
  note_id("Other", "the plans for the review");
  note_id("Third", "review only");
  EXPECT_EQ(search("plan").size(), 2u);
  EXPECT_EQ(search("Plan"), search("plan"));
  EXPECT_EQ(search("plan review"), std::vector<std::string>{"Other"});
  EXPECT_EQ(search("\"plan\" \"review\""), std::vector<std::string>{"Other"});
  EXPECT_EQ(search("plan", 1).size(), 1u);
  // Zero is a real limit and gives nothing, while a negative limit removes it.
  EXPECT_EQ(search("plan", 0).size(), 0u);
  EXPECT_EQ(search("plan", -1).size(), 2u);
  for (int i = 0; i < 25; ++i) note_id("n" + std::to_string(i), "common");
  // 25 notes match, but without a limit argument the command stops at 20.
  EXPECT_EQ(search("common").size(), 20u);
  EXPECT_TRUE(h.err("search_notes", {{"query", "x"}, {"limit", 2.5}}).is_string());
}

// A note named by the words comes before the many that only mention them, however often.
TEST_F(NoteCommands, SearchPutsTheNoteTitledWithTheWordsFirstThenTitleMatches) {
  // Thirty notes repeat both words 24 times each. Ranking by frequency alone would put them before
  // the two notes that have the words in their titles.
  std::string often;
  for (int i = 0; i < 12; ++i) often += "the budget review again, budget review notes; ";
  for (int i = 0; i < 30; ++i) note_id("Meeting " + std::to_string(i), often);
  note_id("Budget review follow-up", "what the budget review left open");
  note_id("Budget review", "Figures for the year.");
  note_id("Café plan", "plan plan plan the café");
  auto found = search("budget review", 50);
  // The thirty meetings and the two titled notes; "Café plan" has neither word.
  ASSERT_EQ(found.size(), 32u);
  EXPECT_EQ(found[0], "Budget review");
  EXPECT_EQ(found[1], "Budget review follow-up");
  // The same at any case, spacing and quoting of the words, and when only one note is asked for.
  for (const char* q : {"  BUDGET \t review ", "\"Budget review\"", "budget   Review"})
    EXPECT_EQ(search(q, 5)[0], "Budget review") << q;
  // With a limit of one the right note still comes back, so the ranking has to be done before the
  // list is cut.
  EXPECT_EQ(search("budget review", 1), std::vector<std::string>{"Budget review"});
  EXPECT_EQ(search("budget review", -1).size(), 32u);
  // The largest possible limit must not overflow in whatever is computed from it.
  EXPECT_EQ(search("budget review", INT64_MAX).size(), 32u);
  // A title that only begins with the words is no exact match; prefixes of the words are none either.
  EXPECT_EQ(search("budget rev", 50)[0], "Budget review");  // the shortest title matching best
  EXPECT_EQ(search("café PLAN", 5)[0], "Café plan");
  // Letters beyond ASCII are folded too when the title is compared with the query.
  EXPECT_EQ(search("CAFÉ plan", 5)[0], "Café plan");
}

TEST_F(NoteCommands, SearchFollowsChangesAndDeletes) {
  std::string id = note_id("Alpha", "old words");
  // The text index must drop the old words as well as take in the new ones.
  update(id, {{"content", "fresh words"}});
  EXPECT_EQ(search("old"), std::vector<std::string>{});
  EXPECT_EQ(search("fresh"), std::vector<std::string>{"Alpha"});
  h.ok("delete_note", {{"id", id}});
  EXPECT_EQ(search("fresh"), std::vector<std::string>{});
}

TEST_F(NoteCommands, NoQueryTextEverRaisesADatabaseError) {
  note_id("to-do list", "c++ and 50% done; don't (panic) title:plan NEAR OR AND");
  // Operators, quotes, brackets and column names mean something to SQLite's full-text query
  // syntax. Each of these must be treated as plain text, or as no words at all, and so give a
  // result and not an error.
  const char* hostile[] = {"to-do", "c++", "don't", "(x", "x)", "title:plan", "nope:plan", "OR", "AND", "NOT",
                           "NEAR(a b)", "*", "^", "-", "\\", "'", "a\"b", "{x}", "[x]", "50%", "\xF0\x9F\x98\x80",
                           "\u00e9t\u00e9", "col:", ":", "+", "a AND", "\"\"\"\"", "   ", ""};
  for (const char* q : hostile) {
    Json reply = h.call("search_notes", {{"query", q}});
    EXPECT_TRUE(reply.contains("ok")) << q << " -> " << reply;
  }
  // The explicit length keeps the zero byte inside the string; without it the text would end after
  // "a".
  EXPECT_TRUE(h.call("search_notes", {{"query", std::string("a\0b", 3)}}).contains("ok"));
  EXPECT_EQ(search("to-do"), std::vector<std::string>{"to-do list"});
  EXPECT_EQ(search("title:plan"), std::vector<std::string>{"to-do list"});  // a word, not a column filter
  // A query without words finds nothing, rather than everything.
  EXPECT_EQ(search("\"\""), std::vector<std::string>{});
}

// ---------------------------------------------------------------- graph and backlinks

TEST_F(NoteCommands, GraphLinksByTrimmedCaseFoldedTitle) {
  EXPECT_EQ(h.ok("get_notes_graph"), Json::parse(R"({"nodes":[],"edges":[]})"));
  // Link texts are trimmed and compared without case, so the first three links are one edge to B.
  // A note's link to itself and a link to an unknown title give no edge. [[C]] gives none either:
  // the link text is trimmed, but the title " C" is not.
  std::string a = note_id("A", "[[B]] [[b]] [[ b ]] [[A]] [[nobody]] [[C]]");
  std::string b = note_id("B", "back to [[a]]");
  std::string untitled = note_id("", "[[B]]");
  std::string c = note_id(" C", "");  // leading blank: never a target
  Json graph = h.ok("get_notes_graph", {{"projectId", nullptr}});
  EXPECT_EQ(member(graph["nodes"], "id"), (std::vector<std::string>{a, b, untitled, c}));
  // The replacement title is made for the graph; a link cannot reach the note by it.
  EXPECT_EQ(graph["nodes"][2]["title"], "(untitled)");
  EXPECT_EQ(graph["nodes"][3]["title"], " C");
  std::vector<std::string> keys;
  for (auto& [k, v] : graph["nodes"][0].items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "title", "project_id"}));
  Json want = Json::array();
  // Edges come in the order the source notes were read, one for each pair of source and target.
  for (auto [s, t] : {std::pair{a, b}, std::pair{b, a}, std::pair{untitled, b}})
    want.push_back({{"source", s}, {"target", t}});
  EXPECT_EQ(graph["edges"], want);
}

TEST_F(NoteCommands, GraphTitleClashesGoToTheLastReadAndProjectsLimitIt) {
  // Both titles fold to "plan", and the note read later takes the link, hence the edge to
  // `second`. The link to Global gives no edge because that note lies outside the project, and its
  // own link back does not count either.
  std::string first = note_id("Plan", "", {{"project_id", project}});
  std::string second = note_id("plan", "", {{"project_id", project}});
  std::string linker = note_id("L", "[[PLAN]] [[Global]] [[\u00c9T\u00c9]]", {{"project_id", project}});
  std::string accented = note_id("\u00e9t\u00e9", "", {{"project_id", project}});
  note_id("Global", "[[Plan]]");
  Json graph = h.ok("get_notes_graph", {{"projectId", project}});
  EXPECT_EQ(graph["nodes"].size(), 4u);
  Json want = Json::array();
  want.push_back({{"source", linker}, {"target", second}});
  want.push_back({{"source", linker}, {"target", accented}});
  EXPECT_EQ(graph["edges"], want);
  EXPECT_EQ(graph["nodes"][0]["project_id"], project);
  (void)first;
}

// A notebook of seven: Hub is linked by four, Two by two, the rest once or not at all.
TEST_F(NoteCommands, BoundedGraphKeepsTheMostLinkedAndSaysHowManyItWasTakenFrom) {
  std::string lone = note_id("Lone", "");
  std::string hub = note_id("Hub", "[[Two]]");
  std::string two = note_id("Two", "[[Hub]]");
  std::string a = note_id("A", "[[Hub]] [[Two]]");
  std::string b = note_id("B", "[[hub]]");
  std::string c = note_id("C", "[[HUB]]");
  std::string d = note_id("D", "[[A]]");
  // Both helpers keep the order of the reply, so the comparisons below check the order too.
  auto ids = [](const Json& g) { return member(g["nodes"], "id"); };
  auto pairs = [](const Json& g) {
    std::vector<std::pair<std::string, std::string>> out;
    for (auto& e : g["edges"]) out.emplace_back(e["source"], e["target"]);
    return out;
  };

  // Degrees: Hub 5, Two 3, A 3, B/C/D 1, Lone 0. Ties go to the note read first; nodes and edges
  // keep their read order.
  Json top = h.ok("get_notes_graph", {{"limit", 3}});
  EXPECT_EQ(ids(top), (std::vector<std::string>{hub, two, a}));
  // An edge stays when both its ends were kept, so those from B, C and D are dropped with their
  // notes.
  EXPECT_EQ(pairs(top), (std::vector<std::pair<std::string, std::string>>{{hub, two}, {two, hub}, {a, hub}, {a, two}}));
  EXPECT_EQ(top["total"], 7);
  // A limit above the number of notes cuts nothing.
  Json all = h.ok("get_notes_graph", {{"limit", 50}});
  EXPECT_EQ(ids(all), (std::vector<std::string>{lone, hub, two, a, b, c, d}));
  EXPECT_EQ(all["edges"], h.ok("get_notes_graph")["edges"]);
  EXPECT_FALSE(h.ok("get_notes_graph").contains("total"));  // the whole graph, as before

  // One note's neighbourhood: links either way, the most linked first, the note itself always.
  Json around = h.ok("get_notes_graph", {{"noteId", hub}});
  // D links to A but not to Hub, so it is left out: the neighbourhood reaches one step and no
  // further.
  EXPECT_EQ(ids(around), (std::vector<std::string>{hub, two, a, b, c}));
  EXPECT_EQ(around["total"], 7);
  // Six of the seven links: Hub and Two in both directions, A to Hub and to Two, B to Hub, and C
  // to Hub.
  EXPECT_EQ(pairs(around).size(), 6u);  // A to Two is among them, D to A is not
  EXPECT_EQ(ids(h.ok("get_notes_graph", {{"noteId", hub}, {"limit", 3}})), (std::vector<std::string>{hub, two, a}));
  // A has three links and D one, yet the single place goes to the note that was asked for.
  EXPECT_EQ(ids(h.ok("get_notes_graph", {{"noteId", d}, {"limit", 1}})), (std::vector<std::string>{d}));
  EXPECT_EQ(ids(h.ok("get_notes_graph", {{"noteId", lone}})), (std::vector<std::string>{lone}));
  EXPECT_TRUE(h.ok("get_notes_graph", {{"noteId", lone}})["edges"].empty());

  // A note outside the scope, or none at all, is not found; a limit below one is refused.
  std::string elsewhere = note_id("Elsewhere", "[[Hub]]", {{"project_id", project}});
  EXPECT_EQ(h.err("get_notes_graph", {{"noteId", "no-such-note"}})["kind"], "not_found");
  EXPECT_EQ(h.err("get_notes_graph", {{"noteId", hub}, {"projectId", project}})["kind"], "not_found");
  // Hub has no project, so with the scope set the link to it disappears and the note stands alone.
  EXPECT_EQ(ids(h.ok("get_notes_graph", {{"noteId", elsewhere}, {"projectId", project}})), (std::vector<std::string>{elsewhere}));
  // Here a limit of zero or less is an error, unlike in search and in the summaries, where -1
  // lifts the limit.
  for (int bad : {0, -1}) EXPECT_EQ(h.err("get_notes_graph", {{"limit", bad}})["kind"], "bad_input") << bad;
}

TEST_F(NoteCommands, BacklinksMatchTheBracketedTitleLiterally) {
  // A backlink is a content that contains the title between double brackets, with ASCII case
  // ignored. "[[ Plan ]]" is not one, because nothing is trimmed here as it is in the graph, while
  // "[[[Plan]]]" is, since it contains "[[Plan]]". The note itself is left out although it links
  // to its own title. The newest comes first.
  std::string plan = note_id("Plan", "[[Plan]] links itself");
  h.clock().advance(std::chrono::seconds(1));
  note_id("lower", "see [[plan]]");
  h.clock().advance(std::chrono::seconds(1));
  note_id("spaced", "see [[ Plan ]]");
  h.clock().advance(std::chrono::seconds(1));
  note_id("triple", "see [[[Plan]]]");
  EXPECT_EQ(titles(h.ok("list_backlinks", {{"noteId", plan}})), (std::vector<std::string>{"triple", "lower"}));

  // Percent sign, underscore and backslash have a meaning in SQL LIKE patterns. As parts of a
  // title they must stand for themselves, or "50% done" would also find "[[50 percent, all done]]"
  // and "a_b" would find "[[axb]]".
  std::string pct = note_id("50% done", "");
  note_id("wild", "[[50 percent, all done]]");
  note_id("exact", "[[50% done]]");
  EXPECT_EQ(titles(h.ok("list_backlinks", {{"noteId", pct}})), std::vector<std::string>{"exact"});
  std::string under = note_id("a_b", "");
  note_id("axb", "[[axb]]");
  EXPECT_EQ(h.ok("list_backlinks", {{"noteId", under}}), Json::array());
  std::string slash = note_id("a\\%", "");
  note_id("slashed", "[[a\\%]]");
  EXPECT_EQ(titles(h.ok("list_backlinks", {{"noteId", slash}})), std::vector<std::string>{"slashed"});

  // Titles the text index reads as words, or as none, or with its own query syntax in them.
  struct Case {
    std::string title, linking, other;
  };
  // `linking` must be found and `other` must not. Case is folded for ASCII letters alone, so
  // "[[übersicht]]" does not link to "Übersicht" here, although the graph folds such letters. The
  // title of dashes has no words to look up in the index, yet it must be found.
  const Case cases[] = {
      {"say \"hi\" NOW", "x [[say \"hi\" now]] y", "say hi now"},
      {"Planning: Q3 * ^ OR", "[[planning: q3 * ^ or]]", "[[planning q3]]"},
      {"Übersicht", "[[Übersicht]]", "[[übersicht]]"},
      {"— … —", "a [[— … —]]", "a [[— —]]"},
      {"(x) NEAR", "[[(X) near]]", "(x) near"},
  };
  for (const auto& c : cases) {
    std::string target = note_id(c.title, "");
    note_id("links " + c.title, c.linking);
    note_id("not " + c.title, c.other);
    EXPECT_EQ(titles(h.ok("list_backlinks", {{"noteId", target}})), std::vector<std::string>{"links " + c.title}) << c.title;
  }

  // A blank title has no backlinks, even when the same blanks stand in brackets elsewhere.
  std::string blank = note_id(" \t", "");
  note_id("links blank", "[[ \t]]");
  EXPECT_EQ(h.ok("list_backlinks", {{"noteId", blank}}), Json::array());
  EXPECT_EQ(h.err("list_backlinks", {{"noteId", "nope"}}), kNoteNotFound);
}

// ---------------------------------------------------------------- journal carry-over

TEST_F(NoteCommands, CarryOverTakesTheLatestJournalBeforeToday) {
  EXPECT_EQ(h.ok("carry_over_journal_items"), Json::array());
  ASSERT_EQ(today(), "2025-01-02");
  // Today's journal is not carried over into itself, so the list stays empty.
  note_id("Journal \u00b7 2025-01-02", "- [ ] today's own");
  EXPECT_EQ(h.ok("carry_over_journal_items"), Json::array());
  // The journal is chosen by the date in its title and not by when the note was made. Tomorrow's
  // date and a title with more text after the date are passed over, while the case of "journal"
  // does not matter, so 2024-12-31 wins over 2024-12-30.
  note_id("Journal \u00b7 2024-12-30", "- [ ] older");
  h.clock().advance(std::chrono::seconds(1));
  note_id("Journal \u00b7 2025-01-03", "- [ ] tomorrow");
  note_id("Journal \u00b7 2025-01-01 copy", "- [ ] not a journal");
  note_id("journal \u00b7 2024-12-31", "- [ ] lower case counts");
  EXPECT_EQ(h.ok("carry_over_journal_items"), Json::array({"lower case counts"}));
  h.clock().advance(std::chrono::seconds(1));
  // When two journals have the same date, the one updated last is read.
  note_id("Journal \u00b7 2024-12-31", "- [ ] same day, changed later");
  EXPECT_EQ(h.ok("carry_over_journal_items"), Json::array({"same day, changed later"}));
}

TEST_F(NoteCommands, CarryOverReadsUncheckedItemsInOrder) {
  // A box counts at the very start of a line, after "-" or "*", with exactly one space inside.
  // Checked, indented, numbered and "+" items are passed over, as are "[  ]" and "[]". Blanks
  // before the text are skipped and those after it kept, with the carriage return. An empty box
  // takes the next line, "Renew passport", as its text, and repeated items are kept.
  const char* content =
      "- [ ] Buy milk\n* [ ] Call the bank\n-[ ]Pay rent\n- [x] Done\n- [  ] two spaces\n- [] empty\n"
      "  - [ ] indented\n1. [ ] numbered\n+ [ ] plus\n- [ ]   Call Ann  \r\n- [ ]\nRenew passport\n"
      "- [ ] Twice\n- [ ] Twice";
  note_id("Journal \u00b7 2025-01-01", content);
  EXPECT_EQ(h.ok("carry_over_journal_items"),
            Json::array({"Buy milk", "Call the bank", "Pay rent", "Call Ann  \r", "Renew passport", "Twice", "Twice"}));
}

// ---------------------------------------------------------------- edit history

TEST(NoteHistoryZones, LocalDays) { expect_child_passes("Europe/Berlin", "NoteHistoryBerlin.*"); }

// LocalDays above hands these tests to a child for Europe/Berlin, because the expected days hold
// in that zone alone. The zone check therefore comes before the usual set-up.
class NoteHistoryBerlin : public NoteCommands {
protected:
  void SetUp() override {
    QUILLO_ONLY_IN_ZONE_CHILD();
    NoteCommands::SetUp();
  }
  // Writes a version with a chosen time straight into the table. Its texts stay empty because the
  // history counts versions and does not read them.
  void edit_at(const std::string& id, const std::string& utc_text) {
    exec("INSERT INTO note_versions (id, note_id, content, title, created_at) VALUES ('" + new_id() + "','" + id +
         "','','','" + utc_text + "')");
  }
  std::vector<std::int64_t> edits(const Json& days) {
    std::vector<std::int64_t> out;
    for (const auto& d : days) out.push_back(d["edits"].get<std::int64_t>());
    return out;
  }
};

TEST_F(NoteHistoryBerlin, CountsVersionsPerLocalDay) {
  // Creating notes files no version, so these two add nothing to the counts.
  std::string a = note_id("a"), b = note_id("b");
  edit_at(a, "2025-03-09T22:59:00+00:00");     // 23:59 on the 9th in Berlin
  edit_at(a, "2025-03-09T23:00:00+00:00");     // midnight: the 10th
  // Times with fractions of a second must be read as well; this is the second edit on the 10th.
  edit_at(b, "2025-03-10T12:00:00.5+00:00");
  edit_at(b, "2025-03-30T22:30:00+00:00");     // after the clock change: 00:30 on the 31st
  edit_at(b, "2025-03-08T22:59:59.999+00:00");  // 23:59 on the 8th, before the range
  Json days = h.ok("get_note_edit_history", {{"start", "2025-03-09"}, {"end", "2025-03-31"}});
  // Both ends are included, and days without edits are listed with 0: the 9th to the 31st makes 23
  // entries.
  ASSERT_EQ(days.size(), 23u);
  EXPECT_EQ(days[0], Json::parse(R"({"date":"2025-03-09","edits":1})"));
  EXPECT_EQ(days[1]["edits"], 2);
  // The edit at 22:30 UTC on the 30th already belongs to the 31st, as Berlin is two hours ahead
  // after the clock change. With the winter offset it would be counted here.
  EXPECT_EQ(days[21]["edits"], 0);
  EXPECT_EQ(days[22]["edits"], 1);
  EXPECT_EQ(edits(h.ok("get_note_edit_history", {{"start", "2025-01-02"}, {"end", "2025-01-02"}})),
            std::vector<std::int64_t>{0});
  std::string c = note_id("c");
  // Three updates of c and one of a, all on the harness's day, give the 4 in the middle. Edits of
  // different notes are added together.
  for (const char* t : {"x", "y", "z"}) update(c, {{"content", t}});
  update(a, {{"content", "w"}});
  EXPECT_EQ(edits(h.ok("get_note_edit_history", {{"start", "2025-01-01"}, {"end", "2025-01-03"}})),
            (std::vector<std::int64_t>{0, 4, 0}));
  EXPECT_EQ(h.err("get_note_edit_history", {{"start", "2025-01-03"}, {"end", "2025-01-01"}})["message"],
            "bad input: end before start");
  // February 30th has the right form but is no real date, so it is refused and not moved into
  // March.
  EXPECT_EQ(h.err("get_note_edit_history", {{"start", "2025-02-30"}, {"end", "2025-03-01"}})["message"],
            "bad input: start invalid");
  // Both dates are valid and in order, so it is the length of the range that is refused.
  EXPECT_EQ(h.err("get_note_edit_history", {{"start", "0001-01-01"}, {"end", "9999-12-31"}})["kind"], "bad_input");
}

}  // namespace
}  // namespace quillo::testing
