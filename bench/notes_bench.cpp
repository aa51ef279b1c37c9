// Note search, the notes screen's lists and a note update on a generated database of 50,000 notes
// (with their tags), each through the dispatcher beside the bare statements that do the same
// work. Besides the usual times, each benchmark reports the median single call ("p50_ms"). The
// database is generated on first use.
#include <sqlite3.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>

#include "bench_support.hpp"
#include "db/fts.hpp"
#include "db/notes.hpp"
#include "db/open.hpp"
#include "model/ids.hpp"

namespace {

using namespace quillo;
using namespace quillo::bench;
namespace fs = std::filesystem;

// The generator picks its fixed notes by position, so this count must stay above 10 or linked_id
// is left empty. The note to update sits at half the count, position 25,000.
constexpr int kNoteCount = 50'000;
constexpr const char* kLabel = "notes50k";
// Appended to one note in five, so a search for it matches about 10,000 of the 50,000 notes, while
// the rare word goes to one in 2,000, about 25 notes. The pair shows how search time grows with
// the number of matches to rank.
constexpr const char* kCommonWord = "review";
constexpr const char* kRareWord = "zephyr";

// Holds two connections to one database file: the app's, which the dispatcher uses, and a plain
// SQLite handle for the bare statements. The three ids are chosen during generation and stay fixed
// afterwards, so benchmarks may bind their text without a copy.
struct NotesFixture {
  fs::path dir;
  std::unique_ptr<App> app;
  sqlite3* bare = nullptr;
  std::string update_id;  // the note the update benchmarks change
  std::string linked_id;  // an early note, which many link to
  std::string project_id;  // a project holding some of the notes (a project's notes screen)

