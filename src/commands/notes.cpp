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
#include "ipc/table.hpp"
#include "media/attachment_files.hpp"
#include "model/calendar.hpp"
#include "db/task_json.hpp"
#include "model/days.hpp"
#include "model/json_forms.hpp"
#include "model/side_records.hpp"

namespace quillo {

namespace {

// The longest range of days one history call answers.
constexpr long kMaxHistoryDays = 3700;

constexpr const char* kSummarizeNotePrompt =
    "You are a concise note summarizer. Output 3-6 bullet points covering the key points. No preamble.";
constexpr const char* kExtractNoteActionsPrompt =
    "Extract action items from this note. Respond ONLY with a JSON array of objects with fields: title (string), "
    "priority (1-4, 3 if unsure), estimated_minutes (integer, 30 if unsure). No prose, no markdown fence. If no "
    "actions, return [].";

std::string note_user_text(const Note& note) { return "Title: " + note.title + "\n\nContent:\n" + note.content; }

// The reply without white space around it and without a code fence ("```json" or "```") at its
// start or "```" at its end.
std::string unfenced(std::string_view reply) {
  std::string_view s = trim_unicode_white_space(reply);
  while (s.starts_with("```json")) s.remove_prefix(7);
  while (s.starts_with("```")) s.remove_prefix(3);
  return std::string(trim_unicode_white_space(trim_end_code_fences(std::string(s))));
}

// Whether `text`, lower-cased, holds `needle`; ASCII text is lowered in `buffer` without the
// Unicode tables.
bool lowered_contains(std::string_view text, const std::string& needle, std::string& buffer) {
  bool ascii = true;
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) {
      ascii = false;
      break;
    }
  if (!ascii) return unicode_lower(text).find(needle) != std::string::npos;
  buffer.assign(text);
  for (char& c : buffer)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return buffer.find(needle) != std::string::npos;
}

// The `after` of a list read in slices: the last listed note's pinned, updated_at and id.
std::optional<NoteListCursor> note_list_cursor(const CallContext& ctx, const Json& after) {
  if (after.is_null()) return std::nullopt;
  auto bad = [&](std::string_view why) { return ArgError(invalid_args_message(ctx.command, "after", why)); };
  if (!after.is_object()) throw bad("expected an object with pinned, updated_at and id");
  auto member = [&](const char* key) -> const Json& {
    auto it = after.find(key);
    if (it == after.end()) throw bad(std::string("missing ") + key);
    return *it;
  };
  const Json& pinned = member("pinned");
  const Json& updated_at = member("updated_at");
  const Json& id = member("id");
  if (!pinned.is_number_integer()) throw bad("pinned must be an integer");
  if (!updated_at.is_string() || !id.is_string()) throw bad("updated_at and id must be strings");
  return NoteListCursor{pinned.get<std::int64_t>(), updated_at.get<std::string>(), id.get<std::string>()};
}

Result<Json> note_changed(CallContext& ctx, std::string_view event, Note note) {
  Json json(std::move(note));
  (void)emit_json_event(ctx.app, event, json);
  return json;
}

}  // namespace

Result<Json> create_note(CallContext& ctx, const Json& args) {
  const Db& db = required_db(ctx);
  auto input = ArgsReader(ctx, args).required<NoteCreate>("input");
  return note_changed(ctx, event::kNoteCreated, QTRY(insert_note(db, ctx.app.now(), input)));
}

Result<Json> update_note(CallContext& ctx, const Json& args) {
  const Db& db = required_db(ctx);
  ArgsReader reader(ctx, args);
  auto id = reader.required<std::string>("id");
  auto patch = reader.required<NotePatch>("patch");
  return note_changed(ctx, event::kNoteUpdated, QTRY(update_note_with_version(db, ctx.app.now(), id, patch)));
}

Result<Json> pin_note(CallContext& ctx, const Json& args) {
  const Db& db = required_db(ctx);
  ArgsReader reader(ctx, args);
  auto id = reader.required<std::string>("id");
  NotePatch patch;
  patch.pinned = reader.required<bool>("pinned");
  return note_changed(ctx, event::kNoteUpdated, QTRY(update_note_with_version(db, ctx.app.now(), id, patch)));
}

