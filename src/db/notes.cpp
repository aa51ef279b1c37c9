/*
 * Stores and queries notes together with what hangs on them: tags, earlier versions, links between
 * notes and full-text search. Creating or updating a note goes through one transaction that writes
 * the note row, rebuilds its tag rows from the content and reads the note back before the commit.
 * The tag rows are thus derived data, and whoever changes content by another path must call
 * `set_note_tags` too. The small templates at the top hold the statements that must run alike on a
 * `Db` and inside a `Tx`.
 */
#include "db/notes.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>

#include "db/fts.hpp"
#include "db/rows.hpp"
#include "model/json.hpp"
#include "model/utf8.hpp"
#include "db/task_json.hpp"

namespace quillo {

namespace {

bool is_tag_char(char c) {
  // Plain ASCII on purpose of the byte-wise scan: a byte of a multi-byte character fails every
  // range, so "#café" yields the tag "caf".
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// Whether the character that ends just before byte `i` is white space.
bool white_space_before(std::string_view s, std::size_t i) {
  // Needs `i` of at least 1. The step back lands on the first byte of the preceding character, and
  // the white space found there must reach exactly to `i`. With a three-byte ideographic space
  // before a '#' at byte 3, the start is 0 and the length 3 equals 3 - 0.
  const std::size_t start = utf8::floor_boundary(s, i - 1);
  return unicode_white_space_at(s, start) == i - start;
}

template <class Conn>
Result<Note> get_note_on(Conn& conn, std::string_view id) {
  auto row = QTRY(
      db_fetch_optional(conn, Stmt("SELECT * FROM notes WHERE id = ?1").text(std::string(id)), decode_note_row));
  if (!row) return AppError::not_found();
  return std::move(*row);
}

template <class Conn>
Status set_note_tags_on(Conn& conn, std::string_view note_id, std::string_view text) {
  // The old set is dropped whole and built anew, so a tag no longer in the text disappears. These
  // are separate statements; they become one change when the caller passes a `Tx`.
  QTRY(db_execute(conn, Stmt("DELETE FROM note_tags WHERE note_id = ?1").text(std::string(note_id))));
  for (const auto& tag : extract_note_tags(text))
    QTRY(db_execute(conn, Stmt("INSERT OR IGNORE INTO note_tags (note_id, tag) VALUES (?1, ?2)")
                              .text(std::string(note_id))
                              .text(tag)));
  return {};
}

template <class Conn>
Status delete_note_on(Conn& conn, std::string_view id) {
  // A missing id deletes nothing and is not told apart from a real deletion here.
  QTRY(db_execute(conn, Stmt("DELETE FROM notes WHERE id = ?1").text(std::string(id))));
  return {};
}

// "%", "_" and the escape character itself stand for themselves in a LIKE ... ESCAPE '\' pattern.
std::string like_literal(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // The backslash goes in front of the special character: "50%_a" becomes "50\%\_a". A pattern
    // built from this works only in a LIKE that names the backslash as its ESCAPE.
    if (c == '%' || c == '_' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

}  // namespace

// Collects each run of tag characters after a '#' that opens the text or follows white space,
// lower-cased and without repeats. "#Foo bar#baz #a-b" gives "a-b" and "foo"; "bar#baz" gives none
// because a letter stands before the '#'.
std::set<std::string> extract_note_tags(std::string_view s) {
  std::set<std::string> tags;
  std::size_t i = 0;
  while (i < s.size()) {
    if (s[i] == '#' && (i == 0 || white_space_before(s, i))) {
      std::size_t end = i + 1;
      while (end < s.size() && is_tag_char(s[end])) ++end;
      // A '#' with no tag character after it is no tag, and the scan moves on by one byte.
      if (end > i + 1) {
        std::string tag(s.substr(i + 1, end - i - 1));
        for (auto& c : tag)
          if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        tags.insert(std::move(tag));
        // Continues at the byte that ended the tag, not past it. In "#a#b" that byte is the second
        // '#', which is then refused because 'a' precedes it.
        i = end;
        continue;
      }
    }
    ++i;
  }
  return tags;
}

Result<Note> get_note(const Db& db, std::string_view id) { return get_note_on(db, id); }
Result<Note> get_note(Tx& tx, std::string_view id) { return get_note_on(tx, id); }

Status set_note_tags(const Db& db, std::string_view note_id, std::string_view text) {
  return set_note_tags_on(db, note_id, text);
}
Status set_note_tags(Tx& tx, std::string_view note_id, std::string_view text) {
  return set_note_tags_on(tx, note_id, text);
}

Result<Note> insert_note(Tx& tx, Instant now, const NoteCreate& input) {
  // A note without a project skips this check. The count is read in the same transaction as the
  // insert, and an unknown project ends the call before anything is written.
  if (input.project_id &&
      QTRY(db_fetch_scalar(tx, Stmt("SELECT COUNT(*) FROM projects WHERE id = ?1").text(*input.project_id))) == 0)
    return AppError::not_found();
  std::string id = new_id();
  std::string content = input.content.value_or("");
  // `?5` is bound once and used twice, so a new note starts with equal creation and update times.
  QTRY(db_execute(tx, Stmt("INSERT INTO notes (id, project_id, title, content, created_at, updated_at)\n"
                           "VALUES (?1, ?2, ?3, ?4, ?5, ?5)")
                          .text(id)
                          .opt_text(input.project_id)
                          .text(input.title.value_or(""))
                          .text(content)
                          .text(format_rfc3339(now))));
  // Tags come from the content alone; a '#' word in the title adds none.
  QTRY(set_note_tags(tx, id, content));
  return get_note(tx, id);
}

Result<Note> insert_note(const Db& db, Instant now, const NoteCreate& input) {
  auto tx = QTRY(db_begin_transaction(db));
  auto note = QTRY(insert_note(tx, now, input));
  // An error in the insert returns before this line, so the note and its tags are committed
  // together or not at all.
  QTRY(tx.commit());
  return note;
}

Result<Note> update_note_with_version(const Db& db, Instant now, std::string_view id, const NotePatch& patch) {
  // One transaction: two changes of one note never interleave, and a failure leaves no half.
  auto tx = QTRY(db_begin_transaction(db));
  // Read first for two reasons: an unknown id stops here before a version is written, and the old
  // values are needed both for the version and for members the patch leaves out.
  Note current = QTRY(get_note(tx, id));
  std::string at = format_rfc3339(now);
  // The version keeps the title and content as they were before this update, stamped with the time
  // they were replaced. One is written on each call, even when the patch changes just `pinned`.
  QTRY(db_execute(tx, Stmt("INSERT INTO note_versions (id, note_id, content, title, created_at)\n"
                           "VALUES (?1, ?2, ?3, ?4, ?5)")
                          .text(new_id())
                          .text(current.id)
                          .text(current.content)
                          .text(current.title)
                          .text(at)));
  // An absent member keeps the current value, while a present empty string clears it. Both names
  // are references into `patch` or `current`, so neither may change before the last use below.
  const std::string& title = patch.title ? *patch.title : current.title;
  const std::string& content = patch.content ? *patch.content : current.content;
  std::int64_t pinned = patch.pinned ? (*patch.pinned ? 1 : 0) : current.pinned;
  QTRY(db_execute(tx, Stmt("UPDATE notes SET title=?1, content=?2, pinned=?3, updated_at=?4 WHERE id=?5")
                          .text(title)
                          .text(content)
                          .integer(pinned)
                          .text(at)
                          .text(current.id)));
  // Gets the full resulting content, patched or not, so the tag rows match what the update stored.
  QTRY(set_note_tags(tx, current.id, content));
  Note note = QTRY(get_note(tx, current.id));
  QTRY(tx.commit());
  return note;
}

Result<std::vector<Note>> select_project_notes(const Db& db, std::string_view project_id) {
  return db_fetch_all(
      db, Stmt("SELECT * FROM notes WHERE project_id = ?1 ORDER BY pinned DESC, updated_at DESC").text(std::string(project_id)),
      decode_note_row);
}

Result<std::vector<Note>> select_global_notes(const Db& db) {
  // Notes outside any project have a NULL `project_id`, which needs IS NULL: a comparison with `=
  // NULL` matches no row.
  return db_fetch_all(db, Stmt("SELECT * FROM notes WHERE project_id IS NULL ORDER BY pinned DESC, updated_at DESC"),
                      decode_note_row);
}

Result<std::vector<Note>> select_all_notes(const Db& db) {
  return db_fetch_all(db, Stmt("SELECT * FROM notes ORDER BY pinned DESC, updated_at DESC"), decode_note_row);
}

Result<std::vector<GraphNote>> select_graph_notes(const Db& db, const std::optional<std::string>& project_id) {
  // Only a content that can hold a link is copied out: most notes have none.
  std::string sql = "SELECT id, project_id, title, CASE WHEN instr(content, '[[') > 0 THEN content ELSE '' END FROM notes";
  Stmt stmt(project_id ? sql + " WHERE project_id = ?1" : sql);
  if (project_id) stmt.text(*project_id);
  // Read straight from the statement, without a row object per note: there are tens of thousands.
  std::vector<GraphNote> out;
  const auto text = [](sqlite3_stmt* row, int i) {
    // The text must be fetched before its byte count, since the fetch may convert the value and
    // the count then refers to that form. The pointer lasts only until the statement moves on,
    // hence the copy; a NULL becomes an empty string.
    const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(row, i));
    return t ? std::string(t, static_cast<std::size_t>(sqlite3_column_bytes(row, i))) : std::string();
  };
  QTRY(db_stream(db, stmt, [&](sqlite3_stmt* row) {
    GraphNote& n = out.emplace_back();
    n.id = text(row, 0);
    // Tested apart from the helper, which would turn NULL into an empty string and make a global
    // note look as if it had a project.
    if (sqlite3_column_type(row, 1) != SQLITE_NULL) n.project_id = text(row, 1);
    n.title = text(row, 2);
    n.content = text(row, 3);
  }));
  return out;
}

namespace {

// Builds the SQL and its values side by side. Placeholders are numbered in the order tag, project,
// the three members of `after`, limit, and the values must be bound in that same order. With all
// of them set, the tag is `?1`, the project `?2`, the position `?3` to `?5` and the limit `?6`.
Stmt note_summaries_stmt(const NoteListFilter& filter, bool with_content) {
  // The list never carries the content: only the start of it, for titles without a visible ASCII
  // character (which may show blank). Every other member comes from the list's index, so the
  // notes themselves are read only for those titles.
  std::string sql = "SELECT n.id, n.project_id, n.title, "
                    "CASE WHEN n.title GLOB '*[!-~]*' THEN '' ELSE substr(n.content, 1, 40) END AS preview, "
                    "n.created_at, n.updated_at, n.pinned";
  if (with_content) sql += ", n.content";
  sql += " FROM notes n";
  std::vector<std::string> binds;
  if (filter.tag) {
    binds.push_back(*filter.tag);
    sql += " JOIN note_tags t ON t.note_id = n.id AND t.tag = ?" + std::to_string(binds.size());
  }
  // An always-true condition, so that each filter below can simply add its own AND.
  sql += " WHERE 1";
  // `unfiled` wins: when it is set, a project id in the same filter is ignored.
  if (filter.unfiled) sql += " AND n.project_id IS NULL";
  else if (filter.project_id) {
    binds.push_back(*filter.project_id);
    sql += " AND n.project_id = ?" + std::to_string(binds.size());
  }
  if (filter.after) {
    // The list's index holds (pinned, updated_at, id) in this order: the slice starts where the
    // last one ended, without reading the notes before it.
    const auto n = binds.size();
    // Row values compare member by member, matching the three descending sort keys. After (0, T,
    // "m") come unpinned notes older than T, or of time T with an id below "m". The strict
    // comparison leaves out the note the last slice ended on, and the id settles equal times so
    // that none is skipped or repeated.
    sql += " AND (n.pinned, n.updated_at, n.id) < (?" + std::to_string(n + 1) + ", ?" + std::to_string(n + 2) + ", ?" +
           std::to_string(n + 3) + ")";
  }
  sql += " ORDER BY n.pinned DESC, n.updated_at DESC, n.id DESC";
  // The position's three values are not in `binds`, so the limit's number has to count them: with
  // a tag and a position it is 1 + 3 + 1 = 5.
  const auto after_binds = filter.after ? 3 : 0;
  if (filter.limit) sql += " LIMIT ?" + std::to_string(binds.size() + after_binds + 1);
  Stmt stmt(std::move(sql));
  for (auto& b : binds) stmt.text(std::move(b));
  if (filter.after) stmt.integer(filter.after->pinned).text(filter.after->updated_at).text(filter.after->id);
  if (filter.limit) stmt.integer(*filter.limit);
  return stmt;
}

}  // namespace

Result<std::string> select_note_summaries_json(const Db& db, const NoteListFilter& filter) {
  return fetch_note_summaries_json(db, note_summaries_stmt(filter, false));
}

Result<std::vector<NoteSummary>> select_note_summaries(const Db& db, const NoteListFilter& filter, const NoteTextTest& keep) {
  // An empty `keep` converts to false, and the content column is then left out of the query, which
  // spares reading every note's text.
  Stmt stmt = note_summaries_stmt(filter, static_cast<bool>(keep));
  std::vector<NoteSummary> out;
  QTRY(db_run(db, stmt, [&](const Row& r) {
    if (keep) {
      // A value that is not text counts as empty. The views point into the row, so `keep` must not
      // hold on to them after it returns.
      auto text_of = [&](std::string_view column) {
        const auto* t = std::get_if<std::string>(&r.get(column));
        return t ? std::string_view(*t) : std::string_view();
      };
      // This test runs on rows the statement has already limited, so with a limit set the result
      // can be shorter than that limit.
      if (!keep(text_of("title"), text_of("content"))) return;
    }
    out.push_back(decode_note_summary_row(r));
  }));
  return out;
}

Status delete_note_row(const Db& db, std::string_view id) { return delete_note_on(db, id); }
Status delete_note_row(Tx& tx, std::string_view id) { return delete_note_on(tx, id); }

Result<std::vector<NoteVersion>> select_note_versions(const Db& db, std::string_view note_id) {
  return db_fetch_all(
      db, Stmt("SELECT * FROM note_versions WHERE note_id = ?1 ORDER BY created_at DESC").text(std::string(note_id)),
      decode_note_version_row);
}

Result<NoteVersion> get_note_version(const Db& db, std::string_view note_id, std::string_view version_id) {
  // Both ids must match, so a version that belongs to another note is reported as not found.
  auto row = QTRY(db_fetch_optional(db,
                                    Stmt("SELECT * FROM note_versions WHERE id = ?1 AND note_id = ?2")
                                        .text(std::string(version_id))
                                        .text(std::string(note_id)),
                                    decode_note_version_row));
  if (!row) return AppError::not_found();
  return std::move(*row);
}

Result<std::vector<std::pair<std::string, std::int64_t>>> select_tag_counts(const Db& db,
                                                                            const std::optional<std::string>& project_id) {
  auto pair = [](const Row& r) { return std::pair{r.text_at(0), r.i64_at(1)}; };
  // Without a project the tag rows are counted directly, with no need to join the notes. Tags with
  // equal counts come in no set order in either query.
  if (!project_id) return db_fetch_all(db, Stmt("SELECT tag, COUNT(*) FROM note_tags GROUP BY tag ORDER BY COUNT(*) DESC"), pair);
  return db_fetch_all(db,
                      Stmt("SELECT t.tag, COUNT(*) FROM note_tags t JOIN notes n ON n.id = t.note_id "
                           "WHERE n.project_id = ?1 GROUP BY t.tag ORDER BY COUNT(*) DESC")
                          .text(*project_id),
                      pair);
}

Result<std::vector<Note>> select_notes_by_tag(const Db& db, std::string_view lower_tag) {
  // The tag is compared as given and must already be lower case, the form `extract_note_tags`
  // produces.
  return db_fetch_all(db,
                      Stmt("SELECT n.* FROM notes n JOIN note_tags t ON t.note_id = n.id WHERE t.tag = ?1 "
                           "ORDER BY n.pinned DESC, n.updated_at DESC")
                          .text(std::string(lower_tag)),
                      decode_note_row);
}

Result<std::vector<Note>> search_note_rows(const Db& db, const FtsQuery& query, std::int64_t limit) {
  // An empty match expression or a limit of 0 gives an empty list without touching the database; a
  // negative limit means no limit.
  if (query.match.empty() || limit == 0) return std::vector<Note>{};
  std::vector<Note> out;
  // The row ids found by the first two queries are used by the third, so all three read from one
  // snapshot: a note changed in between cannot make them disagree.
  QTRY(db_read_snapshot(db, [&](Connection& conn) -> Status {
    // Notes titled with the very words come first; then the best matches, a title's words
    // weighing above the body's.
    auto exact = QTRY(exact_title_rows(conn, "notes_fts", "notes", query));
    // The query below asks for `limit` plus the number of exact titles, because that many hits may
    // be dropped as repeats. With a limit of 10 and 2 exact titles it fetches 12, and at least 10
    // stay if the index has them. A negative limit, or a sum that would overflow, becomes -1,
    // which SQLite takes as no limit.
    std::vector<std::int64_t> rows = exact;
    // The index picks the best matches by itself (its rank order with the limit); a note titled
    // exactly may be among them and is listed once.
    QTRY(db_run_stmt(conn,
                     Stmt(std::string("SELECT rowid FROM notes_fts WHERE notes_fts MATCH ?1 AND rank MATCH '") +
                          kTitleFirstRank + "' ORDER BY rank LIMIT ?2")
                         .text(query.match)
                         .integer(limit < 0 || limit > INT64_MAX - static_cast<std::int64_t>(exact.size())
                                      ? -1
                                      : limit + static_cast<std::int64_t>(exact.size())),
                     [&](sqlite3_stmt* st) {
                       std::int64_t row = sqlite3_column_int64(st, 0);
                       if (std::find(exact.begin(), exact.end(), row) == exact.end()) rows.push_back(row);
                     }));
    // Cuts the joined list to the limit; exact titles stand first and so are the last to go. The
    // ids then travel as a JSON array whose keys are their positions, and sorting by `j.key` keeps
    // this ranking. CROSS JOIN makes SQLite walk the array first and look up each note by rowid.
    if (limit >= 0 && rows.size() > static_cast<std::uint64_t>(limit)) rows.resize(static_cast<std::size_t>(limit));
    // Only those notes are read, by the rowid they share with their index row.
    QTRY(db_run(conn,
                Stmt("SELECT n.* FROM json_each(?1) AS j CROSS JOIN notes n ON n.rowid = j.value ORDER BY j.key")
                    .text(dump_json(Json(rows))),
                [&](const Row& r) { out.push_back(decode_note_row(r)); }));
    return {};
  }));
  return out;
}

Result<std::vector<Note>> select_backlinks(const Db& db, std::string_view note_id, std::string_view title) {
  // For the title "50%" the pattern is "%[[50\%]]%", so the title's own percent sign is matched
  // literally while the outer ones allow any text around the link.
  std::string pattern = "%[[" + like_literal(title) + "]]%";
  // A title with an ASCII letter or digit is at least one word of the text index, and a note
  // holding "[[title]]" holds those words in a row: the index finds the few notes that may, and
  // only those are read. Other titles may have no word the index knows; every note is read.
  bool indexed = std::any_of(title.begin(), title.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  });
  if (!indexed)
    return db_fetch_all(db,
                        Stmt("SELECT * FROM notes WHERE id != ?1 AND content LIKE ?2 ESCAPE '\\' "
                             "ORDER BY updated_at DESC")
                            .text(std::string(note_id))
                            .text(std::move(pattern)),
                        decode_note_row);
  // The title is one quoted phrase (quotes doubled): none of it is read as query syntax.
  std::string phrase = "content : \"";
  // The title `say "hi"` becomes `content : "say ""hi"""`. The `content :` prefix keeps the match
  // to the body, where links are looked for.
  for (char c : title) {
    if (c == '"') phrase.push_back('"');
    phrase.push_back(c);
  }
  phrase.push_back('"');
  // The index only narrows the candidates: it also finds the title's words where no brackets
  // surround them, so the LIKE still decides. The note itself is left out even if it links to its
  // own title. The values are bound in number order, although `?3` comes first in the SQL.
  return db_fetch_all(db,
                      Stmt("SELECT n.* FROM notes n\n"
                           "WHERE n.rowid IN (SELECT rowid FROM notes_fts WHERE notes_fts MATCH ?3)\n"
                           "AND n.id != ?1 AND n.content LIKE ?2 ESCAPE '\\'\n"
                           "ORDER BY n.updated_at DESC")
                          .text(std::string(note_id))
                          .text(std::move(pattern))
                          .text(std::move(phrase)),
                      decode_note_row);
}

Result<std::vector<std::string>> select_version_times(const Db& db, const std::string& from, const std::string& to) {
  // The range includes `from` and excludes `to`, so neighbouring ranges share no version. The
  // comparison is on text, so both ends need the same format as the stored times.
  return db_fetch_text_column(
      db, Stmt("SELECT created_at FROM note_versions WHERE created_at >= ?1 AND created_at < ?2 ORDER BY created_at")
              .text(from)
              .text(to));
}

Result<std::optional<Note>> latest_journal_before(const Db& db, const std::string& today) {
  // The date is the title's text after "Journal · " (ten characters); only titles that end in
  // exactly a YYYY-MM-DD date count.
  return db_fetch_optional(db,
                           Stmt("SELECT * FROM notes\n"
                                "WHERE title LIKE 'Journal · %'\n"
                                "AND length(title) = 20\n"
                                "AND substr(title, 11) GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]'\n"
                                "AND substr(title, 11) < ?1\n"
                                "ORDER BY substr(title, 11) DESC, updated_at DESC\n"
                                "LIMIT 1")
                               .text(today),
                           decode_note_row);
}

}  // namespace quillo
