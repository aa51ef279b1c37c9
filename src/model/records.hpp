#pragma once
// Stored records: fields in record order (the order of their JSON form), and their row decoders.
// Decoders read columns by name, so statements may select columns in any order.
#include <cstdint>
#include <optional>
#include <string>

#include "db/db.hpp"

namespace quillo {

using OptText = std::optional<std::string>;
using OptInt = std::optional<std::int64_t>;

struct Project {
  std::string id;
  std::string name;
  std::string color;
  OptText client_name;
  std::int64_t archived = 0;
  std::int64_t position = 0;
  std::string created_at;
  OptText description;
  OptText keywords;
  bool operator==(const Project&) const = default;
};

struct Task {
  std::string id;
  std::string project_id;
  std::string title;
  OptText notes;
  OptInt estimated_minutes;
  std::int64_t actual_seconds = 0;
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

struct RecurringRule {
  std::string id;
  std::string project_id;
  std::string title_template;
  OptInt estimated_minutes;
  std::int64_t priority = 3;
  std::string freq;
  OptText weekdays;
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
  OptText ended_at;
  std::int64_t duration_seconds = 0;
  bool operator==(const SessionRow&) const = default;
};

// Row decoders: throw DecodeError, which the fetch functions report as AppError::Db.
Project decode_project_row(const Row& r);
Task decode_task_row(const Row& r);
Note decode_note_row(const Row& r);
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
