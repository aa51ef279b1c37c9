/*
 * Answers the page's note commands. A handler typically takes the database, reads the JSON
 * arguments into a described struct, runs database functions and turns their result into JSON; an
 * error from a QTRY step ends the call there. Handlers that create, edit, pin or restore a note
 * finish in note_changed, which sends the note as an event and answers the same JSON, so the event
 * follows a successful write. Graph building and day counting work in memory over rows read
 * beforehand. register_note_commands ties the command names to the handlers and declares their
 * argument and answer types.
 */
#include "commands/notes.hpp"

#include <set>
#include <unordered_map>

#include "app/event_names.hpp"
#include "commands/ai.hpp"
#include "commands/note_text.hpp"
#include "db/fts.hpp"
#include "db/note_attachments.hpp"
#include "db/notes.hpp"
#include "ipc/args_reader.hpp"
#include "ipc/call_args.hpp"
#include "ipc/table.hpp"
#include "media/attachment_files.hpp"
#include "model/calendar.hpp"
#include "db/task_json.hpp"
#include "model/days.hpp"
#include "model/json_forms.hpp"
#include "model/side_records.hpp"

namespace quillo {

struct NotePinArgs {
  std::string id;
  bool pinned = false;
};
QUILLO_DESCRIBE_CALL(NotePinArgs, QUILLO_ARG(NotePinArgs, id, "id"), QUILLO_ARG(NotePinArgs, pinned, "pinned"));
struct ListNotesArgs {
  OptStr project_id;
  // "global" wins over a project id given in the same call; other values have no effect in
  // list_notes.
  OptStr scope;
};
QUILLO_DESCRIBE_CALL(ListNotesArgs, QUILLO_ARG(ListNotesArgs, project_id, "projectId"), QUILLO_ARG(ListNotesArgs, scope, "scope"));
// `after` is read by hand (note_list_cursor), for its own refusals.
struct NoteSummariesArgs {
  OptStr project_id;
  OptStr scope;
  OptStr tag;
  OptI64 limit;
  Json after;
  // Absent or blank means no text test, and the list is then answered straight from the database's
  // own JSON.
  OptStr query;
};
QUILLO_DESCRIBE_CALL(NoteSummariesArgs, QUILLO_ARG(NoteSummariesArgs, project_id, "projectId"),
                     QUILLO_ARG(NoteSummariesArgs, scope, "scope"), QUILLO_ARG(NoteSummariesArgs, tag, "tag"),
                     QUILLO_ARG(NoteSummariesArgs, limit, "limit"), QUILLO_ARG(NoteSummariesArgs, after, "after"),
                     QUILLO_ARG(NoteSummariesArgs, query, "query"));
struct RestoreVersionArgs {
  std::string note_id;
  std::string version_id;
};
QUILLO_DESCRIBE_CALL(RestoreVersionArgs, QUILLO_ARG(RestoreVersionArgs, note_id, "noteId"),
                     QUILLO_ARG(RestoreVersionArgs, version_id, "versionId"));
struct ProjectScopeArgs {
  OptStr project_id;
};
QUILLO_DESCRIBE_CALL(ProjectScopeArgs, QUILLO_ARG(ProjectScopeArgs, project_id, "projectId"));
struct TagArgs {
  std::string tag;
};
QUILLO_DESCRIBE_CALL(TagArgs, QUILLO_ARG(TagArgs, tag, "tag"));
struct NoteSearchArgs {
  std::string query;
  // search_notes takes 20 when this is absent.
  OptI64 limit;
};
QUILLO_DESCRIBE_CALL(NoteSearchArgs, QUILLO_ARG(NoteSearchArgs, query, "query"), QUILLO_ARG(NoteSearchArgs, limit, "limit"));
// Either note_id or limit makes the graph bounded; with neither, every note that was read becomes
// a node.
struct NotesGraphArgs {
  OptStr project_id;
  OptStr note_id;
  OptI64 limit;
};
QUILLO_DESCRIBE_CALL(NotesGraphArgs, QUILLO_ARG(NotesGraphArgs, project_id, "projectId"),
                     QUILLO_ARG(NotesGraphArgs, note_id, "noteId"), QUILLO_ARG(NotesGraphArgs, limit, "limit"));
struct NoteIdsArgs {
  std::vector<std::string> note_ids;
};
QUILLO_DESCRIBE_CALL(NoteIdsArgs, QUILLO_ARG(NoteIdsArgs, note_ids, "noteIds"));

struct GraphNode {
  std::string id;
  std::string title;
  OptStr project_id;
};
QUILLO_DESCRIBE(GraphNode, QUILLO_MEMBER(GraphNode, id), QUILLO_MEMBER(GraphNode, title),
                QUILLO_MEMBER(GraphNode, project_id));
// A directed link by note ids: source holds the wiki link, target is the note it names. Two notes
// that link to each other give two edges, while repeated links in one direction give one.
struct GraphEdge {
  std::string source;
  std::string target;
};
QUILLO_DESCRIBE(GraphEdge, QUILLO_MEMBER(GraphEdge, source), QUILLO_MEMBER(GraphEdge, target));
// A bounded graph says how many notes it was taken from, so the page can say how many it leaves out.
struct NotesGraph {
  std::vector<GraphNode> nodes;
  std::vector<GraphEdge> edges;
  // Counts the notes read, before graph_kept leaves any out: 500 notes with a limit of 50 give at
  // most 50 nodes and a total of 500.
  Omittable<std::uint64_t> total;
};
QUILLO_DESCRIBE(NotesGraph, QUILLO_MEMBER(NotesGraph, nodes), QUILLO_MEMBER(NotesGraph, edges),
                QUILLO_MEMBER(NotesGraph, total));
// One calendar day of the asked range. Days without edits are listed too, with 0.
struct NoteEditDay {
  std::string date;
  std::int64_t edits = 0;
};
QUILLO_DESCRIBE(NoteEditDay, QUILLO_MEMBER(NoteEditDay, date), QUILLO_MEMBER(NoteEditDay, edits));
// A tag and how many notes carry it; a note's id and the address of its first image.
using TagCountRow = std::pair<std::string, std::int64_t>;
using NoteThumbnailRow = std::pair<std::string, std::string>;

QUILLO_DESCRIBE_INPUT(NoteCreate);
QUILLO_DESCRIBE_PATCH(NotePatch);

namespace {

// The longest range of days one history call answers.
constexpr long kMaxHistoryDays = 3700;

constexpr const char* kSummarizeNotePrompt =
    "You are a concise note summarizer. Output 3-6 bullet points covering the key points. No preamble.";
// The reply is parsed by read_extracted_actions, and a reply it throws on becomes an empty list. A
// change to the shape asked for here must therefore be matched there, or actions vanish without an
// error.
constexpr const char* kExtractNoteActionsPrompt =
    "Extract action items from this note. Respond ONLY with a JSON array of objects with fields: title (string), "
    "priority (1-4, 3 if unsure), estimated_minutes (integer, 30 if unsure). No prose, no markdown fence. If no "
    "actions, return [].";

std::string note_user_text(const Note& note) { return "Title: " + note.title + "\n\nContent:\n" + note.content; }

// The reply without white space around it and without a code fence ("```json" or "```") at its
// start or "```" at its end.
std::string unfenced(std::string_view reply) {
  // The outer white space goes first, since the fence tests look only at the very start. The
  // longer fence is tested before the bare one; the other way round, the word "json" would be left
  // in front of the array.
  std::string_view s = trim_unicode_white_space(reply);
  while (s.starts_with("```json")) s.remove_prefix(7);
  while (s.starts_with("```")) s.remove_prefix(3);
  // Trimmed once more because removing the fences exposes the line breaks that stood inside them.
  return std::string(trim_unicode_white_space(trim_end_code_fences(std::string(s))));
}

// Whether `text`, lower-cased, holds `needle`; ASCII text is lowered in `buffer` without the
// Unicode tables.
bool lowered_contains(std::string_view text, const std::string& needle, std::string& buffer) {
  // `needle` must already be lower-cased, as only `text` is lowered here. A byte of 0x80 or more
  // belongs to a multi-byte UTF-8 character, so a single one sends the whole text the Unicode way.
  bool ascii = true;
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) {
      ascii = false;
      break;
    }
  if (!ascii) return unicode_lower(text).find(needle) != std::string::npos;
  // The caller passes the same buffer for note after note, so its capacity is reused instead of
  // allocating a copy each time.
  buffer.assign(text);
  for (char& c : buffer)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return buffer.find(needle) != std::string::npos;
}

// The `after` of a list read in slices: the last listed note's pinned, updated_at and id.
std::optional<NoteListCursor> note_list_cursor(const CallContext& ctx, const Json& after) {
  // A null `after` asks for the list from its start, so there is no cursor and nothing is refused.
  if (after.is_null()) return std::nullopt;
  // Builds the refusal, naming the command and the argument; the caller throws it, since the
  // return type has no room for an error.
  auto bad = [&](std::string_view why) { return ArgError(invalid_args_message(ctx.command, "after", why)); };
  if (!after.is_object()) throw bad("expected an object with pinned, updated_at and id");
  // Hands back a reference into `after`, valid as long as that object lives. A missing key throws,
  // so the type checks below always have a value to look at.
  auto member = [&](const char* key) -> const Json& {
    auto it = after.find(key);
    if (it == after.end()) throw bad(std::string("missing ") + key);
    return *it;
  };
  const Json& pinned = member("pinned");
  const Json& updated_at = member("updated_at");
  const Json& id = member("id");
  // A JSON true is refused here: the cursor carries pinned as a number.
  if (!pinned.is_number_integer()) throw bad("pinned must be an integer");
  if (!updated_at.is_string() || !id.is_string()) throw bad("updated_at and id must be strings");
  return NoteListCursor{pinned.get<std::int64_t>(), updated_at.get<std::string>(), id.get<std::string>()};
}

// Last step of the commands that change a note. It must be called after the write succeeded,
// because it announces the note to listeners.
Result<Json> note_changed(CallContext& ctx, std::string_view event, Note note) {
  // Converted once, so that the event and the answer carry the same JSON. The result of sending is
  // dropped: the change is already stored, and a failed event must not report it as failed.
  Json json(std::move(note));
  (void)emit_json_event(ctx.app, event, json);
  return json;
}

}  // namespace

