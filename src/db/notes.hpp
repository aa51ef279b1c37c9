#pragma once
// The note store: notes, their versions and hashtags, and the reads of the notes screen (lists,
// search, links, edit history, journals).
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "db/db.hpp"
#include "db/fts.hpp"
#include "model/args.hpp"
#include "model/ids.hpp"
#include "model/records.hpp"

namespace quillo {

// Stores a new note (missing title or content as the empty text), sets its tags from the content
// and reads it back.
Result<Note> insert_note(const Db& db, Instant now, const NoteCreate& input);
Result<Note> insert_note(Tx& tx, Instant now, const NoteCreate& input);

Result<Note> get_note(const Db& db, std::string_view id);
Result<Note> get_note(Tx& tx, std::string_view id);

// Files the note's current title and content as a version, applies the patch (absent members
// keep), moves updated_at to `now` (the version's created_at too) and rewrites the tags; all in
// one transaction. NotFound when there is no such note, and then nothing is written.
Result<Note> update_note_with_version(const Db& db, Instant now, std::string_view id, const NotePatch& patch);

// The lower-cased hashtags of a text: "#" at the start or after white space, then one or more of
// A-Z, a-z, 0-9, "_" and "-".
std::set<std::string> extract_note_tags(std::string_view text);

// Replaces the note's tag rows with the tags of `text`.
Status set_note_tags(const Db& db, std::string_view note_id, std::string_view text);
Status set_note_tags(Tx& tx, std::string_view note_id, std::string_view text);

// Lists, pinned first, then the latest change first.
Result<std::vector<Note>> select_project_notes(const Db& db, std::string_view project_id);
Result<std::vector<Note>> select_global_notes(const Db& db);
Result<std::vector<Note>> select_all_notes(const Db& db);
// What the notes graph reads of a note: its content only when it holds "[[" (else empty).
struct GraphNote {
  std::string id;
  std::optional<std::string> project_id;
  std::string title;
  std::string content;
};

// Every note of one project, or of all when `project_id` is none, in the table's order.
Result<std::vector<GraphNote>> select_graph_notes(const Db& db, const std::optional<std::string>& project_id);

// Which notes a summary list holds: one project's (or every note when none), only those without
// a project when `unfiled`, narrowed to a lower-cased tag when set; the first `limit` of them
// when set (a negative limit is none).
// Where a list read in slices goes on: the list order's key of the last note already read.
struct NoteListCursor {
  std::int64_t pinned = 0;
  std::string updated_at;
  std::string id;
};

struct NoteListFilter {
  std::optional<std::string> project_id;
  bool unfiled = false;
  std::optional<std::string> tag;
  std::optional<std::int64_t> limit;
  // Only the notes after this one in the list order.
  std::optional<NoteListCursor> after;
};

// Whether a note whose title and content are given stays in a summary list.
using NoteTextTest = std::function<bool(std::string_view title, std::string_view content)>;

// The summaries of the filter's notes, pinned first, then the latest change first (then by id, so
// that a list read in slices neither repeats nor skips a note); with `keep`,
// only the notes it keeps (the content is read for it, never answered). `preview` is filled only
// where the title holds no visible ASCII character (so it may show blank), else left empty.
Result<std::vector<NoteSummary>> select_note_summaries(const Db& db, const NoteListFilter& filter, const NoteTextTest& keep);
// The same list without a test, as the JSON text of the summaries, written as the rows are read.
Result<std::string> select_note_summaries_json(const Db& db, const NoteListFilter& filter);

// Deletes the note (its versions, tags and attachment rows go with it). No row is no error.
Status delete_note_row(const Db& db, std::string_view id);
Status delete_note_row(Tx& tx, std::string_view id);

// Newest first.
Result<std::vector<NoteVersion>> select_note_versions(const Db& db, std::string_view note_id);
// NotFound unless the version belongs to that note.
Result<NoteVersion> get_note_version(const Db& db, std::string_view note_id, std::string_view version_id);

// (tag, number of notes) pairs, most used first: of every note, or of one project's notes.
Result<std::vector<std::pair<std::string, std::int64_t>>> select_tag_counts(const Db& db,
                                                                            const std::optional<std::string>& project_id = std::nullopt);
Result<std::vector<Note>> select_notes_by_tag(const Db& db, std::string_view lower_tag);

// Notes titled exactly with the query first, then the best matches (a title's words weighing above
// the content's); at most `limit` of them, every match for a negative limit.
Result<std::vector<Note>> search_note_rows(const Db& db, const FtsQuery& query, std::int64_t limit);

// Notes other than `note_id` whose content holds "[[title]]" (ASCII letters in any case; "%" and
// "_" in the title match only themselves), the latest change first.
Result<std::vector<Note>> select_backlinks(const Db& db, std::string_view note_id, std::string_view title);

// created_at of every version in [from, to), ascending.
Result<std::vector<std::string>> select_version_times(const Db& db, const std::string& from, const std::string& to);

// The journal note ("Journal · YYYY-MM-DD", the word in any letter case) with the latest date
// before `today`; the latest change wins among notes of one date. None when there is none.
Result<std::optional<Note>> latest_journal_before(const Db& db, const std::string& today);

}  // namespace quillo