Result<Json> list_notes(CallContext& ctx, const Json& args) {
  const Db& db = required_db(ctx);
  ArgsReader reader(ctx, args);
  auto project_id = reader.optional<std::string>("projectId");
  auto scope = reader.optional<std::string>("scope");
  if (scope && *scope == "global") return Json(QTRY(select_global_notes(db)));
  if (project_id) return Json(QTRY(select_project_notes(db, *project_id)));
  return Json(QTRY(select_all_notes(db)));
}

Result<CommandReply> list_note_summaries(CallContext& ctx, const Json& args) {
  const Db& db = required_db(ctx);
  ArgsReader reader(ctx, args);
  NoteListFilter filter;
  filter.project_id = reader.optional<std::string>("projectId");
  auto scope = reader.optional<std::string>("scope");
  filter.unfiled = scope && *scope == "global";
  if (auto tag = reader.optional<std::string>("tag")) filter.tag = unicode_lower(*tag);
  filter.limit = reader.optional<std::int64_t>("limit");
  filter.after = note_list_cursor(ctx, reader.json_value("after"));
  auto query = reader.optional<std::string>("query");
  NoteTextTest keep;
  if (query && !trim_unicode_white_space(*query).empty())
    keep = [needle = unicode_lower(*query), buffer = std::string()](std::string_view title, std::string_view content) mutable {
      return lowered_contains(title, needle, buffer) || lowered_contains(content, needle, buffer);
    };
  if (!keep) return raw_json_reply(QTRY(select_note_summaries_json(db, filter)));
  return raw_json_reply(records_json(QTRY(select_note_summaries(db, filter, keep))));
}

Result<Json> get_note_command(CallContext& ctx, const Json& args) {
  const Db& db = required_db(ctx);
  auto id = ArgsReader(ctx, args).required<std::string>("id");
  return Json(QTRY(get_note(db, id)));
}

Result<Json> delete_note(CallContext& ctx, const Json& args) {
  required_db(ctx);
  auto id = ArgsReader(ctx, args).required<std::string>("id");
  QTRY(delete_with_attachment_files(
      ctx.app, [&](Tx& tx) { return note_attachment_files(tx, id); }, [&](Tx& tx) { return delete_note_row(tx, id); }));
  (void)emit_string_event(ctx.app, event::kNoteDeleted, id);
  return Json();
}

Result<Json> list_note_versions(CallContext& ctx, const Json& args) {
  const Db& db = required_db(ctx);
  auto note_id = ArgsReader(ctx, args).required<std::string>("noteId");
  return Json(QTRY(select_note_versions(db, note_id)));
}

Result<Json> restore_note_version(CallContext& ctx, const Json& args) {
  const Db& db = required_db(ctx);
  ArgsReader reader(ctx, args);
  auto note_id = reader.required<std::string>("noteId");
  auto version_id = reader.required<std::string>("versionId");
  NoteVersion version = QTRY(get_note_version(db, note_id, version_id));
  NotePatch patch;
  patch.title = std::move(version.title);
  patch.content = std::move(version.content);
  return note_changed(ctx, event::kNoteUpdated, QTRY(update_note_with_version(db, ctx.app.now(), note_id, patch)));
}

Result<Json> list_all_tags(CallContext& ctx, const Json& args) {
  const Db& db = required_db(ctx);
  // A project's notes screen counts its own notes' tags.
  auto project_id = ArgsReader(ctx, args).optional<std::string>("projectId");
  Json out = Json::array();
  for (auto& [tag, count] : QTRY(select_tag_counts(db, project_id))) out.push_back(Json::array({std::move(tag), count}));
  return out;
}

Result<Json> list_notes_by_tag(CallContext& ctx, const Json& args) {
  const Db& db = required_db(ctx);
  auto tag = unicode_lower(ArgsReader(ctx, args).required<std::string>("tag"));
  return Json(QTRY(select_notes_by_tag(db, tag)));
}

Result<Json> search_notes(CallContext& ctx, const Json& args) {
  const Db& db = required_db(ctx);
  ArgsReader reader(ctx, args);
  auto query = reader.required<std::string>("query");
  auto limit = reader.optional<std::int64_t>("limit").value_or(20);
  // Every word becomes a quoted prefix term, so no text can reach FTS5's own query syntax.
  FtsQuery search = fts_query(query, unicode_lower);
  if (search.match.empty()) return Json::array();
  return Json(QTRY(search_note_rows(db, search, limit)));
}

