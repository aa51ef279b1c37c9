/*
 * Turns rows from the database into the program's record types, one plain function per record over
 * the shared template. The stores pass these functions by name as the row callback of a fetch, so
 * a change to a record's described members changes what its decoder reads without an edit here.
 */
#include "db/rows.hpp"

namespace quillo {

Project decode_project_row(const Row& r) { return decode_record_row<Project>(r); }
Task decode_task_row(const Row& r) { return decode_record_row<Task>(r); }
Note decode_note_row(const Row& r) { return decode_record_row<Note>(r); }
// Reads just the members NoteSummary describes, so its statement need not select columns that only
// the full Note has.
NoteSummary decode_note_summary_row(const Row& r) { return decode_record_row<NoteSummary>(r); }
NoteVersion decode_note_version_row(const Row& r) { return decode_record_row<NoteVersion>(r); }
NoteAttachment decode_note_attachment_row(const Row& r) { return decode_record_row<NoteAttachment>(r); }
RecurringRule decode_recurring_rule_row(const Row& r) { return decode_record_row<RecurringRule>(r); }
Habit decode_habit_row(const Row& r) { return decode_record_row<Habit>(r); }
Skill decode_skill_row(const Row& r) { return decode_record_row<Skill>(r); }
SavedView decode_saved_view_row(const Row& r) { return decode_record_row<SavedView>(r); }
ChatThread decode_chat_thread_row(const Row& r) { return decode_record_row<ChatThread>(r); }
ChatMessage decode_chat_message_row(const Row& r) { return decode_record_row<ChatMessage>(r); }
AppliedAction decode_applied_action_row(const Row& r) { return decode_record_row<AppliedAction>(r); }
SessionRow decode_session_row(const Row& r) { return decode_record_row<SessionRow>(r); }

}  // namespace quillo
