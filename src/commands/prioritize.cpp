/*
 * Ranks the day's open tasks with an AI provider and, in a separate command, writes an accepted
 * ranking. The first command gathers the tasks and their projects from the database, sends them as
 * labelled JSON, and passes the parsed answer through a check against the ids that were sent. It
 * leaves the tasks as they are, so the items have to come back through apply_prioritization to
 * take effect.
 */
#include "commands/prioritize.hpp"

#include <set>

#include "ai/assistants.hpp"
#include "ai/config.hpp"
#include "db/day_plan.hpp"
#include "ipc/args_reader.hpp"
#include "ipc/table.hpp"
#include "log/log.hpp"
#include "model/days.hpp"
#include "model/json.hpp"
#include "model/json_forms.hpp"

namespace quillo {

struct PrioritizationArgs {
  std::vector<PrioritizationItem> items;
};
QUILLO_DESCRIBE_CALL(PrioritizationArgs, QUILLO_ARG(PrioritizationArgs, items, "items"));

namespace {

constexpr const char* kPrioritizeTarget = "quillo_lib::commands::prioritize";

Result<Json> ai_prioritize_today(CallContext& ctx, const Json&) {
  const Db& db = required_db(ctx);
  auto tasks = QTRY(select_open_tasks_of_day(db, today_string(*ctx.app.clock)));
  // Answered before a provider is resolved, so a day without tasks needs no AI set up and makes no
  // request.
  if (tasks.empty()) return Json(PrioritizationResult{{}, std::string(ai::kNothingToday)});

  // Each project once; one that cannot be read is left out of the prompt.
  std::set<std::string> project_ids;
  for (const auto& t : tasks) project_ids.insert(t.project_id);
  Json projects = Json::array();
  for (const auto& id : project_ids) {
    auto brief = select_project_brief(db, id);
    // Both layers are tested: the read can fail, and it can succeed without finding a row. Neither
    // stops the ranking, and the tasks below still carry their project_id and project_name.
    if (!brief || !brief.value()) continue;
    const auto& p = *brief.value();
    projects.push_back(
        Json{{"id", p.id}, {"name", p.name}, {"description", json_or_null(p.description)}, {"keywords", json_or_null(p.keywords)}});
  }
  Json briefs = Json::array();
  // The ids put in the prompt, kept so that check_plan can hold the model's answer against them.
  std::set<std::string> task_ids;
  for (const auto& t : tasks) {
    task_ids.insert(t.id);
    briefs.push_back(Json{{"id", t.id},
                          {"title", t.title},
                          {"project_id", t.project_id},
                          {"project_name", t.project_name},
                          {"priority", t.priority},
                          {"estimated_minutes", t.estimated_minutes ? Json(*t.estimated_minutes) : Json()},
                          {"deadline_at", json_or_null(t.deadline_at)},
                          {"notes_excerpt", json_or_null(ai::notes_excerpt(t.notes))}});
  }

  auto provider = QTRY(ai::resolve_provider(ctx.app));
  log::debug(kPrioritizeTarget, "prioritize today", {{"provider", provider->name()}, {"tasks", tasks.size()}});
  auto answer = QTRY(provider->complete(ai::prompts::prioritize_today,
                                        ai::labelled_user_text(projects, "TODAY'S TASKS:", briefs)));
  auto plan = QTRY(ai::read_plan_answer(answer));
  return Json(ai::check_plan(std::move(plan), task_ids));
}

Result<Json> apply_prioritization(CallContext& ctx, const Json& args) {
  const Db& db = required_db(ctx);
  auto items = read_call_args<PrioritizationArgs>(ctx, args).items;
  // A priority the rest of the app cannot show is refused before anything is written.
  for (const auto& it : items)
    if (it.priority < 1 || it.priority > 4)
      return AppError::bad_input("priority must be 1 to 4, got " + std::to_string(it.priority));
  // The whole list has passed the range check by now: priorities 2, 3, 5 are refused at the 5,
  // with none of them written.
  return unit_result_to_ipc_result(apply_plan_items(db, items));
}

}  // namespace

void register_prioritize_commands(CommandTable& table) {
  table.add("ai_prioritize_today", RunMode::Blocking, ai_prioritize_today).takes().answers<PrioritizationResult>();
  table.add("apply_prioritization", RunMode::Task, apply_prioritization).takes<PrioritizationArgs>().answers<std::nullptr_t>();
}

}  // namespace quillo