Result<Json> create_note(CallContext& ctx, const Json& args) {
  const Db& db = required_db(ctx);
  auto input = read_call_args<InputArgs<NoteCreate>>(ctx, args).input;
  // The insert is evaluated before note_changed is entered, so a failed insert returns its error
  // and no event is sent.
  return note_changed(ctx, event::kNoteCreated, QTRY(insert_note(db, ctx.app.now(), input)));
}

Result<Json> update_note(CallContext& ctx, const Json& args) {
  const Db& db = required_db(ctx);
  auto [id, patch] = read_call_args<PatchArgs<NotePatch>>(ctx, args);
  return note_changed(ctx, event::kNoteUpdated, QTRY(update_note_with_version(db, ctx.app.now(), id, patch)));
}

Result<Json> pin_note(CallContext& ctx, const Json& args) {
  const Db& db = required_db(ctx);
  auto a = read_call_args<NotePinArgs>(ctx, args);
  const std::string& id = a.id;
  // Only pinned is set in the patch. The change then takes the same path as an ordinary edit and
  // sends the same event as update_note.
  NotePatch patch;
  patch.pinned = a.pinned;
  return note_changed(ctx, event::kNoteUpdated, QTRY(update_note_with_version(db, ctx.app.now(), id, patch)));
}

Result<Json> list_notes(CallContext& ctx, const Json& args) {
  const Db& db = required_db(ctx);
  auto [project_id, scope] = read_call_args<ListNotesArgs>(ctx, args);
  // Tested before the project id, so a call with both gets the global notes.
  if (scope && *scope == "global") return Json(QTRY(select_global_notes(db)));
  if (project_id) return Json(QTRY(select_project_notes(db, *project_id)));
  return Json(QTRY(select_all_notes(db)));
}