namespace {

// The notes a graph keeps: the note `center` (when set) and the notes linked with it, else every
// note; of them the `limit` most linked (by their links either way), ties in read order.
std::vector<bool> graph_kept(std::size_t count, const std::vector<std::pair<std::size_t, std::size_t>>& edges,
                             std::optional<std::size_t> center, std::optional<std::size_t> limit) {
  std::vector<std::size_t> degree(count, 0);
  for (auto [s, t] : edges) ++degree[s], ++degree[t];
  std::vector<std::size_t> candidates;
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
  const std::size_t room = limit ? *limit - (center ? 1 : 0) : candidates.size();
  if (candidates.size() > room) {
    std::stable_sort(candidates.begin(), candidates.end(), [&](std::size_t a, std::size_t b) { return degree[a] > degree[b]; });
    candidates.resize(room);
  }
  std::vector<bool> kept(count, false);
  for (auto i : candidates) kept[i] = true;
  if (center) kept[*center] = true;
  return kept;
}

}  // namespace

Result<Json> get_notes_graph(CallContext& ctx, const Json& args) {
  const Db& db = required_db(ctx);
  ArgsReader reader(ctx, args);
  auto project_id = reader.optional<std::string>("projectId");
  // A bounded graph: one note and its links, and/or at most `limit` notes, the most linked.
  auto note_id = reader.optional<std::string>("noteId");
  auto limit = reader.optional<std::int64_t>("limit");
  if (limit && *limit < 1) return AppError::bad_input("limit must be at least 1");
  auto notes = QTRY(select_graph_notes(db, project_id));

  // Of several notes whose titles differ only in case, links reach the one read last.
  std::unordered_map<std::string, std::size_t> by_title;
  by_title.reserve(notes.size());
  for (std::size_t i = 0; i < notes.size(); ++i)
    if (!notes[i].title.empty()) by_title[unicode_lower(notes[i].title)] = i;

  std::vector<std::pair<std::size_t, std::size_t>> edges;
  std::set<std::pair<std::size_t, std::size_t>> seen;
  std::optional<std::size_t> center;
  for (std::size_t i = 0; i < notes.size(); ++i) {
    if (note_id && notes[i].id == *note_id) center = i;
    if (by_title.empty()) continue;
    for (auto link : wiki_link_texts(notes[i].content)) {
      auto hit = by_title.find(unicode_lower(trim_unicode_white_space(link)));
      if (hit == by_title.end() || hit->second == i) continue;
      if (seen.emplace(i, hit->second).second) edges.emplace_back(i, hit->second);
    }
  }
  if (note_id && !center) return AppError::not_found();
  const bool bounded = note_id || limit;
  std::optional<std::size_t> cap;
  if (limit) cap = static_cast<std::size_t>(*limit);
  std::vector<bool> kept = bounded ? graph_kept(notes.size(), edges, center, cap) : std::vector<bool>(notes.size(), true);

  Json nodes = Json::array();
  for (std::size_t i = 0; i < notes.size(); ++i) {
    if (!kept[i]) continue;
    auto& n = notes[i];
    Json node = Json::object();
    node["id"] = n.id;
    node["title"] = n.title.empty() ? std::string("(untitled)") : n.title;
    node["project_id"] = n.project_id ? Json(*n.project_id) : Json(nullptr);
    nodes.push_back(std::move(node));
  }
  Json out_edges = Json::array();
  for (auto [s, t] : edges) {
    if (!kept[s] || !kept[t]) continue;
    Json edge = Json::object();
    edge["source"] = notes[s].id;
    edge["target"] = notes[t].id;
    out_edges.push_back(std::move(edge));
  }
  Json graph = Json::object();
  graph["nodes"] = std::move(nodes);
  graph["edges"] = std::move(out_edges);
  // A bounded graph says how many notes it was taken from, so the page can say how many it leaves out.
  if (bounded) graph["total"] = notes.size();
  return graph;
}

Result<Json> list_backlinks(CallContext& ctx, const Json& args) {
  const Db& db = required_db(ctx);
  auto note_id = ArgsReader(ctx, args).required<std::string>("noteId");
  Note note = QTRY(get_note(db, note_id));
  if (trim_unicode_white_space(note.title).empty()) return Json::array();
  return Json(QTRY(select_backlinks(db, note.id, note.title)));
}

Result<Json> list_note_thumbnails(CallContext& ctx, const Json& args) {
  const Db& db = required_db(ctx);
  auto note_ids = ArgsReader(ctx, args).required<std::vector<std::string>>("noteIds");
  Json out = Json::array();
  if (note_ids.empty()) return out;
  for (auto& image : QTRY(select_first_images(db, note_ids)))
    out.push_back(Json::array({std::move(image.note_id), shown_image_path(ctx.app, image.attachment_id, image.file_path)}));
  return out;
}

