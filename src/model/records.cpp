/*
 * Turns one stored row into one record struct: a decoder asks the row for its columns by name and
 * puts the values straight into a braced list. The lists fill plain aggregates by position, so
 * their order must follow the field order in records.hpp, whatever order a query selects its
 * columns in. Column names are spelled by hand here and also come from the record's description,
 * so a renamed field has to change in both.
 */
#include "model/records.hpp"

namespace quillo {

// The opt_ readers fill the std::optional fields and the plain readers the rest; a field that
// becomes optional needs its reader changed with it.
Project decode_project_row(const Row& r) {
  return {r.text("id"),          r.text("name"),         r.text("color"),
          r.opt_text("client_name"), r.i64("archived"),  r.i64("position"),
          r.text("created_at"),  r.opt_text("description"), r.opt_text("keywords")};
}

// Seventeen values for seventeen fields. Neighbours of one type, such as deadline_at and
// scheduled_for_date, would compile in either order, so a new field must go in at the same place
// here and in the struct.
Task decode_task_row(const Row& r) {
  return {r.text("id"),
          r.text("project_id"),
          r.text("title"),
          r.opt_text("notes"),
          r.opt_i64("estimated_minutes"),
          r.i64("actual_seconds"),
          r.i64("priority"),
          r.text("status"),
          r.opt_text("deadline_at"),
          r.opt_text("scheduled_for_date"),
          r.opt_text("recurring_rule_id"),
          r.opt_text("parent_task_id"),
          r.i64("position"),
          r.text("created_at"),
          r.opt_text("started_at"),
          r.opt_text("completed_at"),
          r.i64("pinned")};
}

Note decode_note_row(const Row& r) {
  return {r.text("id"),         r.opt_text("project_id"), r.text("title"), r.text("content"),
          r.text("created_at"), r.text("updated_at"),     r.i64("pinned")};
}

// Content comes before title, the reverse of a note; both are texts, so the compiler would accept
// them swapped.
NoteVersion decode_note_version_row(const Row& r) {
  return {r.text("id"), r.text("note_id"), r.text("content"), r.text("title"), r.text("created_at")};
}

NoteAttachment decode_note_attachment_row(const Row& r) {
  return {r.text("id"),          r.text("note_id"),   r.text("filename"),  r.text("mime_type"),
          r.i64("size_bytes"),   r.text("file_path"), r.text("created_at")};
}

RecurringRule decode_recurring_rule_row(const Row& r) {
  return {r.text("id"),
          r.text("project_id"),
          r.text("title_template"),
          r.opt_i64("estimated_minutes"),
          r.i64("priority"),
          r.text("freq"),
          r.opt_text("weekdays"),
          r.opt_i64("day_of_month"),
          r.opt_text("time_of_day"),
          r.text("next_spawn_date"),
          r.i64("active"),
          r.text("created_at")};
}

Habit decode_habit_row(const Row& r) {
  return {r.text("id"),       r.text("name"),     r.text("color"),    r.text("frequency"),
          r.opt_text("weekdays"), r.i64("active"), r.i64("position"), r.text("created_at")};
}

Skill decode_skill_row(const Row& r) {
  return {r.text("id"),         r.text("name"),    r.text("icon"),      r.text("system_prompt"),
          r.i64("in_popover"),  r.i64("position"), r.text("created_at")};
}

SavedView decode_saved_view_row(const Row& r) {
  return {r.text("id"), r.text("name"), r.text("filter_json"), r.i64("position"), r.text("created_at")};
}

ChatThread decode_chat_thread_row(const Row& r) {
  return {r.text("id"), r.opt_text("title"), r.text("created_at"), r.text("updated_at")};
}

ChatMessage decode_chat_message_row(const Row& r) {
  return {r.text("id"),      r.text("thread_id"),       r.text("role"),
          r.text("content"), r.opt_text("tool_calls"),  r.text("created_at")};
}

AppliedAction decode_applied_action_row(const Row& r) {
  return {r.text("id"),           r.opt_text("chat_message_id"), r.text("action_type"), r.text("payload"),
          r.text("undo_payload"), r.text("applied_at"),          r.opt_text("undone_at")};
}

// ended_at may be empty, while duration_seconds is read as a plain integer.
SessionRow decode_session_row(const Row& r) {
  return {r.text("id"),         r.text("task_id"),      r.text("type"),
          r.text("started_at"), r.opt_text("ended_at"), r.i64("duration_seconds")};
}

}  // namespace quillo