// Answers a CommandReply rather than Json because both branches at the end hand over JSON text
// that is already written, without building a Json tree first.
Result<CommandReply> list_note_summaries(CallContext& ctx, const Json& args) {
  const Db& db = required_db(ctx);
  auto a = read_call_args<NoteSummariesArgs>(ctx, args);
  NoteListFilter filter;
  filter.project_id = std::move(a.project_id);
  auto& scope = a.scope;
  filter.unfiled = scope && *scope == "global";
  // Lower-cased as in list_notes_by_tag, so "Work" and "work" ask for the same tag.
  if (auto& tag = a.tag) filter.tag = unicode_lower(*tag);
  filter.limit = a.limit;
  // A malformed cursor throws here, before any row is read.
  filter.after = note_list_cursor(ctx, a.after);
  auto& query = a.query;
  // Stays empty unless there is something to search for; the emptiness decides below which of the
  // two reads is used.
  NoteTextTest keep;
  // Trimming only decides whether the query is blank. The needle keeps the query's own spaces, so
  // " plan" is found in "a plan" but not in a title that begins with "plan". The lambda owns the
  // needle and the buffer, and is mutable because lowered_contains rewrites the buffer.
  if (query && !trim_unicode_white_space(*query).empty())
    keep = [needle = unicode_lower(*query), buffer = std::string()](std::string_view title, std::string_view content) mutable {
      return lowered_contains(title, needle, buffer) || lowered_contains(content, needle, buffer);
    };
  // Without a text test the database function returns the JSON text itself. With one, the rows
  // come back as records and are written out here. Both ways must give the same shape, since the
  // command declares a single answer type.
  if (!keep) return raw_json_reply(QTRY(select_note_summaries_json(db, filter)));
  return raw_json_reply(records_json(QTRY(select_note_summaries(db, filter, keep))));
}

