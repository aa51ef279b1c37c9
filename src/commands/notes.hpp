#pragma once
// The note commands: notes and their versions, pins, hashtags, search, wiki links and backlinks,
// thumbnails, edit history, the journal carry-over and two questions to the model about a note.
// Changes send "note:created", "note:updated" (the note) and "note:deleted" (its id) to every
// window.
#include "ipc/command.hpp"

namespace quillo {

class CommandTable;

Result<Json> create_note(CallContext& ctx, const Json& args);
Result<Json> update_note(CallContext& ctx, const Json& args);
Result<Json> list_notes(CallContext& ctx, const Json& args);
// What a note list shows, without the notes' content: {projectId?, scope?, tag?, query?, limit?},
// where a query that is not blank keeps the notes whose title or content holds it, ignoring case,
// and a limit answers only the first notes of the list.
Result<CommandReply> list_note_summaries(CallContext& ctx, const Json& args);
// One note with its content; NotFound when there is none.
Result<Json> get_note_command(CallContext& ctx, const Json& args);
Result<Json> delete_note(CallContext& ctx, const Json& args);
Result<Json> list_note_versions(CallContext& ctx, const Json& args);
Result<Json> restore_note_version(CallContext& ctx, const Json& args);
Result<Json> pin_note(CallContext& ctx, const Json& args);
Result<Json> list_all_tags(CallContext& ctx, const Json& args);
Result<Json> list_notes_by_tag(CallContext& ctx, const Json& args);
Result<Json> search_notes(CallContext& ctx, const Json& args);
Result<Json> get_notes_graph(CallContext& ctx, const Json& args);
Result<Json> list_backlinks(CallContext& ctx, const Json& args);
Result<Json> list_note_thumbnails(CallContext& ctx, const Json& args);
Result<Json> get_note_edit_history(CallContext& ctx, const Json& args);
Result<Json> carry_over_journal_items(CallContext& ctx, const Json& args);
// Ask the configured model about one note, on the blocking pool.
Result<Json> ai_summarize_note(CallContext& ctx, const Json& args);
Result<Json> ai_extract_action_items(CallContext& ctx, const Json& args);

void register_note_commands(CommandTable& table);

}  // namespace quillo
