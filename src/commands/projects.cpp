/*
 * Serves the commands that list, create, duplicate, update and delete projects. Each handler asks
 * for the database first and then reads its arguments; create and update also check the input
 * before a row function writes it. QTRY ends a handler at the first error, so input that fails its
 * check does not reach the write. Deletion goes through the attachment helper instead, since files
 * on disk have to follow the rows.
 */
#include "commands/projects.hpp"

#include "commands/note_attachments.hpp"
#include "db/projects.hpp"
#include "ipc/args_reader.hpp"
#include "ipc/call_args.hpp"
#include "ipc/table.hpp"
#include "ipc/text_limits.hpp"
#include "model/checks.hpp"
#include "model/json_forms.hpp"

namespace quillo {

QUILLO_DESCRIBE_INPUT(ProjectCreate);
QUILLO_DESCRIBE_PATCH(ProjectPatch);
struct ListProjectsArgs {
  OptBool include_archived;
};
QUILLO_DESCRIBE_CALL(ListProjectsArgs, QUILLO_ARG(ListProjectsArgs, include_archived, "includeArchived"));


Result<Json> list_projects(CallContext& ctx, const Json& args) {
  const Db& db = required_db(ctx);
  // A missing flag counts as false, so archived projects have to be asked for.
  bool include_archived = read_call_args<ListProjectsArgs>(ctx, args).include_archived.value_or(false);
  return Json(QTRY(select_projects(db, include_archived)));
}

Result<Json> create_project(CallContext& ctx, const Json& args) {
  const Db& db = required_db(ctx);
  auto input = read_call_args<InputArgs<ProjectCreate>>(ctx, args).input;
  QTRY(check_project_create(input));
  return Json(QTRY(insert_project(db, ctx.app.now(), input)));
}

Result<Json> duplicate_project(CallContext& ctx, const Json& args) {
  const Db& db = required_db(ctx);
  auto id = read_call_args<IdArgs>(ctx, args).id;
  Project source = QTRY(get_project(db, id));
  // Five fields are carried over. Any other field of ProjectCreate keeps its default, so a field
  // added there is not copied until it is named here.
  ProjectCreate copy;
  copy.name = name_of_copy(source.name);
  copy.color = source.color;
  copy.client_name = source.client_name;
  copy.description = source.description;
  copy.keywords = source.keywords;
  return Json(QTRY(insert_project(db, ctx.app.now(), copy)));
}

Result<Json> update_project(CallContext& ctx, const Json& args) {
  const Db& db = required_db(ctx);
  auto [id, patch] = read_call_args<PatchArgs<ProjectPatch>>(ctx, args);
  // The check sees the patch alone, not the stored row, so a rule that ties a patched field to an
  // unpatched one cannot be tested at this point.
  QTRY(check_project_patch(patch));
  return Json(QTRY(update_project_row(db, id, patch)));
}

Result<Json> delete_project(CallContext& ctx, const Json& args) {
  // Called for its check alone: the handle is not used, as the helper below is given ctx.app and
  // hands a transaction to both callbacks.
  required_db(ctx);
  auto id = read_call_args<IdArgs>(ctx, args).id;
  // The project's notes go with it, and their attachment files once that has committed.
  QTRY(delete_with_attachment_files(
      ctx.app, [&](Tx& tx) { return project_attachment_files(tx, id); },
      [&](Tx& tx) { return delete_project_row(tx, id); }));
  return Json();
}

void register_project_commands(CommandTable& table) {
  table.add("list_projects", RunMode::Task, list_projects).takes<ListProjectsArgs>().answers<std::vector<Project>>();
  table.add("create_project", RunMode::Task, create_project).takes<InputArgs<ProjectCreate>>().answers<Project>();
  table.add("duplicate_project", RunMode::Task, duplicate_project).takes<IdArgs>().answers<Project>();
  table.add("update_project", RunMode::Task, update_project).takes<PatchArgs<ProjectPatch>>().answers<Project>();
  table.add("delete_project", RunMode::Task, delete_project).takes<IdArgs>().answers<std::nullptr_t>();
}

}  // namespace quillo
