/*
 * Carries out what the model asks for, finding most actions in tables of rows instead of branching
 * on each name. Read-only tools run at once through run_inline_tool; other requests become a
 * ProposedAction, which apply_proposal later sends down the data or the runtime path by its row's
 * kind. Both paths store an applied action with its result and an undo payload, and
 * undo_applied_action parses that payload to find the handler that reverses it. Database changes
 * are committed together with their record, while runtime effects happen outside a transaction.
 */
#include "ai/dispatch.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "ai/actions/action.hpp"
#include "ai/actions/common.hpp"
#include "app/event_names.hpp"
#include "app/events.hpp"
#include "db/actions.hpp"
#include "db/projects.hpp"
#include "db/tasks.hpp"
#include "desktop/system_stats.hpp"
#include "ipc/text_limits.hpp"
#include "media/attachment_files.hpp"
#include "model/days.hpp"
#include "model/json_forms.hpp"
#include "model/utf8.hpp"
#include "platform/notification_monitor.hpp"

namespace quillo::ai {

// ---- shared helpers

std::string truncate_chars(std::string_view text, std::size_t n) {
  // Counts decoded characters, not bytes, and cuts only when more text follows the nth. For "añb"
  // and n = 2 the index stands at byte 3 when the count is reached, giving "añ". Malformed input
  // is decoded leniently instead of failing.
  std::size_t count = 0, i = 0;
  while (i < text.size()) {
    if (count == n) return std::string(text.substr(0, i));
    i += utf8::decode(text, i, utf8::Lossy).length;
    ++count;
  }
  return std::string(text);
}

Result<std::optional<Project>> find_project(const Db& db, const std::string& text) {
  // An id match wins over a name. Any failure of this lookup, whatever its cause, falls through to
  // the names.
  if (auto by_id = get_project(db, text); by_id.ok()) return std::optional<Project>{std::move(by_id).value()};
  auto open = QTRY(select_projects(db, false));
  // Folds ASCII letters only ('A' is 65, plus 32 gives 'a'), so "É" and "é" remain different
  // names.
  auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c; };
  for (auto& p : open) {
    // Equal sizes are what let the loop below index both strings with the same i; ASCII folding
    // does not change a length.
    if (p.name.size() != text.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < text.size() && same; ++i)
      same = lower(static_cast<unsigned char>(p.name[i])) == lower(static_cast<unsigned char>(text[i]));
    if (same) return std::optional<Project>{std::move(p)};
  }
  // No match is an empty optional, not an error, so each caller decides what that means. With
  // equal names, the first in the list is taken.
  return std::optional<Project>{};
}

bool is_inline_tool(std::string_view name) {
  const auto& names = inline_tool_names();
  return std::find(names.begin(), names.end(), name) != names.end();
}

// An unknown name gives false, so apply_proposal passes it to apply_action, which refuses it with
// an error.
bool is_runtime_action(std::string_view t) {
  const ActionRow* row = find_action(t);
  return row && row->kind == ActionKind::Runtime;
}

// False for an unknown name as well; refusing those is left to propose_action.
bool needs_confirmation(std::string_view t) {
  const ActionRow* row = find_action(t);
  return row && row->always_asks;
}

// ---- read-only tools

