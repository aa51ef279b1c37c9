// The note action: save a note, and the undo record it writes.
#include "ai/actions/common.hpp"
#include "ai/dispatch.hpp"
#include "db/notes.hpp"
#include "app/event_names.hpp"

namespace quillo::ai {

namespace {

// The project is optional but the content is not. Without a project the payload holds a null
// project_id, which apply_save_note reads as absent, so the note is saved without one.
Result<Proposal> propose_save_note(App& app, const SortedJson& args) {
  std::optional<NamedProject> project;
  if (auto text = text_of(args, "project")) project = QTRY(named_project(app.db, *text));
  auto title = text_of(args, "title").value_or("");
  auto content = QTRY(required_text(args, "content"));
  Proposal m;
  if (project) put_project(m.payload, *project);
  else m.payload["project_id"] = nullptr;
  m.payload["title"] = title;
  m.payload["content"] = content;
  m.preview = SortedJson{
      {"project_name", project ? SortedJson(project->found ? project->found->name : project->text) : SortedJson(nullptr)},
      {"title", title.empty() ? truncate_chars(content, 40) : title},
      {"preview", truncate_chars(content, 120)}};
  return m;
}

Result<Outcome> apply_save_note(App& app, Tx& tx, const SortedJson& p) {
  Instant now = app.now();
  SortedJson undo{{"type", "delete_note"}};
  NoteCreate c;
  // The undo record has to exist by now, because project_for adds to it when it creates the
  // project.
  if (text_of(p, "project_id") || text_of(p, "new_project_name")) c.project_id = QTRY(project_for(tx, now, p, undo));
  c.title = text_of(p, "title").value_or("");
  c.content = text_of(p, "content").value_or("");
  Note note = QTRY(insert_note(tx, now, c));
  undo["id"] = note.id;
  return Outcome{value_of(note), std::move(undo)};
}

Status undo_delete_note(App&, Tx& tx, const SortedJson& undo, std::vector<AttachmentFile>& doomed) {
  auto note_id = QTRY(undo_row_id(undo));
  // The files are listed while the note's row still exists, and go back to the caller through
  // doomed. The created project comes last: before the delete, the note itself would still be
  // living in it.
  doomed = QTRY(note_attachment_files(tx, note_id));
  QTRY(delete_note_row(tx, note_id));
  return drop_created_project(tx, undo);
}

}  // namespace

void add_note_actions(ActionRows& rows) {
  ActionRow save = data_action("save_note", propose_save_note, apply_save_note, {"delete_note"});
  save.events = {std::string(event::kNoteCreated)};
  rows.actions.push_back(std::move(save));

  rows.undos.push_back(data_undo("delete_note", undo_delete_note));
}

}  // namespace quillo::ai