Result<Json> get_note_edit_history(CallContext& ctx, const Json& args) {
  const Db& db = required_db(ctx);
  ArgsReader reader(ctx, args);
  auto start = reader.required<std::string>("start");
  auto end = reader.required<std::string>("end");
  auto [first, last] = QTRY(parse_date_range(start, end));
  if ((std::chrono::sys_days(last) - std::chrono::sys_days(first)).count() >= kMaxHistoryDays)
    return AppError::bad_input("range longer than " + std::to_string(kMaxHistoryDays) + " days");

  // One read of the range's versions, counted into the days in order.
  std::string from = format_rfc3339_parts(local_day_start(first), 0);
  std::string to = format_rfc3339_parts(local_day_start(date_add_days(last, 1)), 0);
  auto times = QTRY(select_version_times(db, from, to));
  auto next = times.begin();
  Json days = Json::array();
  for (Date d = first; d <= last; d = date_add_days(d, 1)) {
    std::string day_end = format_rfc3339_parts(local_day_start(date_add_days(d, 1)), 0);
    std::int64_t edits = 0;
    for (; next != times.end() && *next < day_end; ++next) ++edits;
    Json item = Json::object();
    item["date"] = date_to_string(d);
    item["edits"] = edits;
    days.push_back(std::move(item));
  }
  return days;
}

Result<Json> carry_over_journal_items(CallContext& ctx, const Json&) {
  const Db& db = required_db(ctx);
  auto journal = QTRY(latest_journal_before(db, today_string(*ctx.app.clock)));
  if (!journal) return Json::array();
  return Json(unchecked_todo_items(journal->content));
}

Result<Json> ai_summarize_note(CallContext& ctx, const Json& args) {
  const Db& db = required_db(ctx);
  auto note_id = ArgsReader(ctx, args).required<std::string>("noteId");
  Note note = QTRY(get_note(db, note_id));
  return Json(QTRY(ask_model(ctx, kSummarizeNotePrompt, note_user_text(note))));
}

Result<Json> ai_extract_action_items(CallContext& ctx, const Json& args) {
  const Db& db = required_db(ctx);
  auto note_id = ArgsReader(ctx, args).required<std::string>("noteId");
  Note note = QTRY(get_note(db, note_id));
  std::string reply = QTRY(ask_model(ctx, kExtractNoteActionsPrompt, note_user_text(note)));
  // A reply that is not exactly a list of actions gives none: the page offers nothing to add.
  try {
    return Json(read_extracted_actions(unfenced(reply)));
  } catch (const std::exception&) {
    return Json::array();
  }
}

void register_note_commands(CommandTable& table) {
  table.add("create_note", RunMode::Task, create_note).answers<Note>();
  table.add("update_note", RunMode::Task, update_note).answers<Note>();
  table.add("list_notes", RunMode::Task, list_notes).answers<std::vector<Note>>();
  table.add("list_note_summaries", RunMode::Task, list_note_summaries);
  table.add("get_note", RunMode::Task, get_note_command).answers<Note>();
  table.add("delete_note", RunMode::Task, delete_note);
  table.add("list_note_versions", RunMode::Task, list_note_versions).answers<std::vector<NoteVersion>>();
  table.add("restore_note_version", RunMode::Task, restore_note_version).answers<Note>();
  table.add("pin_note", RunMode::Task, pin_note).answers<Note>();
  table.add("list_all_tags", RunMode::Task, list_all_tags);
  table.add("list_notes_by_tag", RunMode::Task, list_notes_by_tag).answers<std::vector<Note>>();
  table.add("search_notes", RunMode::Task, search_notes).answers<std::vector<Note>>();
  table.add("get_notes_graph", RunMode::Task, get_notes_graph);
  table.add("list_backlinks", RunMode::Task, list_backlinks).answers<std::vector<Note>>();
  table.add("list_note_thumbnails", RunMode::Task, list_note_thumbnails);
  table.add("get_note_edit_history", RunMode::Task, get_note_edit_history);
  table.add("carry_over_journal_items", RunMode::Task, carry_over_journal_items);
  table.add("ai_summarize_note", RunMode::Blocking, ai_summarize_note);
  table.add("ai_extract_action_items", RunMode::Blocking, ai_extract_action_items);
}

}  // namespace quillo
