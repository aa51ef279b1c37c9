/*
 * Defines the stored records as plain structs and, after them, one description for each, from
 * which generic code learns the columns, JSON keys and contract types. Field order counts three
 * times: in the struct, in the positional lists of the decoders in records.cpp, and in the
 * description. A field's type also decides its contract type, so std::int64_t gives "integer" and
 * OptText gives "string | null". Adding a field therefore means touching the struct, its
 * description and its decoder together.
 */
#pragma once
// Stored records: fields in record order (the order of their JSON form) and their descriptions.
// Their row decoders are the store's (db/rows.hpp).
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>

#include "model/record_description.hpp"

namespace quillo {

using OptText = std::optional<std::string>;
using OptInt = std::optional<std::int64_t>;

// Must stay an aggregate, without constructors: the decoder fills it by position, and the build
// check on its description counts the fields by trying ever longer braced lists.
struct Project {
  std::string id;
  std::string name;
  std::string color;
  OptText client_name;
  // Held as an integer, not a bool, so the contract describes it as "integer"; the pinned, active
  // and in_popover fields of other records work the same way.
  std::int64_t archived = 0;
  std::int64_t position = 0;
  std::string created_at;
  OptText description;
  OptText keywords;
  // Compares field by field, so two copies with one id but different keywords are unequal, and an
  // empty optional differs from one that holds an empty text.
  bool operator==(const Project&) const = default;
};

struct Task {
  std::string id;
  std::string project_id;
  std::string title;
  OptText notes;
  // An empty value means no estimate, which is distinct from an estimate of 0.
  OptInt estimated_minutes;
  std::int64_t actual_seconds = 0;
  // The default counts only for a task built in code; a decoded task takes its priority from the
  // row.
  std::int64_t priority = 3;
  std::string status;
  OptText deadline_at;
  OptText scheduled_for_date;
  OptText recurring_rule_id;
  OptText parent_task_id;
  std::int64_t position = 0;
  std::string created_at;
  OptText started_at;
  OptText completed_at;
  std::int64_t pinned = 0;
  bool operator==(const Task&) const = default;
};

struct Note {
  std::string id;
  OptText project_id;
  std::string title;
  std::string content;
  std::string created_at;
  std::string updated_at;
  std::int64_t pinned = 0;
  bool operator==(const Note&) const = default;
};

// What a note list shows of a note: everything but the content, of which only `preview` (its first
// 40 characters) travels, for a title that may show blank.
struct NoteSummary {
  std::string id;
  OptText project_id;
  std::string title;
  // Takes the place that content has in Note; the other fields match Note in name, type and order.
  std::string preview;
  std::string created_at;
  std::string updated_at;
  std::int64_t pinned = 0;
  bool operator==(const NoteSummary&) const = default;
};

struct NoteVersion {
  std::string id;
  std::string note_id;
  std::string content;
  std::string title;
  std::string created_at;
  bool operator==(const NoteVersion&) const = default;
};

struct NoteAttachment {
  std::string id;
  std::string note_id;
  std::string filename;
  std::string mime_type;
  std::int64_t size_bytes = 0;
  std::string file_path;
  std::string created_at;
  bool operator==(const NoteAttachment&) const = default;
};

// The recurrence functions read only freq, weekdays and day_of_month of a rule; the dates they
// step from are passed in separately.
struct RecurringRule {
  std::string id;
  std::string project_id;
  std::string title_template;
  OptInt estimated_minutes;
  std::int64_t priority = 3;
  // Recurrence compares this with "weekly" and "monthly"; any other text makes the rule step one
  // day at a time.
  std::string freq;
  // Comma-separated numbers from 1 for Monday to 7 for Sunday, as in "1,3,5". Pieces that are not
  // such numbers are skipped, and a weekly rule left with none steps seven days at a time.
  OptText weekdays;
  // Used by monthly rules. Zero, a negative number or a day past the month's end gives the last
  // day of the month, so 31 gives 30 in April. When empty, the day of the date stepped from is
  // kept.
  OptInt day_of_month;
  OptText time_of_day;
  std::string next_spawn_date;
  std::int64_t active = 1;
  std::string created_at;
  bool operator==(const RecurringRule&) const = default;
};

struct Habit {
  std::string id;
  std::string name;
  std::string color;
  std::string frequency;
  OptText weekdays;
  std::int64_t active = 1;
  std::int64_t position = 0;
  std::string created_at;
  bool operator==(const Habit&) const = default;
};

struct Skill {
  std::string id;
  std::string name;
  std::string icon;
  std::string system_prompt;
  std::int64_t in_popover = 0;
  std::int64_t position = 0;
  std::string created_at;
  bool operator==(const Skill&) const = default;
};

struct SavedView {
  std::string id;
  std::string name;
  // A plain text to this layer: the contract gives it as "string", not as a nested object.
  std::string filter_json;
  std::int64_t position = 0;
  std::string created_at;
  bool operator==(const SavedView&) const = default;
};

struct ChatThread {
  std::string id;
  OptText title;
  std::string created_at;
  std::string updated_at;
  bool operator==(const ChatThread&) const = default;
};

struct ChatMessage {
  std::string id;
  std::string thread_id;
  std::string role;
  std::string content;
  OptText tool_calls;
  std::string created_at;
  bool operator==(const ChatMessage&) const = default;
};

// Keeps the payload of an action beside the undo_payload, both required texts; only
// chat_message_id and undone_at may be empty.
struct AppliedAction {
  std::string id;
  OptText chat_message_id;
  std::string action_type;
  std::string payload;
  std::string undo_payload;
  std::string applied_at;
  OptText undone_at;
  bool operator==(const AppliedAction&) const = default;
};

struct SessionRow {
  std::string id;
  std::string task_id;
  std::string type;
  std::string started_at;
  // Equality tells an empty value from any text, so a session changes its equality once this is
  // filled.
  OptText ended_at;
  std::int64_t duration_seconds = 0;
  bool operator==(const SessionRow&) const = default;
};


// ---- descriptions: members in record order (the order of the JSON form), each read from the
// column and written under the key of its own name.

QUILLO_DESCRIBE(Project,
    QUILLO_MEMBER(Project, id), QUILLO_MEMBER(Project, name), QUILLO_MEMBER(Project, color),
    QUILLO_MEMBER(Project, client_name), QUILLO_MEMBER(Project, archived), QUILLO_MEMBER(Project, position),
    QUILLO_MEMBER(Project, created_at), QUILLO_MEMBER(Project, description), QUILLO_MEMBER(Project, keywords));

// The field's own name becomes both the SQL column and the JSON key, so renaming a struct field
// here renames both. The build check compares counts, 17 entries against 17 fields, and not names
// or order, so keep the order in step with the struct by hand.
QUILLO_DESCRIBE(Task,
    QUILLO_MEMBER(Task, id), QUILLO_MEMBER(Task, project_id), QUILLO_MEMBER(Task, title),
    QUILLO_MEMBER(Task, notes), QUILLO_MEMBER(Task, estimated_minutes), QUILLO_MEMBER(Task, actual_seconds),
    QUILLO_MEMBER(Task, priority), QUILLO_MEMBER(Task, status), QUILLO_MEMBER(Task, deadline_at),
    QUILLO_MEMBER(Task, scheduled_for_date), QUILLO_MEMBER(Task, recurring_rule_id),
    QUILLO_MEMBER(Task, parent_task_id), QUILLO_MEMBER(Task, position), QUILLO_MEMBER(Task, created_at),
    QUILLO_MEMBER(Task, started_at), QUILLO_MEMBER(Task, completed_at), QUILLO_MEMBER(Task, pinned));

// Besides the description, the macro defines an inline variable whose initialiser adds the record
// to described_record_list(). Being inline, it is one variable for the whole program, so the
// record is listed once however many sources include this header.
QUILLO_DESCRIBE(Note,
    QUILLO_MEMBER(Note, id), QUILLO_MEMBER(Note, project_id), QUILLO_MEMBER(Note, title),
    QUILLO_MEMBER(Note, content), QUILLO_MEMBER(Note, created_at), QUILLO_MEMBER(Note, updated_at),
    QUILLO_MEMBER(Note, pinned));

QUILLO_DESCRIBE(NoteSummary,
    QUILLO_MEMBER(NoteSummary, id), QUILLO_MEMBER(NoteSummary, project_id), QUILLO_MEMBER(NoteSummary, title),
    QUILLO_MEMBER(NoteSummary, preview), QUILLO_MEMBER(NoteSummary, created_at),
    QUILLO_MEMBER(NoteSummary, updated_at), QUILLO_MEMBER(NoteSummary, pinned));

QUILLO_DESCRIBE(NoteVersion,
    QUILLO_MEMBER(NoteVersion, id), QUILLO_MEMBER(NoteVersion, note_id), QUILLO_MEMBER(NoteVersion, content),
    QUILLO_MEMBER(NoteVersion, title), QUILLO_MEMBER(NoteVersion, created_at));

QUILLO_DESCRIBE(NoteAttachment,
    QUILLO_MEMBER(NoteAttachment, id), QUILLO_MEMBER(NoteAttachment, note_id),
    QUILLO_MEMBER(NoteAttachment, filename), QUILLO_MEMBER(NoteAttachment, mime_type),
    QUILLO_MEMBER(NoteAttachment, size_bytes), QUILLO_MEMBER(NoteAttachment, file_path),
    QUILLO_MEMBER(NoteAttachment, created_at));

// The three kinds of field show here: priority becomes "integer", day_of_month "integer | null"
// and weekdays "string | null".
QUILLO_DESCRIBE(RecurringRule,
    QUILLO_MEMBER(RecurringRule, id), QUILLO_MEMBER(RecurringRule, project_id),
    QUILLO_MEMBER(RecurringRule, title_template), QUILLO_MEMBER(RecurringRule, estimated_minutes),
    QUILLO_MEMBER(RecurringRule, priority), QUILLO_MEMBER(RecurringRule, freq),
    QUILLO_MEMBER(RecurringRule, weekdays), QUILLO_MEMBER(RecurringRule, day_of_month),
    QUILLO_MEMBER(RecurringRule, time_of_day), QUILLO_MEMBER(RecurringRule, next_spawn_date),
    QUILLO_MEMBER(RecurringRule, active), QUILLO_MEMBER(RecurringRule, created_at));

QUILLO_DESCRIBE(Habit,
    QUILLO_MEMBER(Habit, id), QUILLO_MEMBER(Habit, name), QUILLO_MEMBER(Habit, color),
    QUILLO_MEMBER(Habit, frequency), QUILLO_MEMBER(Habit, weekdays), QUILLO_MEMBER(Habit, active),
    QUILLO_MEMBER(Habit, position), QUILLO_MEMBER(Habit, created_at));

QUILLO_DESCRIBE(Skill,
    QUILLO_MEMBER(Skill, id), QUILLO_MEMBER(Skill, name), QUILLO_MEMBER(Skill, icon),
    QUILLO_MEMBER(Skill, system_prompt), QUILLO_MEMBER(Skill, in_popover), QUILLO_MEMBER(Skill, position),
    QUILLO_MEMBER(Skill, created_at));

QUILLO_DESCRIBE(SavedView,
    QUILLO_MEMBER(SavedView, id), QUILLO_MEMBER(SavedView, name), QUILLO_MEMBER(SavedView, filter_json),
    QUILLO_MEMBER(SavedView, position), QUILLO_MEMBER(SavedView, created_at));

QUILLO_DESCRIBE(ChatThread,
    QUILLO_MEMBER(ChatThread, id), QUILLO_MEMBER(ChatThread, title), QUILLO_MEMBER(ChatThread, created_at),
    QUILLO_MEMBER(ChatThread, updated_at));

// tool_calls is described as nullable but not as omittable, since it is a std::optional and not an
// Omittable.
QUILLO_DESCRIBE(ChatMessage,
    QUILLO_MEMBER(ChatMessage, id), QUILLO_MEMBER(ChatMessage, thread_id), QUILLO_MEMBER(ChatMessage, role),
    QUILLO_MEMBER(ChatMessage, content), QUILLO_MEMBER(ChatMessage, tool_calls),
    QUILLO_MEMBER(ChatMessage, created_at));

QUILLO_DESCRIBE(AppliedAction,
    QUILLO_MEMBER(AppliedAction, id), QUILLO_MEMBER(AppliedAction, chat_message_id),
    QUILLO_MEMBER(AppliedAction, action_type), QUILLO_MEMBER(AppliedAction, payload),
    QUILLO_MEMBER(AppliedAction, undo_payload), QUILLO_MEMBER(AppliedAction, applied_at),
    QUILLO_MEMBER(AppliedAction, undone_at));

// The struct's name is also the name in the contract; to show the page a different one, use
// QUILLO_DESCRIBE_AS.
QUILLO_DESCRIBE(SessionRow,
    QUILLO_MEMBER(SessionRow, id), QUILLO_MEMBER(SessionRow, task_id), QUILLO_MEMBER(SessionRow, type),
    QUILLO_MEMBER(SessionRow, started_at), QUILLO_MEMBER(SessionRow, ended_at),
    QUILLO_MEMBER(SessionRow, duration_seconds));

}  // namespace quillo