Result<Json> get_note_command(CallContext& ctx, const Json& args) {
  const Db& db = required_db(ctx);
  auto id = read_call_args<IdArgs>(ctx, args).id;
  return Json(QTRY(get_note(db, id)));
}

Result<Json> delete_note(CallContext& ctx, const Json& args) {
  // Called for its check alone; the deletion below works through the transactions handed to the
  // two callbacks.
  required_db(ctx);
  auto id = read_call_args<IdArgs>(ctx, args).id;
  // The first callback names the note's attachment files, the second removes its row. An error
  // returns here, so the deleted event goes out only after success.
  QTRY(delete_with_attachment_files(
      ctx.app, [&](Tx& tx) { return note_attachment_files(tx, id); }, [&](Tx& tx) { return delete_note_row(tx, id); }));
  (void)emit_string_event(ctx.app, event::kNoteDeleted, id);
  return Json();
}

Result<Json> list_note_versions(CallContext& ctx, const Json& args) {
  const Db& db = required_db(ctx);
  auto note_id = read_call_args<NoteRefArgs>(ctx, args).note_id;
  return Json(QTRY(select_note_versions(db, note_id)));
}

Result<Json> restore_note_version(CallContext& ctx, const Json& args) {
  const Db& db = required_db(ctx);
  auto [note_id, version_id] = read_call_args<RestoreVersionArgs>(ctx, args);
  // Looked up by both ids, so the version is asked for as one of this note's versions.
  NoteVersion version = QTRY(get_note_version(db, note_id, version_id));
  // Only title and content are taken from the version; the other fields of the patch stay unset.
  // The restore is written as an ordinary update and does not replace the version history itself.
  NotePatch patch;
  patch.title = std::move(version.title);
  patch.content = std::move(version.content);
  return note_changed(ctx, event::kNoteUpdated, QTRY(update_note_with_version(db, ctx.app.now(), note_id, patch)));
}

Result<Json> list_all_tags(CallContext& ctx, const Json& args) {
  const Db& db = required_db(ctx);
  // A project's notes screen counts its own notes' tags.
  auto project_id = read_call_args<ProjectScopeArgs>(ctx, args).project_id;
  // The rows are rebuilt as the pair type that list_all_tags declares as its answer.
  std::vector<TagCountRow> out;
  for (auto& [tag, count] : QTRY(select_tag_counts(db, project_id))) out.emplace_back(std::move(tag), count);
  return answer_json(out);
}

Result<Json> list_notes_by_tag(CallContext& ctx, const Json& args) {
  const Db& db = required_db(ctx);
  // Lower-cased so that the letter case of the asked tag does not matter.
  auto tag = unicode_lower(read_call_args<TagArgs>(ctx, args).tag);
  return Json(QTRY(select_notes_by_tag(db, tag)));
}

Result<Json> search_notes(CallContext& ctx, const Json& args) {
  const Db& db = required_db(ctx);
  auto [query, given_limit] = read_call_args<NoteSearchArgs>(ctx, args);
  auto limit = given_limit.value_or(20);
  // Every word becomes a quoted prefix term, so no text can reach FTS5's own query syntax.
  FtsQuery search = fts_query(query, unicode_lower);
  // A query that yields no search term answers an empty list instead of running a search with an
  // empty expression.
  if (search.match.empty()) return Json::array();
  return Json(QTRY(search_note_rows(db, search, limit)));
}