  // The bare handle and the app go before the directory, so that the files are not removed under a
  // connection the fixture still holds. Closing a null handle does nothing, which covers a fixture
  // that never opened it. Any value of QUILLO_BENCH_KEEP, even an empty one, keeps the directory.
  // The error code overload keeps a failed removal from throwing out of the destructor.
  ~NotesFixture() {
    sqlite3_close_v2(bare);
    app.reset();
    std::error_code ec;
    if (std::getenv("QUILLO_BENCH_KEEP")) std::fprintf(stderr, "kept %s\n", dir.c_str());
    else fs::remove_all(dir, ec);
  }
};

// The vocabulary must not be empty, since its size is the divisor. A count of 0 gives an empty
// string, and words may repeat.
std::string words(std::mt19937_64& rng, const std::vector<std::string>& vocabulary, int count) {
  std::string out;
  for (int w = 0; w < count; ++w) out += (w ? " " : "") + vocabulary[rng() % vocabulary.size()];
  return out;
}

std::unique_ptr<NotesFixture> generate() {
  auto f = std::make_unique<NotesFixture>();
  // Must be a writable array: mkdtemp replaces the six X characters in place and returns this same
  // buffer.
  char tmpl[] = "/tmp/quillo-bench-notes-XXXXXX";
  f->dir = mkdtemp(tmpl);
  f->app = std::make_unique<App>();
  auto clock = std::make_shared<SystemClock>();
  f->app->clock = clock;
  f->app->data_dir = f->dir;
  auto db = open_database(f->dir, *clock);
  if (!db) {
    std::fprintf(stderr, "open failed: %s\n", db.error().to_string().c_str());
    std::exit(1);
  }
  f->app->db = db.value();
  std::fprintf(stderr, "generating %d notes...\n", kNoteCount);
  // The fixed seed makes the drawn words, links and pins repeat from run to run. A draw added or
  // removed anywhere below shifts all later ones, and figures from before and after such a change
  // no longer describe the same notes.
  std::mt19937_64 rng(7);
  std::vector<std::string> vocabulary;
  for (int i = 0; i < 3000; ++i) vocabulary.push_back(pseudo_word(rng));
  // The database has only just been opened, so its projects must come from open_database itself.
  // At least one is needed, both for front() and for the modulo that spreads notes over projects.
  auto projects = db_fetch_text_column(f->app->db, Stmt("SELECT id FROM projects")).value();
  f->project_id = projects.front();

  // One transaction holds all the inserts. Committing each note by itself would cost 50,000
  // commits and make generation far slower.
  auto tx = db_begin_transaction(f->app->db).value();
  std::vector<std::string> titles;
  for (int i = 0; i < kNoteCount; ++i) {
    std::string id = new_id();
    // Two to six words: the draw modulo 5 adds 0 to 4. Titles can repeat here, as nothing makes
    // them unique.
    std::string title = words(rng, vocabulary, 2 + static_cast<int>(rng() % 5));
    // A few paragraphs of Markdown: about 120 words, a tag or two, now and then a link.
    std::string content = "# " + title + "\n\n" + words(rng, vocabulary, 60 + static_cast<int>(rng() % 120));
    if (rng() % 5 == 0) content += std::string(" ") + kCommonWord;
    if (rng() % 2000 == 0) content += std::string(" ") + kRareWord;
    // Tags come from the first 50 vocabulary words only, so each is shared by many notes. Both
    // draws may hit the same word, which leaves the note with a single distinct tag.
    content += "\n\n#" + vocabulary[rng() % 50] + " #" + vocabulary[rng() % 50];
    // Now and then a link to an earlier note: early notes gather the most links, as in a notebook.
    if (rng() % 10 == 0) content += "\n\nSee [[" + titles[rng() % titles.size()] + "]]";
    std::optional<std::string> project;
    if (rng() % 2 == 0) project = projects[rng() % projects.size()];
    // Parameter 5 is bound once and fills both created_at and updated_at. All generated notes
    // share that one time, so ordering by pinned and updated_at leaves large ties, and a stable
    // position in the list needs the id as well. About one note in 40 is pinned, some 1,250 in
    // all.
    auto r = db_execute(tx, Stmt("INSERT INTO notes (id, project_id, title, content, created_at, updated_at, pinned) "
                                 "VALUES (?1, ?2, ?3, ?4, ?5, ?5, ?6)")
                                .text(id)
                                .opt_text(project)
                                .text(title)
                                .text(content)
                                .text("2026-01-01T00:00:00+00:00")
                                .integer(rng() % 40 == 0 ? 1 : 0));
    if (!r) {
      std::fprintf(stderr, "insert failed: %s\n", r.error().to_string().c_str());
      std::exit(1);
    }
    // Runs inside the same transaction as the insert, so a note and its tag rows are committed
    // together.
    if (auto st = set_note_tags(tx, id, content); !st) {
      std::fprintf(stderr, "note tags failed: %s\n", st.error().to_string().c_str());
      std::exit(1);
    }
    if (i == kNoteCount / 2) f->update_id = id;
    if (i == 10) f->linked_id = id;
    // Added only after the note's own content is built, so a link is drawn from earlier entries.
    // The move comes last because the insert above still reads the title.
    titles.push_back(std::move(title));
  }
  if (!tx.commit()) std::exit(1);
  // Opened after the commit, so the bare statements see the whole set of notes. Without the create
  // flag, a wrong path cannot silently make a new, empty database.
  sqlite3_open_v2((f->dir / kDatabaseFileName).c_str(), &f->bare, SQLITE_OPEN_READWRITE, nullptr);
  // Both connections write to the same file. A bare write that finds the database locked retries
  // for up to 5 seconds before it gives up.
  sqlite3_busy_timeout(f->bare, 5000);
  // SQLite keeps this setting per connection and normally starts with it off. Without it, bare
  // writes would skip foreign key checks and look cheaper than they should.
  sqlite3_exec(f->bare, "PRAGMA foreign_keys = ON", nullptr, nullptr, nullptr);
  return f;
}

// The first caller pays for generation and concurrent callers wait for it. Calls sit inside
// benchmark bodies, never at registration, so merely listing the benchmarks generates nothing.
// Fetch the fixture before the timed loop starts, or its cost lands in the first call. The static
// pointer destroys the fixture at normal exit, which removes the directory.
NotesFixture& fixture() {
  static std::unique_ptr<NotesFixture> f;
  static std::once_flag once;
  std::call_once(once, [] { f = generate(); });
  return *f;
}

// Times each call of `body`; the run's median call goes into the counter "p50_ms".
template <class F>
void timed_calls(benchmark::State& s, F&& body) {
  std::vector<double> ms;
  for (auto _ : s) {
    auto start = std::chrono::steady_clock::now();
    body();
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  // Without a finished iteration there is no median, and the index below would read past an empty
  // vector.
  if (ms.empty()) return;
  // Puts only the middle element in its sorted place, which is cheaper than a full sort. With an
  // even number of calls it is the upper of the two middle ones: for 4 calls, index 2, the third
  // fastest.
  std::nth_element(ms.begin(), ms.begin() + static_cast<std::ptrdiff_t>(ms.size() / 2), ms.end());
  s.counters["p50_ms"] = ms[ms.size() / 2];
}

// The closures keep the bare pointer and run long after this function has returned, so the word
// must be a string that lives as long as the program, as the two constants do.
void register_search(const std::string& name, const char* word) {
  tune(benchmark::RegisterBenchmark((std::string(kLabel) + "/" + name + "/dispatch").c_str(), [word](benchmark::State& s) {
    App& app = *fixture().app;
    Json args = {{"query", word}};
    timed_calls(s, [&] { dispatch(s, app, "search_notes", args); });
  }));
  tune(benchmark::RegisterBenchmark((std::string(kLabel) + "/" + name + "/bare").c_str(), [word](benchmark::State& s) {
    // The bm25 weights follow the index's columns: a hit in the first adds nothing, and one in the
    // second weighs ten times as much as one in the third. FTS5 gives better matches a lower rank,
    // so ascending order puts the best first.
    sqlite3_stmt* st = prepare(fixture().bare,
                               "SELECT n.* FROM notes n JOIN notes_fts f ON f.id = n.id WHERE notes_fts MATCH ?1 "
                               "AND rank MATCH 'bm25(0.0, 10.0, 1.0)' ORDER BY rank LIMIT ?2");
    std::string match = fts_match_text(word);
    timed_calls(s, [&] {
      // SQLite refuses to bind to a statement that has been stepped and not reset, so rebinding in
      // each call relies on run_bare leaving it reset.
      sqlite3_bind_text(st, 1, match.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int64(st, 2, 20);
      benchmark::DoNotOptimize(run_bare(st));
    });
    sqlite3_finalize(st);
  }));
}

// The notes screen's list (its first window and the whole list) and the open note, each beside
// the bare statement that reads the same rows.
void register_list(const std::string& name, Json args, std::string sql) {
  // Arguments and SQL are captured by value, because the benchmark runs after the caller's objects
  // are gone.
  tune(benchmark::RegisterBenchmark((std::string(kLabel) + "/" + name + "/dispatch").c_str(), [args](benchmark::State& s) {
    App& app = *fixture().app;
    timed_calls(s, [&] { dispatch(s, app, "list_note_summaries", args); });
  }));
  tune(benchmark::RegisterBenchmark((std::string(kLabel) + "/" + name + "/bare").c_str(), [sql](benchmark::State& s) {
    sqlite3_stmt* st = prepare(fixture().bare, sql.c_str());
    timed_calls(s, [&] { benchmark::DoNotOptimize(run_bare(st)); });
    sqlite3_finalize(st);
  }));
}

void register_open() {
  tune(benchmark::RegisterBenchmark((std::string(kLabel) + "/get_note/dispatch").c_str(), [](benchmark::State& s) {
    NotesFixture& f = fixture();
    Json args = {{"id", f.update_id}};
    timed_calls(s, [&] { dispatch(s, *f.app, "get_note", args); });
  }));
  tune(benchmark::RegisterBenchmark((std::string(kLabel) + "/get_note/bare").c_str(), [](benchmark::State& s) {
    NotesFixture& f = fixture();
    sqlite3_stmt* st = prepare(f.bare, "SELECT * FROM notes WHERE id = ?1");
    timed_calls(s, [&] {
      // SQLITE_STATIC makes SQLite keep the pointer without copying. That holds because the id
      // belongs to the fixture, which outlives the statement.
      sqlite3_bind_text(st, 1, f.update_id.c_str(), -1, SQLITE_STATIC);
      benchmark::DoNotOptimize(run_bare(st));
    });
    sqlite3_finalize(st);
  }));
}

// In SQLite's GLOB the class [!-~] is a range, not a negation: it covers visible ASCII characters.
// A title with at least one of them, such as "Plan", gets an empty excerpt. An empty title, one of
// spaces, or one wholly outside ASCII gets the first 40 characters of the content.
constexpr const char* kSummarySql =
    "SELECT n.id, n.project_id, n.title, CASE WHEN n.title GLOB '*[!-~]*' THEN '' ELSE substr(n.content, 1, 40) END, "
    "n.created_at, n.updated_at, n.pinned FROM notes n ORDER BY n.pinned DESC, n.updated_at DESC";

// The content the update benchmarks write, alternating so that every call changes the note.
std::string next_content(int& turn) {
  // The increment comes first, so a turn starting at 0 becomes 1 and gives the first text, then 2
  // gives the second. The caller owns the counter and keeps it across calls.
  return (++turn % 2 ? "Edited text with #alpha and #beta, turn one" : "Edited text with #gamma, turn two");
}

void register_update() {
  tune(benchmark::RegisterBenchmark((std::string(kLabel) + "/update/dispatch").c_str(), [](benchmark::State& s) {
    NotesFixture& f = fixture();
    int turn = 0;
    timed_calls(s, [&] {
      // Built inside the timed body because the content differs per call, so making the JSON is
      // part of the measured time.
      Json args = {{"id", f.update_id}, {"patch", {{"content", next_content(turn)}}}};
      dispatch(s, *f.app, "update_note", args);
    });
  }), 3);
  tune(benchmark::RegisterBenchmark((std::string(kLabel) + "/update/bare").c_str(), [](benchmark::State& s) {
    NotesFixture& f = fixture();
    sqlite3* h = f.bare;
    sqlite3_stmt* get = prepare(h, "SELECT * FROM notes WHERE id = ?1");
    // Copies the note's current text into a version row straight from the notes table. It must run
    // before the update, or it would store the new text as the old version.
    sqlite3_stmt* version = prepare(h, "INSERT INTO note_versions (id, note_id, content, title, created_at) "
                                       "SELECT ?1, id, content, title, ?2 FROM notes WHERE id = ?3");
    sqlite3_stmt* update = prepare(h, "UPDATE notes SET content=?1, updated_at=?2 WHERE id=?3");
    sqlite3_stmt* untag = prepare(h, "DELETE FROM note_tags WHERE note_id = ?1");
    sqlite3_stmt* tag = prepare(h, "INSERT OR IGNORE INTO note_tags (note_id, tag) VALUES (?1, ?2)");
    int turn = 0;
    timed_calls(s, [&] {
      std::string content = next_content(turn);
      std::string at = format_rfc3339(std::chrono::system_clock::now());
      std::string vid = new_id();
      const char* id = f.update_id.c_str();
      // Takes the write lock at once, so waiting for it happens here and not halfway through.
      // Without the transaction, the five writes below would each commit separately, and five
      // commits would swamp the figure.
      sqlite3_exec(h, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
      sqlite3_bind_text(get, 1, id, -1, SQLITE_STATIC);
      run_bare(get);
      // The bound strings are locals of this body and SQLite holds only pointers to them. They
      // stay valid for every step below, and the next call binds fresh ones before it steps again.
      sqlite3_bind_text(version, 1, vid.c_str(), -1, SQLITE_STATIC);
      sqlite3_bind_text(version, 2, at.c_str(), -1, SQLITE_STATIC);
      sqlite3_bind_text(version, 3, id, -1, SQLITE_STATIC);
      run_bare(version);
      sqlite3_bind_text(update, 1, content.c_str(), -1, SQLITE_STATIC);
      sqlite3_bind_text(update, 2, at.c_str(), -1, SQLITE_STATIC);
      sqlite3_bind_text(update, 3, id, -1, SQLITE_STATIC);
      run_bare(update);
      // The old tag rows go first, otherwise the inserts would meet the rows left by the previous
      // call.
      sqlite3_bind_text(untag, 1, id, -1, SQLITE_STATIC);
      run_bare(untag);
      for (const char* t : {"alpha", "beta"}) {
        sqlite3_bind_text(tag, 1, id, -1, SQLITE_STATIC);
        sqlite3_bind_text(tag, 2, t, -1, SQLITE_STATIC);
        run_bare(tag);
      }
      sqlite3_bind_text(get, 1, id, -1, SQLITE_STATIC);
      run_bare(get);
      sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr);
    });
    for (auto* st : {get, version, update, untag, tag}) sqlite3_finalize(st);
  }), 3);
}

// The notes screen's reads: every note, and the tags with their counts.
void register_note_lists() {
  tune(benchmark::RegisterBenchmark((std::string(kLabel) + "/list_notes/dispatch").c_str(), [](benchmark::State& s) {
    App& app = *fixture().app;
    timed_calls(s, [&] { dispatch(s, app, "list_notes", Json::object()); });
  }), 3);
  tune(benchmark::RegisterBenchmark((std::string(kLabel) + "/list_notes/bare").c_str(), [](benchmark::State& s) {
    sqlite3_stmt* st = prepare(fixture().bare, "SELECT * FROM notes ORDER BY pinned DESC, updated_at DESC");
    timed_calls(s, [&] { benchmark::DoNotOptimize(run_bare(st)); });
    sqlite3_finalize(st);
  }), 3);
  tune(benchmark::RegisterBenchmark((std::string(kLabel) + "/list_tags/dispatch").c_str(), [](benchmark::State& s) {
    App& app = *fixture().app;
    timed_calls(s, [&] { dispatch(s, app, "list_all_tags", Json::object()); });
  }));
  tune(benchmark::RegisterBenchmark((std::string(kLabel) + "/list_tags/bare").c_str(), [](benchmark::State& s) {
    sqlite3_stmt* st = prepare(fixture().bare, "SELECT tag, COUNT(*) FROM note_tags GROUP BY tag ORDER BY COUNT(*) DESC");
    timed_calls(s, [&] { benchmark::DoNotOptimize(run_bare(st)); });
    sqlite3_finalize(st);
  }));
  // A project's notes screen counts the tags of that project's notes.
  tune(benchmark::RegisterBenchmark((std::string(kLabel) + "/list_tags_project/dispatch").c_str(), [](benchmark::State& s) {
    NotesFixture& f = fixture();
    Json args = {{"projectId", f.project_id}};
    timed_calls(s, [&] { dispatch(s, *f.app, "list_all_tags", args); });
  }));
  tune(benchmark::RegisterBenchmark((std::string(kLabel) + "/list_tags_project/bare").c_str(), [](benchmark::State& s) {
    NotesFixture& f = fixture();
    // Tag rows carry only the note's id, so the join is needed to learn each note's project.
    sqlite3_stmt* st = prepare(f.bare,
                               "SELECT t.tag, COUNT(*) FROM note_tags t JOIN notes n ON n.id = t.note_id "
                               "WHERE n.project_id = ?1 GROUP BY t.tag ORDER BY COUNT(*) DESC");
    timed_calls(s, [&] {
      sqlite3_bind_text(st, 1, f.project_id.c_str(), -1, SQLITE_STATIC);
      benchmark::DoNotOptimize(run_bare(st));
    });
    sqlite3_finalize(st);
  }));
}

// A later slice of the list: the 2,000 notes after the first window, read from its last note on.
NoteListCursor slice_start() {
  NoteListCursor at;
  // Skipping 299 rows lands on row 300, the last of a first window of 300. Ordering by id as well
  // makes that position definite among notes with equal times.
  sqlite3_stmt* st = prepare(fixture().bare, "SELECT pinned, updated_at, id FROM notes ORDER BY pinned DESC, updated_at DESC, id DESC LIMIT 1 OFFSET 299");
  // The column pointers die with the statement, so the cursor takes its own copies before
  // finalize.
  if (sqlite3_step(st) == SQLITE_ROW)
    at = {sqlite3_column_int64(st, 0), reinterpret_cast<const char*>(sqlite3_column_text(st, 1)), reinterpret_cast<const char*>(sqlite3_column_text(st, 2))};
  sqlite3_finalize(st);
  return at;
}

void register_slice() {
  tune(benchmark::RegisterBenchmark((std::string(kLabel) + "/list_slice/dispatch").c_str(), [](benchmark::State& s) {
    NotesFixture& f = fixture();
    NoteListCursor at = slice_start();
    Json args = {{"limit", 2000}, {"after", {{"pinned", at.pinned}, {"updated_at", at.updated_at}, {"id", at.id}}}};
    timed_calls(s, [&] { dispatch(s, *f.app, "list_note_summaries", args); });
  }));
  tune(benchmark::RegisterBenchmark((std::string(kLabel) + "/list_slice/bare").c_str(), [](benchmark::State& s) {
    NoteListCursor at = slice_start();
    // The row comparison goes column by column and fits because all three sort descending. After a
    // cursor of (1, T, "m"), the note (1, T, "k") and every unpinned note qualify, while (1, T,
    // "p") does not.
    sqlite3_stmt* st = prepare(
        fixture().bare,
        "SELECT n.id, n.project_id, n.title, CASE WHEN n.title GLOB '*[!-~]*' THEN '' ELSE substr(n.content, 1, 40) END, "
        "n.created_at, n.updated_at, n.pinned FROM notes n WHERE (n.pinned, n.updated_at, n.id) < (?1, ?2, ?3) "
        "ORDER BY n.pinned DESC, n.updated_at DESC, n.id DESC LIMIT 2000");
    // Bound once outside the timing: bindings survive a reset, so each call reads the same slice.
    sqlite3_bind_int64(st, 1, at.pinned);
    sqlite3_bind_text(st, 2, at.updated_at.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 3, at.id.c_str(), -1, SQLITE_TRANSIENT);
    timed_calls(s, [&] { benchmark::DoNotOptimize(run_bare(st)); });
    sqlite3_finalize(st);
  }));
}

// The backlinks of the note an open screen shows, found through the text index.
void register_backlinks() {
  tune(benchmark::RegisterBenchmark((std::string(kLabel) + "/backlinks/dispatch").c_str(), [](benchmark::State& s) {
    NotesFixture& f = fixture();
    Json args = {{"noteId", f.update_id}};
    timed_calls(s, [&] { dispatch(s, *f.app, "list_backlinks", args); });
  }));
  tune(benchmark::RegisterBenchmark((std::string(kLabel) + "/backlinks/bare").c_str(), [](benchmark::State& s) {
    NotesFixture& f = fixture();
    // The text index first narrows the notes to those holding the title as a phrase; LIKE then
    // keeps only those with it inside double brackets. LIKE alone starts with a wildcard and would
    // scan every note. Quotes in a title are doubled, as a quoted FTS5 string requires, and the
    // note itself is left out.
    sqlite3_stmt* st = prepare(f.bare,
                               "SELECT n.* FROM notes n, (SELECT title FROM notes WHERE id = ?1) t "
                               "WHERE n.rowid IN (SELECT rowid FROM notes_fts WHERE notes_fts MATCH 'content : \"' || "
                               "replace(t.title, '\"', '\"\"') || '\"') "
                               "AND n.id != ?1 AND n.content LIKE '%[[' || t.title || ']]%' ORDER BY n.updated_at DESC");
    sqlite3_bind_text(st, 1, f.update_id.c_str(), -1, SQLITE_STATIC);
    timed_calls(s, [&] { benchmark::DoNotOptimize(run_bare(st)); });
    sqlite3_finalize(st);
  }));
}

// The notes graph: the whole notebook, its 150 most linked notes and one note's links, each beside
// the bare read of every note it scans (the content only where it can hold a link).
void register_graph(const std::string& name, std::function<Json(NotesFixture&)> args) {
  // Takes a function instead of ready arguments, since a note's id is known only once the fixture
  // exists. The bare half ignores the arguments: all three graph entries compare with the same
  // full scan.
  tune(benchmark::RegisterBenchmark((std::string(kLabel) + "/" + name + "/dispatch").c_str(), [args](benchmark::State& s) {
    NotesFixture& f = fixture();
    Json a = args(f);
    timed_calls(s, [&] { dispatch(s, *f.app, "get_notes_graph", a); });
  }), 3);
  tune(benchmark::RegisterBenchmark((std::string(kLabel) + "/" + name + "/bare").c_str(), [](benchmark::State& s) {
    sqlite3_stmt* st = prepare(fixture().bare,
                               "SELECT id, project_id, title, CASE WHEN instr(content, '[[') > 0 THEN content ELSE '' END FROM notes");
    timed_calls(s, [&] { benchmark::DoNotOptimize(run_bare(st)); });
    sqlite3_finalize(st);
  }), 3);
}

// Runs during static initialization, before main. Benchmarks normally run in the order registered
// here, so the graph, slice, backlink and search entries see the notes as generated, while the
// lists and get_note come after the update and see its short text in the edited note.
const bool registered = [] {
  register_graph("graph_full", [](NotesFixture&) { return Json::object(); });
  register_graph("graph_top150", [](NotesFixture&) { return Json{{"limit", 150}}; });
  register_graph("graph_note", [](NotesFixture& f) { return Json{{"noteId", f.linked_id}, {"limit", 150}}; });
  register_slice();
  register_backlinks();
  register_search("search_common", kCommonWord);
  register_search("search_rare", kRareWord);
  register_update();
  register_note_lists();
  // The limit appears twice, in the arguments and in the SQL, and must change in both to keep the
  // halves comparable.
  register_list("list_window", {{"limit", 300}}, std::string(kSummarySql) + " LIMIT 300");
  register_list("list_all", Json::object(), kSummarySql);
  register_open();
  return true;
}();

}  // namespace