namespace {

// The short form of a task that the model sees. A missing estimate is written as null, so the key
// is present either way.
SortedJson task_summary(const Task& t) {
  return SortedJson{{"id", t.id},
                    {"title", t.title},
                    {"status", t.status},
                    {"priority", t.priority},
                    {"scheduled_for_date", opt_json(t.scheduled_for_date)},
                    {"deadline_at", opt_json(t.deadline_at)},
                    {"estimated_minutes", t.estimated_minutes ? SortedJson(*t.estimated_minutes) : SortedJson(nullptr)},
                    {"project_id", t.project_id}};
}

Result<SortedJson> list_tasks_tool(App& app, const SortedJson& args) {
  std::string filter = text_of(args, "filter").value_or("today");
  SortedJson tasks = SortedJson::array();
  // Captures by reference, so count and list reflect the moment of the call. That lets the early
  // return below share it and report an empty list.
  auto answer = [&] { return SortedJson{{"count", tasks.size()}, {"filter", filter}, {"tasks", tasks}}; };
  TaskFilter f;
  if (auto project = text_of(args, "project")) {
    auto found = QTRY(find_project(app.db, *project));
    // An unknown project is answered with zero tasks, not with an error.
    if (!found) return answer();
    f.project_id = found->id;
  }
  std::string today = today_string(*app.clock);
  bool upcoming = filter == "upcoming", overdue = filter == "overdue";
  // Any word other than the four known filters is taken as a day and passed on as the date.
  // "upcoming" and "overdue" leave the date unset, because the loop below has to pick their tasks
  // out of the wider selection.
  if (filter == "today") f.date = today;
  else if (filter != "all" && !upcoming && !overdue) f.date = filter;
  for (const auto& t : QTRY(select_tasks(app.db, f))) {
    // An unset day becomes an empty string, which sorts before any other text. The parse check,
    // not the comparison, therefore has to keep undated tasks out of "overdue".
    const std::string day = t.scheduled_for_date.value_or("");
    if (upcoming && !(parse_day_text(day) && day > today)) continue;
    // Days are compared as text, which holds only while day strings sort in date order. A task
    // planned for today is neither upcoming nor overdue, and overdue also demands an unfinished
    // status.
    if (overdue && !(parse_day_text(day) && day < today && (t.status == "todo" || t.status == "in_progress"))) continue;
    tasks.push_back(task_summary(t));
  }
  return answer();
}

SortedJson notifications_tool(App& app, const SortedJson& args) {
  std::uint32_t within = 86400;
  if (auto w = int_of(args, "within_secs"); w && *w >= 0) within = static_cast<std::uint32_t>(*w);
  std::int64_t limit = 50;
  // A limit of 900 becomes 500, 0 asks for none, and a negative one is ignored in favour of 50.
  if (auto l = int_of(args, "limit"); l && *l >= 0) limit = std::min<std::int64_t>(*l, 500);
  SortedJson list = SortedJson::array();
  auto monitor = app.state<platform::NotificationMonitor>();
  bool supported = monitor && monitor->inbox().state() != sysnotif::Inbox::State::Unsupported;
  // Stays null when notifications can be read; otherwise it tells the model why the list is empty.
  SortedJson hint = nullptr;
  if (!monitor) hint = "the notification listener is not running";
  else if (!supported) hint = monitor->inbox().reason();
  if (supported) {
    // Other applications' words reach the model only as data inside this result.
    for (const auto& n : monitor->inbox().recent(monitor->clock().now(), std::chrono::seconds(within),
                                                 static_cast<std::size_t>(limit)))
      list.push_back(SortedJson(sysnotif::notification_json(n)));
  }
  // Both flags carry the same value; no separate permission check is made here.
  return SortedJson{{"supported", supported},
                    {"permission_granted", supported},
                    {"permission_hint", hint},
                    {"count", list.size()},
                    {"notifications", list}};
}

}  // namespace

// The names are matched here by hand, apart from the list behind is_inline_tool, so a tool added
// to that list needs a branch here too.
Result<SortedJson> run_inline_tool(App& app, const std::string& name, const SortedJson& args) {
  if (name == "list_tasks") return list_tasks_tool(app, args);
  if (name == "read_system_notifications") return notifications_tool(app, args);
  if (name == "read_system_stats") {
    auto sampler = app.state_or_make<SystemStatsState>();
    return SortedJson(system_stats_json(sampler->collect()));
  }
  return AppError::ai("not an inline tool: " + name);
}

// ---- proposals

Result<ProposedAction> propose_action(App& app, const std::string& name, SortedJson args) {
  if (name == "list_tasks") return AppError::ai("list_tasks is read-only - handled inline by chat loop");
  const ActionRow* row = find_action(name);
  if (!row) return AppError::ai("unknown tool: " + utf8::echo(name));
  // The model's texts reach the store as the page's do: within the same limits.
  if (auto too_long = check_text_lengths(args)) return std::move(*too_long);
  // Drafts the payload and preview. The tool's name is kept as the action type, by which the apply
  // functions find the row again.
  Proposal m = QTRY(row->propose(app, args));
  return ProposedAction{new_id(), name, std::move(m.payload), std::move(m.preview)};
}

// ---- applying

namespace {

// Compact output with non-ASCII text left as it is. The replace handler substitutes invalid UTF-8;
// the library's default would throw while the record is being written.
std::string dump_sorted(const SortedJson& v) { return v.dump(-1, ' ', false, SortedJson::error_handler_t::replace); }

SortedJson applied_value(const AppliedAction& a) { return SortedJson(write_applied_action_value(a)); }

}  // namespace