namespace {

// The notes a graph keeps: the note `center` (when set) and the notes linked with it, else every
// note; of them the `limit` most linked (by their links either way), ties in read order.
std::vector<bool> graph_kept(std::size_t count, const std::vector<std::pair<std::size_t, std::size_t>>& edges,
                             std::optional<std::size_t> center, std::optional<std::size_t> limit) {
  // Links count at both ends. Each directed pair occurs once in `edges`, so two notes linking to
  // each other gain 2 each from that. The indices in `edges` must be below `count`.
  std::vector<std::size_t> degree(count, 0);
  for (auto [s, t] : edges) ++degree[s], ++degree[t];
  std::vector<std::size_t> candidates;
  // With a center, a link touching it in either direction marks the note at the other end. The
  // center itself is not a candidate, because get_notes_graph leaves out links from a note to
  // itself.
  if (center) {
    std::vector<bool> linked(count, false);
    for (auto [s, t] : edges)
      if (s == *center || t == *center) linked[s == *center ? t : s] = true;
    for (std::size_t i = 0; i < count; ++i)
      if (linked[i]) candidates.push_back(i);
  } else {
    candidates.resize(count);
    for (std::size_t i = 0; i < count; ++i) candidates[i] = i;
  }
  // The center takes one of the places, so a limit of 5 leaves 4 for its neighbours and a limit of
  // 1 leaves none. The limit must be at least 1, or this unsigned subtraction would wrap;
  // get_notes_graph refuses smaller ones.
  const std::size_t room = limit ? *limit - (center ? 1 : 0) : candidates.size();
  if (candidates.size() > room) {
    // The stable sort is what keeps ties in read order. With degrees 2, 5, 2 and room for two, the
    // order becomes notes 1, 0, 2, and notes 1 and 0 stay.
    std::stable_sort(candidates.begin(), candidates.end(), [&](std::size_t a, std::size_t b) { return degree[a] > degree[b]; });
    candidates.resize(room);
  }
  // Flags rather than the sorted list, so the caller can walk the notes in read order.
  std::vector<bool> kept(count, false);
  for (auto i : candidates) kept[i] = true;
  // Set after the cut, so the center is kept however few links it has.
  if (center) kept[*center] = true;
  return kept;
}

}  // namespace

Result<Json> get_notes_graph(CallContext& ctx, const Json& args) {
  const Db& db = required_db(ctx);
  // A bounded graph: one note and its links, and/or at most `limit` notes, the most linked.
  auto [project_id, note_id, limit] = read_call_args<NotesGraphArgs>(ctx, args);
  // Checked first because the limit is later cast to an unsigned size and reduced by one in
  // graph_kept.
  if (limit && *limit < 1) return AppError::bad_input("limit must be at least 1");
  auto notes = QTRY(select_graph_notes(db, project_id));

  // Of several notes whose titles differ only in case, links reach the one read last.
  std::unordered_map<std::string, std::size_t> by_title;
  by_title.reserve(notes.size());
  // Untitled notes are left out of the map, so no link can lead to them, though they can still be
  // nodes and link to others.
  for (std::size_t i = 0; i < notes.size(); ++i)
    if (!notes[i].title.empty()) by_title[unicode_lower(notes[i].title)] = i;

  std::vector<std::pair<std::size_t, std::size_t>> edges;
  // `seen` refuses repeats while `edges` keeps the order in which links were found.
  std::set<std::pair<std::size_t, std::size_t>> seen;
  std::optional<std::size_t> center;
  for (std::size_t i = 0; i < notes.size(); ++i) {
    // Stands before the early continue, so the asked note is found even when no note has a title.
    if (note_id && notes[i].id == *note_id) center = i;
    if (by_title.empty()) continue;
    for (auto link : wiki_link_texts(notes[i].content)) {
      // The link text is trimmed and lower-cased, so "[[ Plan ]]" reaches a note titled "plan".
      auto hit = by_title.find(unicode_lower(trim_unicode_white_space(link)));
      // Links to unknown titles and links from a note to itself make no edge.
      if (hit == by_title.end() || hit->second == i) continue;
      if (seen.emplace(i, hit->second).second) edges.emplace_back(i, hit->second);
    }
  }
  // Decided only after all notes were walked. A note outside the asked project is therefore not
  // found either, since it was not among the notes read.
  if (note_id && !center) return AppError::not_found();
  const bool bounded = note_id || limit;
  std::optional<std::size_t> cap;
  if (limit) cap = static_cast<std::size_t>(*limit);
  // An unbounded graph skips the selection and keeps every note.
  std::vector<bool> kept = bounded ? graph_kept(notes.size(), edges, center, cap) : std::vector<bool>(notes.size(), true);

  NotesGraph graph;
  for (std::size_t i = 0; i < notes.size(); ++i) {
    if (!kept[i]) continue;
    auto& n = notes[i];
    // A placeholder gives untitled nodes a label; it is not a name that links are matched by.
    graph.nodes.push_back({n.id, n.title.empty() ? std::string("(untitled)") : n.title, n.project_id});
  }
  // An edge needs both ends among the nodes. Around a center, links between two kept neighbours
  // are shown as well.
  for (auto [s, t] : edges)
    if (kept[s] && kept[t]) graph.edges.push_back({notes[s].id, notes[t].id});
  if (bounded) graph.total.value = notes.size();
  return answer_json(graph);
}

