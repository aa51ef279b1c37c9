// The project actions: create, update, archive and delete, and the undo records they write.
#include "ai/actions/common.hpp"
#include "app/event_names.hpp"
#include "db/projects.hpp"
#include "media/attachment_files.hpp"
#include "model/checks.hpp"

namespace quillo::ai {

namespace {

// Only the name is required. A missing color or client name goes into the payload as null, which
// text_of reads as absent again when the proposal is applied.
Result<Proposal> propose_create_project(App&, const SortedJson& args) {
  auto n = QTRY(required_text(args, "name"));
  return Proposal{SortedJson{{"name", n},
                             {"color", opt_json(text_of(args, "color"))},
                             {"client_name", opt_json(text_of(args, "client_name"))}},
                  SortedJson{{"name", n}}};
}

// The patch is the model's whole argument object, id included; apply_update_project later picks
// out the fields it knows. The existing record in the payload is not what an undo restores, since
// patch_project reads the row afresh.
Result<Proposal> propose_update_project(App& app, const SortedJson& args) {
  auto id = QTRY(required_text(args, "id"));
  Project p = QTRY(get_project(app.db, id));
  return Proposal{SortedJson{{"id", id}, {"existing", value_of(p)}, {"patch", args}},
                  SortedJson{{"id", id}, {"name", p.name}, {"patch", args}}};
}

// A missing or non-boolean "archived" means true, so a bare id archives the project and bringing
// it back takes an explicit false.
Result<Proposal> propose_archive_project(App& app, const SortedJson& args) {
  auto id = QTRY(required_text(args, "id"));
  bool archived = bool_of(args, "archived").value_or(true);
  Project p = QTRY(get_project(app.db, id));
  return Proposal{SortedJson{{"id", id}, {"archived", archived}}, SortedJson{{"name", p.name}, {"archived", archived}}};
}

// The project is looked up at proposal time for the name in the preview, and a failed lookup ends
// the proposal there. The payload carries just the id.
Result<Proposal> propose_delete_project(App& app, const SortedJson& args) {
  auto id = QTRY(required_text(args, "id"));
  Project p = QTRY(get_project(app.db, id));
  return Proposal{SortedJson{{"id", id}}, SortedJson{{"name", p.name}, {"destructive", true}}};
}

Result<Outcome> apply_create_project(App& app, Tx& tx, const SortedJson& p) {
  ProjectCreate c;
  c.name = QTRY(required_text(p, "name"));
  c.color = text_of(p, "color");
  c.client_name = text_of(p, "client_name");
  c.description = text_of(p, "description");
  c.keywords = text_of(p, "keywords");
  // The fields were read from JSON, so they are checked here before the insert; a failed check
  // returns before the transaction has been used.
  QTRY(check_project_create(c));
  Project project = QTRY(insert_project(tx, app.now(), c));
  return Outcome{value_of(project), SortedJson{{"type", "delete_project"}, {"id", project.id}}};
}

// Shared by update and archive. The previous record is read in the same transaction and before the
// update, so the undo goes back to the state at the moment of applying, not the one seen when the
// action was proposed.
Result<Outcome> patch_project(Tx& tx, const SortedJson& p, const ProjectPatch& patch) {
  auto id = QTRY(required_text(p, "id"));
  Project prev = QTRY(get_project(tx, id));
  Project project = QTRY(update_project_row(tx, id, patch));
  return Outcome{value_of(project), SortedJson{{"type", "restore_project"}, {"prev", value_of(prev)}}};
}

Result<Outcome> apply_update_project(App&, Tx& tx, const SortedJson& p) {
  const auto* po = member(p, "patch");
  // A missing patch, or one that is no object, counts as empty. In the fields below a null is read
  // as absent by text_of, so null and a missing member give the same patch.
  SortedJson o = po && po->is_object() ? *po : SortedJson::object();
  ProjectPatch patch;
  patch.name = text_of(o, "name");
  patch.color = text_of(o, "color");
  patch.client_name = text_of(o, "client_name");
  patch.description = text_of(o, "description");
  patch.keywords = text_of(o, "keywords");
  QTRY(check_project_patch(patch));
  return patch_project(tx, p, patch);
}

Result<Outcome> apply_archive_project(App&, Tx& tx, const SortedJson& p) {
  // Sets nothing but the archived flag, then takes the same route as an update and so writes the
  // same restore_project undo.
  ProjectPatch patch;
  patch.archived = bool_of(p, "archived").value_or(true);
  return patch_project(tx, p, patch);
}

// The project's notes go with it, and their attachment files once that has committed.
Result<AppliedAction> apply_delete_project(App& app, const SortedJson& p, const RecordFn& record) {
  auto id = QTRY(required_text(p, "id"));
  AppliedAction applied;
  // This action is applied whole instead of being handed a transaction, because the attachment
  // files have to be dealt with around the commit. The first lambda lists the files by project id,
  // the second does the database work.
  QTRY(delete_with_attachment_files(
      app, [&](Tx& tx) { return project_attachment_files(tx, id); },
      [&](Tx& tx) -> Status {
        // Read before the delete, as the undo record needs the row that is about to go.
        Project prev = QTRY(get_project(tx, id));
        QTRY(delete_project_row(tx, id));
        Outcome o{SortedJson{{"id", id}}, SortedJson{{"type", "noop_recreate_project"}, {"prev", value_of(prev)}}};
        // The action is recorded in the transaction that deletes the project, and an error from
        // record leaves the lambda just as a failed delete would. The result is assigned to the
        // captured variable because the lambda itself returns a Status.
        applied = QTRY(record(tx, o));
        return {};
      }));
  return applied;
}

// Takes back a creation, but refuses once the project holds content: with one task added since,
// the count is 1 and the user is told to empty it first. The count and the delete share the
// transaction.
Status undo_delete_project(App&, Tx& tx, const SortedJson& undo, std::vector<AttachmentFile>&) {
  auto project_id = QTRY(undo_row_id(undo));
  QTRY(get_project(tx, project_id));
  if (QTRY(project_content_count(tx, project_id)) != 0)
    return AppError::ai("the project is no longer empty; move or delete its tasks, rules and notes first");
  return delete_project_row(tx, project_id);
}

// Writes the previous record back over the row, whether an update or an archive changed it. The
// record keeps archived as a number and the patch wants a bool, hence the comparison with 0.
Status undo_restore_project(App&, Tx& tx, const SortedJson& undo, std::vector<AttachmentFile>&) {
  auto prev = QTRY(read_prev<Project>(undo));
  ProjectPatch patch;
  patch.name = prev.name;
  patch.color = prev.color;
  patch.position = prev.position;
  patch.archived = prev.archived != 0;
  patch.client_name = prev.client_name;
  patch.description = prev.description;
  patch.keywords = prev.keywords;
  QTRY(update_project_row(tx, prev.id, patch));
  return {};
}

}  // namespace

// Registers the rows that the action table collects. Update and archive name the same undo type
// and the same event because both end in patch_project.
void add_project_actions(ActionRows& rows) {
  ActionRow create = data_action("create_project", propose_create_project, apply_create_project, {"delete_project"});
  create.events = {std::string(event::kProjectCreated)};
  rows.actions.push_back(std::move(create));
  ActionRow update = data_action("update_project", propose_update_project, apply_update_project, {"restore_project"});
  update.events = {std::string(event::kProjectUpdated)};
  rows.actions.push_back(std::move(update));
  ActionRow archive = data_action("archive_project", propose_archive_project, apply_archive_project, {"restore_project"});
  archive.events = {std::string(event::kProjectUpdated)};
  rows.actions.push_back(std::move(archive));
  // The apply slot is null because apply_whole is set on the next line; the table check accepts a
  // data action with exactly one of the two. The final true makes the action always ask.
  ActionRow remove = data_action("delete_project", propose_delete_project, nullptr, {"noop_recreate_project"}, true);
  remove.apply_whole = apply_delete_project;
  // The project's notes go with it; a Notes screen open beside the chat reads its list again.
  remove.events = {std::string(event::kProjectDeleted), std::string(event::kNoteDeleted)};
  rows.actions.push_back(std::move(remove));

  rows.undos.push_back(data_undo("delete_project", undo_delete_project));
  rows.undos.push_back(data_undo("restore_project", undo_restore_project));
  // This undo type has a refusal text in place of a handler. The row is still needed, since the
  // table check reports an undo type that an action names and no row covers.
  UndoRow deleted;
  deleted.type = "noop_recreate_project";
  deleted.refused = "Restoring a deleted project is not supported";
  rows.undos.push_back(std::move(deleted));
}

}  // namespace quillo::ai
