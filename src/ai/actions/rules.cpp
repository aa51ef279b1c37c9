// The recurring rule actions: update and delete, and the undo records they write.
#include "ai/actions/common.hpp"
#include "db/recurring.hpp"
#include "model/checks.hpp"
#include "model/weekdays.hpp"

namespace quillo::ai {

namespace {

// The patch is passed on as the model wrote it and is read field by field in rule_patch_from when
// the proposal is applied. The rule is loaded here for its title and for the existing record in
// the payload.
Result<Proposal> propose_update_rule(App& app, const SortedJson& args) {
  auto id = QTRY(required_text(args, "id"));
  RecurringRule r = QTRY(get_recurring_rule(app.db, id));
  return Proposal{SortedJson{{"id", id}, {"existing", value_of(r)}, {"patch", args}},
                  SortedJson{{"id", id}, {"title", r.title_template}, {"patch", args}}};
}

Result<Proposal> propose_delete_rule(App& app, const SortedJson& args) {
  auto id = QTRY(required_text(args, "id"));
  RecurringRule r = QTRY(get_recurring_rule(app.db, id));
  return Proposal{SortedJson{{"id", id}}, SortedJson{{"title", r.title_template}}};
}

// Turns the model's loose object into a patch. Minutes and day of month have three states: with
// "estimated_minutes" 45 sets it, null clears it, and leaving it out keeps the old value. Title,
// priority, freq and active have two, so a null there is the same as leaving the member out.
RecurringPatch rule_patch_from(const SortedJson& patch_obj) {
  // The conditional makes a temporary copy, which the const reference keeps alive to the end of
  // the function. The pointer that member returns into it below depends on that.
  const SortedJson& o = patch_obj.is_object() ? patch_obj : SortedJson::object();
  RecurringPatch patch;
  patch.title_template = text_of(o, "title_template");
  patch.estimated_minutes = clearable_int(o, "estimated_minutes");
  patch.priority = int_of(o, "priority");
  patch.freq = text_of(o, "freq");
  // Absent keeps the weekdays, a list such as [1, "x", 3] sets 1 and 3, and anything else, null
  // included, clears them.
  if (const auto* w = member(o, "weekdays")) {
    patch.weekdays = w->is_array() ? Clearable<std::vector<std::int64_t>>::set(int_list(*w))
                                   : Clearable<std::vector<std::int64_t>>::clear();
  }
  patch.day_of_month = clearable_int(o, "day_of_month");
  patch.active = bool_of(o, "active");
  return patch;
}

Result<Outcome> apply_update_rule(App&, Tx& tx, const SortedJson& p) {
  auto id = QTRY(required_text(p, "id"));
  // Read before the update and in the same transaction, so the undo record holds the rule as it
  // was just before this change.
  RecurringRule prev = QTRY(get_recurring_rule(tx, id));
  const auto* patch = member(p, "patch");
  // Without a patch member a null JSON value is passed, which rule_patch_from treats as an empty
  // object, giving a patch that sets nothing.
  RecurringPatch change = rule_patch_from(patch ? *patch : SortedJson());
  QTRY(check_recurring_patch(change));
  RecurringRule rule = QTRY(update_recurring_rule_row(tx, id, change));
  return Outcome{value_of(rule), SortedJson{{"type", "restore_recurring"}, {"prev", value_of(prev)}}};
}

// The undo record carries the whole rule, because after the delete there is no row left to read it
// from.
Result<Outcome> apply_delete_rule(App&, Tx& tx, const SortedJson& p) {
  auto id = QTRY(required_text(p, "id"));
  RecurringRule prev = QTRY(get_recurring_rule(tx, id));
  QTRY(delete_recurring_rule_row(tx, id));
  return Outcome{SortedJson{{"id", id}}, SortedJson{{"type", "recreate_recurring"}, {"prev", value_of(prev)}}};
}

// Puts back more than an update can change, time_of_day among it, so the row follows the saved
// record. Values that were empty are cleared, not merely left out of the patch; leaving them out
// would keep what the update had set.
Status undo_restore_rule(App&, Tx& tx, const SortedJson& undo, std::vector<AttachmentFile>&) {
  auto prev = QTRY(read_prev<RecurringRule>(undo));
  RecurringPatch patch;
  patch.title_template = prev.title_template;
  patch.priority = prev.priority;
  patch.freq = prev.freq;
  patch.estimated_minutes = set_or_clear(prev.estimated_minutes);
  patch.day_of_month = set_or_clear(prev.day_of_month);
  patch.time_of_day = set_or_clear(prev.time_of_day);
  patch.active = prev.active != 0;
  // The record holds weekdays as one text while the patch takes a list of integers, so the text is
  // split first.
  patch.weekdays = prev.weekdays ? Clearable<std::vector<std::int64_t>>::set(split_weekdays(*prev.weekdays))
                                 : Clearable<std::vector<std::int64_t>>::clear();
  QTRY(update_recurring_rule_row(tx, prev.id, patch));
  return {};
}

// The row is gone, so this inserts a rule from the saved fields instead of patching one. The old
// id is not passed along.
Status undo_recreate_rule(App& app, Tx& tx, const SortedJson& undo, std::vector<AttachmentFile>&) {
  auto prev = QTRY(read_prev<RecurringRule>(undo));
  RecurringCreate c;
  c.project_id = prev.project_id;
  c.title_template = prev.title_template;
  c.estimated_minutes = prev.estimated_minutes;
  c.priority = prev.priority;
  c.freq = prev.freq;
  c.day_of_month = prev.day_of_month;
  c.time_of_day = prev.time_of_day;
  if (prev.weekdays) c.weekdays = split_weekdays(*prev.weekdays);
  // The start date handed over is the day the deleted rule was next due to spawn, not the day of
  // the undo.
  c.start_date = prev.next_spawn_date;
  QTRY(insert_recurring_rule(tx, app.now(), c));
  return {};
}

}  // namespace

// Deleting passes true and so always asks, while an update does not. The undo types named here
// must match the type texts written by the apply functions above and the two undo rows below.
void add_rule_actions(ActionRows& rows) {
  rows.actions.push_back(
      data_action("update_recurring_rule", propose_update_rule, apply_update_rule, {"restore_recurring"}));
  rows.actions.push_back(
      data_action("delete_recurring_rule", propose_delete_rule, apply_delete_rule, {"recreate_recurring"}, true));

  rows.undos.push_back(data_undo("restore_recurring", undo_restore_rule));
  rows.undos.push_back(data_undo("recreate_recurring", undo_recreate_rule));
}

}  // namespace quillo::ai