Result<Json> list_backlinks(CallContext& ctx, const Json& args) {
  const Db& db = required_db(ctx);
  auto note_id = read_call_args<NoteRefArgs>(ctx, args).note_id;
  Note note = QTRY(get_note(db, note_id));
  // A blank title gives links nothing to name, so the answer is empty without a search.
  if (trim_unicode_white_space(note.title).empty()) return Json::array();
  return Json(QTRY(select_backlinks(db, note.id, note.title)));
}

Result<Json> list_note_thumbnails(CallContext& ctx, const Json& args) {
  const Db& db = required_db(ctx);
  auto note_ids = read_call_args<NoteIdsArgs>(ctx, args).note_ids;
  std::vector<NoteThumbnailRow> out;
  // No ids means no query: the empty list is answered right away.
  if (note_ids.empty()) return answer_json(out);
  for (auto& image : QTRY(select_first_images(db, note_ids)))
    out.emplace_back(std::move(image.note_id), shown_image_path(ctx.app, image.attachment_id, image.file_path));
  return answer_json(out);
}

Result<Json> get_note_edit_history(CallContext& ctx, const Json& args) {
  const Db& db = required_db(ctx);
  auto [start, end] = read_call_args<DayRangeArgs>(ctx, args);
  auto [first, last] = QTRY(parse_date_range(start, end));
  // The difference is one less than the number of days, as both ends count. A difference of 3699
  // is 3700 days and passes; 3700 is refused. This also bounds the loop below.
  if ((std::chrono::sys_days(last) - std::chrono::sys_days(first)).count() >= kMaxHistoryDays)
    return AppError::bad_input("range longer than " + std::to_string(kMaxHistoryDays) + " days");

  // One read of the range's versions, counted into the days in order.
  std::string from = format_rfc3339_parts(local_day_start(first), 0);
  // The start of the day after `last`, so that the whole last day is covered.
  std::string to = format_rfc3339_parts(local_day_start(date_add_days(last, 1)), 0);
  auto times = QTRY(select_version_times(db, from, to));
  auto next = times.begin();
  std::vector<NoteEditDay> days;
  // `next` only moves forward, so the times must come in ascending order. Three edits, two on the
  // first day and one on the third, give 2, 0, 1.
  for (Date d = first; d <= last; d = date_add_days(d, 1)) {
    // Taken from the next calendar day rather than by adding 24 hours, so days lengthened or
    // shortened by a clock change are still counted whole. The comparison below is between texts
    // and agrees with time only while stored times and day ends share one format and offset.
    std::string day_end = format_rfc3339_parts(local_day_start(date_add_days(d, 1)), 0);
    std::int64_t edits = 0;
    for (; next != times.end() && *next < day_end; ++next) ++edits;
    days.push_back({date_to_string(d), edits});
  }
  return answer_json(days);
}

