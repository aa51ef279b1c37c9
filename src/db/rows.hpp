#pragma once
// Row decoders of the stored records: each reads a described record (model/records.hpp) from a
// statement's row by column name, so statements may select columns in any order.
#include <cstdint>
#include <string>
#include <type_traits>

#include "db/db.hpp"
#include "model/records.hpp"

namespace quillo {

// Reads a described record from a row by column name, member by member in order; the first read
// that fails ends it (DecodeError). A NULL reaching a member that is not optional reads as the
// empty text or 0.
template <Described R>
R decode_record_row(const Row& row) {
  R out{};
  for_each_member<R>([&](const auto& m) {
    using M = typename std::decay_t<decltype(m)>::Type;
    if constexpr (std::is_same_v<M, std::string>) out.*m.member = row.text(m.column);
    else if constexpr (std::is_same_v<M, OptText>) out.*m.member = row.opt_text(m.column);
    else if constexpr (std::is_same_v<M, std::int64_t>) out.*m.member = row.i64(m.column);
    else if constexpr (std::is_same_v<M, OptInt>) out.*m.member = row.opt_i64(m.column);
    else static_assert(sizeof(M) == 0, "a stored member is text, optional text, integer or optional integer");
  });
  return out;
}

// Row decoders: throw DecodeError, which the fetch functions report as AppError::Db.
Project decode_project_row(const Row& r);
Task decode_task_row(const Row& r);
Note decode_note_row(const Row& r);
NoteSummary decode_note_summary_row(const Row& r);
NoteVersion decode_note_version_row(const Row& r);
NoteAttachment decode_note_attachment_row(const Row& r);
RecurringRule decode_recurring_rule_row(const Row& r);
Habit decode_habit_row(const Row& r);
Skill decode_skill_row(const Row& r);
SavedView decode_saved_view_row(const Row& r);
ChatThread decode_chat_thread_row(const Row& r);
ChatMessage decode_chat_message_row(const Row& r);
AppliedAction decode_applied_action_row(const Row& r);
SessionRow decode_session_row(const Row& r);

}  // namespace quillo
