#pragma once
// How records leave the back end as JSON.
//
// Compact form: every member present (null when absent), in the record's declared order, flags as
// the integers 0/1; `Json j = record;` and `Json j = std::vector<Record>{...};` build it (these are
// the to_json overloads nlohmann finds), dump_json() writes it without spaces and never throws on
// bad UTF-8. Value form (the AI layer's tool results, previews and undo payloads): the same members
// with object keys in ascending byte order and 32-bit floats widened to 64 bits.
#include <string>
#include <vector>

#include "model/json.hpp"
#include "model/records.hpp"
#include "model/side_records.hpp"

namespace quillo {

void to_json(Json& j, const Task& v);
void to_json(Json& j, const Project& v);
void to_json(Json& j, const Note& v);
void to_json(Json& j, const NoteSummary& v);
void to_json(Json& j, const NoteVersion& v);
void to_json(Json& j, const NoteAttachment& v);
void to_json(Json& j, const RecurringRule& v);
void to_json(Json& j, const Habit& v);
void to_json(Json& j, const Skill& v);
void to_json(Json& j, const SavedView& v);
void to_json(Json& j, const ChatThread& v);
void to_json(Json& j, const ChatMessage& v);
void to_json(Json& j, const AppliedAction& v);
void to_json(Json& j, const VaultEntry& v);
void to_json(Json& j, const ConnectorAccount& v);
void to_json(Json& j, const HabitWithCheckins& v);
void to_json(Json& j, const ExtractedAction& v);
void to_json(Json& j, const TriageNotification& v);
void to_json(Json& j, const TriageSuggestion& v);
void to_json(Json& j, const PrioritizationItem& v);
void to_json(Json& j, const PrioritizationResult& v);
void to_json(Json& j, const ChatImage& v);

// Compact writers: append the record's compact text to `out`.
template <class T>
void write_json(std::string& out, const T& v) {
  out += dump_json(Json(v));
}

// Orders the members of every object in `v` (nested ones too) by key, byte by byte.
void sort_json_keys(Json& v);

// Value writers: the compact members, keys ascending.
Json write_task_value(const Task& v);
Json write_project_value(const Project& v);
Json write_recurring_rule_value(const RecurringRule& v);
Json write_applied_action_value(const AppliedAction& v);

// A 32-bit float for the compact form: dumps as its own shortest text (12.3); NaN/inf -> null.
Json float32_compact(float f);
// A 32-bit float for the value form: the same value widened (12.300000190734863); NaN/inf -> null.
Json float32_value(float f);
// A 64-bit float; NaN/inf -> null.
Json float64_json(double d);

// The accounts file: a two-space indented array of accounts; "[]" when empty; no final newline.
std::string connector_accounts_file_text(const std::vector<ConnectorAccount>& accounts);

}  // namespace quillo