Result<Json> carry_over_journal_items(CallContext& ctx, const Json&) {
  const Db& db = required_db(ctx);
  auto journal = QTRY(latest_journal_before(db, today_string(*ctx.app.clock)));
  // Having no earlier journal is an ordinary case and answers an empty list, not an error.
  if (!journal) return Json::array();
  // The items are only answered; the old journal is left as it is.
  return Json(unchecked_todo_items(journal->content));
}

Result<Json> ai_summarize_note(CallContext& ctx, const Json& args) {
  const Db& db = required_db(ctx);
  auto note_id = read_call_args<NoteRefArgs>(ctx, args).note_id;
  Note note = QTRY(get_note(db, note_id));
  // The model's reply is answered unchanged, unlike in ai_extract_action_items, which parses it.
  return Json(QTRY(ask_model(ctx, kSummarizeNotePrompt, note_user_text(note))));
}

Result<Json> ai_extract_action_items(CallContext& ctx, const Json& args) {
  const Db& db = required_db(ctx);
  auto note_id = read_call_args<NoteRefArgs>(ctx, args).note_id;
  Note note = QTRY(get_note(db, note_id));
  // A failed call to the model returns its error here, outside the try, so it is not mistaken for
  // a note without actions.
  std::string reply = QTRY(ask_model(ctx, kExtractNoteActionsPrompt, note_user_text(note)));
  // A reply that is not exactly a list of actions gives none: the page offers nothing to add.
  try {
    return Json(read_extracted_actions(unfenced(reply)));
  } catch (const std::exception&) {
    return Json::array();
  }
}

// The type in takes must be the one the handler reads its arguments into, and the type in answers
// must describe the JSON it returns; nothing in the handlers' signatures ties them together.
void register_note_commands(CommandTable& table) {
  table.add("create_note", RunMode::Task, create_note).takes<InputArgs<NoteCreate>>().answers<Note>();
  table.add("update_note", RunMode::Task, update_note).takes<PatchArgs<NotePatch>>().answers<Note>();
  table.add("list_notes", RunMode::Task, list_notes).takes<ListNotesArgs>().answers<std::vector<Note>>();
  table.add("list_note_summaries", RunMode::Task, list_note_summaries).takes<NoteSummariesArgs>().answers<std::vector<NoteSummary>>();
  table.add("get_note", RunMode::Task, get_note_command).takes<IdArgs>().answers<Note>();
  // The answer is null: the handler returns an empty Json.
  table.add("delete_note", RunMode::Task, delete_note).takes<IdArgs>().answers<std::nullptr_t>();
  table.add("list_note_versions", RunMode::Task, list_note_versions).takes<NoteRefArgs>().answers<std::vector<NoteVersion>>();
  table.add("restore_note_version", RunMode::Task, restore_note_version).takes<RestoreVersionArgs>().answers<Note>();
  table.add("pin_note", RunMode::Task, pin_note).takes<NotePinArgs>().answers<Note>();
  table.add("list_all_tags", RunMode::Task, list_all_tags).takes<ProjectScopeArgs>().answers<std::vector<TagCountRow>>();
  table.add("list_notes_by_tag", RunMode::Task, list_notes_by_tag).takes<TagArgs>().answers<std::vector<Note>>();
  table.add("search_notes", RunMode::Task, search_notes).takes<NoteSearchArgs>().answers<std::vector<Note>>();
  table.add("get_notes_graph", RunMode::Task, get_notes_graph).takes<NotesGraphArgs>().answers<NotesGraph>();
  table.add("list_backlinks", RunMode::Task, list_backlinks).takes<NoteRefArgs>().answers<std::vector<Note>>();
  table.add("list_note_thumbnails", RunMode::Task, list_note_thumbnails).takes<NoteIdsArgs>().answers<std::vector<NoteThumbnailRow>>();
  table.add("get_note_edit_history", RunMode::Task, get_note_edit_history).takes<DayRangeArgs>().answers<std::vector<NoteEditDay>>();
  table.add("carry_over_journal_items", RunMode::Task, carry_over_journal_items).takes().answers<std::vector<std::string>>();
  // The two commands that ask the model run as Blocking, since they wait for its reply.
  table.add("ai_summarize_note", RunMode::Blocking, ai_summarize_note).takes<NoteRefArgs>().answers<std::string>();
  table.add("ai_extract_action_items", RunMode::Blocking, ai_extract_action_items).takes<NoteRefArgs>().answers<std::vector<ExtractedAction>>();
}

}  // namespace quillo