Result<SortedJson> apply_action(App& app, const ProposedAction& action,
                                const std::optional<std::string>& chat_message_id) {
  const std::string& type = action.action_type;
  const ActionRow* row = find_action(type);
  if (!row || row->kind != ActionKind::Data) return AppError::ai("apply unsupported: " + type);
  // Writes the applied record inside whichever transaction it is given, so a row with apply_whole
  // can store it along with its own changes. It refers to locals of this call and must not be kept
  // beyond it.
  RecordFn record = [&](Tx& tx, const Outcome& o) {
    return insert_applied_action(tx, app.now(), type, dump_sorted(o.result), dump_sorted(o.undo), chat_message_id);
  };
  if (row->apply_whole) return applied_value(QTRY(row->apply_whole(app, action.payload, record)));
  // Each step returns early on failure, before the commit, so neither the change nor its record is
  // kept on its own.
  auto tx = QTRY(db_begin_transaction(app.db));
  Outcome o = QTRY(row->apply(app, tx, action.payload));
  AppliedAction applied = QTRY(record(tx, o));
  QTRY(tx.commit());
  return applied_value(applied);
}

Result<SortedJson> apply_runtime(App& app, const ProposedAction& action,
                                 const std::optional<std::string>& chat_message_id) {
  const std::string& type = action.action_type;
  const ActionRow* row = find_action(type);
  if (!row || row->kind != ActionKind::Runtime) return AppError::ai("apply_runtime unsupported: " + type);
  // The effect comes first because its outcome supplies the result and undo payload to be
  // recorded. If it fails, no record is written.
  Outcome o = QTRY(row->act(app, action.payload));
  auto applied = QTRY(insert_applied_action(app.db, app.now(), type, dump_sorted(o.result), dump_sorted(o.undo),
                                            chat_message_id));
  return applied_value(applied);
}

Result<SortedJson> apply_proposal(App& app, const ProposedAction& action,
                                  const std::optional<std::string>& chat_message_id) {
  if (is_runtime_action(action.action_type)) return apply_runtime(app, action, chat_message_id);
  return apply_action(app, action, chat_message_id);
}

// Sends the row's own events first, then the task update, which goes out even for a name without a
// row. Failed sends are ignored.
void emit_domain_event(App& app, std::string_view t) {
  if (const ActionRow* row = find_action(t))
    for (const auto& name : row->events) (void)emit_app_event(app, name);
  (void)emit_app_event(app, event::kTaskUpdated);
}

// ---- undo

Status undo_applied_action(App& app, const std::string& applied_id) {
  AppliedAction row = QTRY(get_applied_action(app.db, applied_id));
  // An early answer for the plain case. Two undos running at once could both pass it, so the
  // claims further down are what decides.
  if (row.undone_at) return AppError::ai("this action was already undone");
  SortedJson undo;
  try {
    // Parsing throws on malformed text; the catch turns that into an ordinary error before
    // anything is claimed or changed.
    undo = SortedJson::parse(row.undo_payload);
  } catch (const SortedJson::exception& e) {
    return AppError::json(e.what());
  }
  std::string type = text_of(undo, "type").value_or("");
  const UndoRow* handler = find_undo(type);
  // Some undo types carry a fixed refusal text. They stop here, leaving the record unclaimed.
  if (handler && !handler->refused.empty()) return AppError::ai(handler->refused);
  if (handler && handler->kind == ActionKind::Runtime) {
    // Claimed first, so two undos at once cannot both act; given back when the effect fails.
    if (!QTRY(claim_applied_action_undo(app.db, app.now(), applied_id)))
      return AppError::ai("this action was already undone");
    if (auto st = handler->act(app, undo); !st.ok()) {
      (void)release_applied_action_undo(app.db, applied_id);
      return st;
    }
    return {};
  }
  // The revert and the mark commit together: a failed step leaves the record not undone.
  auto tx = QTRY(db_begin_transaction(app.db));
  if (!QTRY(claim_applied_action_undo(tx, app.now(), applied_id))) return AppError::ai("this action was already undone");
  // Checked after the claim, yet the record does not stay marked as undone: returning here leaves
  // the transaction uncommitted.
  if (!handler) return AppError::ai("unknown undo type " + type);
  // The revert only collects files to delete. They are removed after the commit, since a failed
  // transaction can bring rows back but not deleted files.
  std::vector<AttachmentFile> doomed;
  QTRY(handler->revert(app, tx, undo, doomed));
  QTRY(tx.commit());
  remove_attachment_files(app, doomed);
  return {};
}

}  // namespace quillo::ai
