/*
 * Lists, creates and deletes saved views, and announces the two kinds of change. An event goes out
 * only after its database write has succeeded, and its result is ignored, so a failed event does
 * not fail the command.
 */
#include "commands/saved_views.hpp"

#include "app/event_names.hpp"
#include "db/saved_views.hpp"
#include "ipc/args_reader.hpp"
#include "ipc/call_args.hpp"
#include "ipc/table.hpp"
#include "model/checks.hpp"
#include "model/json_forms.hpp"

namespace quillo {


Result<Json> list_saved_views(CallContext& ctx, const Json&) {
  const Db& db = required_db(ctx);
  return Json(QTRY(select_saved_views(db)));
}

struct CreateSavedViewArgs {
  std::string name;
  std::string filter_json;
};
QUILLO_DESCRIBE_CALL(CreateSavedViewArgs, QUILLO_ARG(CreateSavedViewArgs, name, "name"),
                     QUILLO_ARG(CreateSavedViewArgs, filter_json, "filterJson"));

Result<Json> create_saved_view(CallContext& ctx, const Json& args) {
  const Db& db = required_db(ctx);
  // Bound by position: both members are strings, so swapping them in CreateSavedViewArgs would
  // still compile and store the name as the filter.
  auto [name, filter_json] = read_call_args<CreateSavedViewArgs>(ctx, args);
  QTRY(check_saved_view(name, filter_json));
  // Converted to JSON once, so the event and the answer carry the same view.
  Json view = QTRY(insert_saved_view(db, ctx.app.now(), name, filter_json));
  (void)emit_json_event(ctx.app, event::kSavedViewCreated, view);
  return view;
}

Result<Json> delete_saved_view(CallContext& ctx, const Json& args) {
  const Db& db = required_db(ctx);
  auto id = read_call_args<IdArgs>(ctx, args).id;
  QTRY(delete_saved_view_row(db, id));
  (void)emit_string_event(ctx.app, event::kSavedViewDeleted, id);
  return Json();
}

void register_saved_view_commands(CommandTable& table) {
  table.add("list_saved_views", RunMode::Task, list_saved_views).takes().answers<std::vector<SavedView>>();
  table.add("create_saved_view", RunMode::Task, create_saved_view).takes<CreateSavedViewArgs>().answers<SavedView>();
  table.add("delete_saved_view", RunMode::Task, delete_saved_view).takes<IdArgs>().answers<std::nullptr_t>();
}

}  // namespace quillo
