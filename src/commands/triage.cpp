/*
 * Answers a batch of notifications from stored verdicts where there are some, asks the model
 * provider about the rest, and stores what it accepts. The notification key ties the steps
 * together: it finds the stored verdict, matches the model's answer to what was sent, and names
 * the row that the promote, dismiss and restore commands change. Those commands work on the
 * database alone, so only the batch command can wait on a provider and runs as Blocking.
 */
#include "commands/triage.hpp"

#include <map>
#include <set>

#include "ai/assistants.hpp"
#include "ai/config.hpp"
#include "db/projects.hpp"
#include "db/triage.hpp"
#include "ipc/args_reader.hpp"
#include "ipc/table.hpp"
#include "log/log.hpp"
#include "model/json.hpp"
#include "model/json_forms.hpp"

namespace quillo {

// The counts describe the input, not the output. cached is the number of distinct keys with a
// stored verdict; fresh is the number of notifications sent to the model, answered or not. With
// five notifications, two of them stored, and a model that answers two of the other three,
// suggestions holds 4, cached is 2 and fresh is 3.
struct TriageBatchResult {
  std::vector<TriageSuggestion> suggestions;
  std::uint64_t cached = 0;
  std::uint64_t fresh = 0;
};
QUILLO_DESCRIBE(TriageBatchResult, QUILLO_MEMBER(TriageBatchResult, suggestions), QUILLO_MEMBER(TriageBatchResult, cached),
                QUILLO_MEMBER(TriageBatchResult, fresh));
struct TriageArgs {
  std::vector<TriageNotification> notifications;
};
QUILLO_DESCRIBE_CALL(TriageArgs, QUILLO_ARG(TriageArgs, notifications, "notifications"));
struct TriageQueueArgs {
  bool only_pending = false;
};
QUILLO_DESCRIBE_CALL(TriageQueueArgs, QUILLO_ARG(TriageQueueArgs, only_pending, "onlyPending"));
struct TriagePromotedArgs {
  std::string notif_key;
  std::string task_id;
};
QUILLO_DESCRIBE_CALL(TriagePromotedArgs, QUILLO_ARG(TriagePromotedArgs, notif_key, "notifKey"),
                     QUILLO_ARG(TriagePromotedArgs, task_id, "taskId"));
struct NotifKeyArgs {
  std::string notif_key;
};
QUILLO_DESCRIBE_CALL(NotifKeyArgs, QUILLO_ARG(NotifKeyArgs, notif_key, "notifKey"));

namespace {

constexpr const char* kTriageTarget = "quillo_lib::commands::triage";

Json batch_result(std::vector<TriageSuggestion> suggestions, std::size_t cached, std::size_t fresh) {
  return answer_json(TriageBatchResult{std::move(suggestions), cached, fresh});
}

// Notification texts and project descriptions reach the model only inside the JSON arrays of the
// user text; its answer is read strictly and checked before anything is stored. Only counts are
// logged, never a notification's text.
Result<Json> ai_triage_notifications(CallContext& ctx, const Json& args) {
  const Db& db = required_db(ctx);
  auto notifications = read_call_args<TriageArgs>(ctx, args).notifications;
  // An empty batch ends before the store or the provider is touched, so it succeeds even where no
  // provider can be resolved.
  if (notifications.empty()) return batch_result({}, 0, 0);

  std::vector<std::string> keys;
  keys.reserve(notifications.size());
  for (const auto& n : notifications) keys.push_back(n.key);
  std::map<std::string, TriageSuggestion> cached;
  for (auto& s : QTRY(select_stored_verdicts(db, keys))) cached.insert_or_assign(s.key, std::move(s));

  // These pointers lead into notifications, so that vector must not grow, shrink or be moved from
  // while they are in use. A key that occurs twice without a stored verdict is listed, sent and
  // counted twice.
  std::vector<const TriageNotification*> uncached;
  for (const auto& n : notifications)
    if (!cached.contains(n.key)) uncached.push_back(&n);
  // Both counts are taken now because the extract calls at the end take entries out of the cached
  // map.
  const std::size_t cached_count = cached.size();
  const std::size_t fresh_count = uncached.size();

  std::map<std::string, TriageSuggestion> fresh;
  if (!uncached.empty()) {
    auto active = QTRY(select_projects(db, false));
    // Filled in the same loop as the JSON sent to the model, so the ids offered and the ids a
    // verdict is checked against are the same set.
    std::set<std::string> project_ids;
    Json projects = Json::array();
    for (const auto& p : active) {
      project_ids.insert(p.id);
      projects.push_back(Json{{"id", p.id},
                              {"name", p.name},
                              {"client_name", json_or_null(p.client_name)},
                              {"description", json_or_null(p.description)},
                              {"keywords", json_or_null(p.keywords)}});
    }
    // An error from here on fails the whole call: the stored verdicts already found are not
    // returned on their own.
    auto provider = QTRY(ai::resolve_provider(ctx.app));
    Json sent = Json::array();
    for (const auto* n : uncached) sent.push_back(*n);
    log::debug(kTriageTarget, "triage notifications",
               {{"provider", provider->name()}, {"fresh", fresh_count}, {"cached", cached_count}});
    auto answer =
        QTRY(provider->complete(ai::prompts::triage_notifications, ai::labelled_user_text(projects, "NOTIFICATIONS:", sent)));
    auto verdicts = QTRY(ai::read_triage_answer(answer));

    std::vector<std::pair<TriageNotification, TriageSuggestion>> rows;
    for (auto& v : verdicts) {
      auto checked = ai::check_verdict(std::move(v), project_ids);
      // Only a notification sent in this call can be answered.
      auto it = std::find_if(uncached.begin(), uncached.end(),
                             [&](const TriageNotification* n) { return n->key == checked.key; });
      // An answer under a key that was not sent is dropped without an error. If k1 and k2 were
      // sent and the model answers for k1 and k9, one row remains and k2 simply gets no
      // suggestion.
      if (it == uncached.end()) continue;
      // The row keeps a copy of the notification beside its verdict. When the model answers a key
      // twice, fresh holds the later verdict.
      rows.emplace_back(**it, checked);
      fresh.insert_or_assign(checked.key, checked);
    }
    // Stored in one call after the loop and before the reply is built, so a failure to store is
    // reported instead of handing out verdicts that were not kept.
    QTRY(store_verdicts(db, rows, format_rfc3339(ctx.app.now())));
  }

  // In input order, one suggestion per key at its first occurrence.
  std::vector<TriageSuggestion> out;
  // extract removes the entry it finds, which is what makes a repeated key come out once. For keys
  // a, b, a with a stored and b fresh, the output is a, b; the third lookup finds nothing in
  // either map.
  for (const auto& n : notifications) {
    if (auto c = cached.extract(n.key)) out.push_back(std::move(c.mapped()));
    else if (auto f = fresh.extract(n.key)) out.push_back(std::move(f.mapped()));
  }
  return batch_result(out, cached_count, fresh_count);
}

Result<Json> list_triage_queue(CallContext& ctx, const Json& args) {
  const Db& db = required_db(ctx);
  bool only_pending = read_call_args<TriageQueueArgs>(ctx, args).only_pending;
  return answer_json(QTRY(select_triage_queue(db, only_pending)));
}

Result<Json> mark_triage_promoted(CallContext& ctx, const Json& args) {
  const Db& db = required_db(ctx);
  // Bound by position: the key first, then the task id, as TriagePromotedArgs declares them. Both
  // are strings, so the compiler would not notice a swap.
  auto [key, task_id] = read_call_args<TriagePromotedArgs>(ctx, args);
  return unit_result_to_ipc_result(mark_triage_promoted_row(db, key, task_id, format_rfc3339(ctx.app.now())));
}

Result<Json> mark_triage_dismissed(CallContext& ctx, const Json& args) {
  const Db& db = required_db(ctx);
  auto key = read_call_args<NotifKeyArgs>(ctx, args).notif_key;
  return unit_result_to_ipc_result(mark_triage_dismissed_row(db, key, format_rfc3339(ctx.app.now())));
}

// The undo of a promotion or a dismissal: the item is pending again.
Result<Json> restore_triage_item(CallContext& ctx, const Json& args) {
  const Db& db = required_db(ctx);
  auto key = read_call_args<NotifKeyArgs>(ctx, args).notif_key;
  return unit_result_to_ipc_result(restore_triage_row(db, key));
}

Result<Json> clear_triage_history(CallContext& ctx, const Json&) {
  return unit_result_to_ipc_result(clear_triage_rows(required_db(ctx)));
}

}  // namespace

void register_triage_commands(CommandTable& table) {
  table.add("ai_triage_notifications", RunMode::Blocking, ai_triage_notifications).takes<TriageArgs>().answers<TriageBatchResult>();
  table.add("list_triage_queue", RunMode::Task, list_triage_queue).takes<TriageQueueArgs>().answers<std::vector<TriageQueueItem>>();
  table.add("mark_triage_promoted", RunMode::Task, mark_triage_promoted).takes<TriagePromotedArgs>().answers<std::nullptr_t>();
  table.add("mark_triage_dismissed", RunMode::Task, mark_triage_dismissed).takes<NotifKeyArgs>().answers<std::nullptr_t>();
  table.add("restore_triage_item", RunMode::Task, restore_triage_item).takes<NotifKeyArgs>().answers<std::nullptr_t>();
  table.add("clear_triage_history", RunMode::Task, clear_triage_history).takes().answers<std::nullptr_t>();
}

}  // namespace quillo
