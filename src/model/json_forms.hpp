#pragma once
// How records leave the back end as JSON.
//
// Compact form: every member present (null when absent), in the record's declared order, flags as
// the integers 0/1; `Json j = record;` and `Json j = std::vector<Record>{...};` build it (these are
// the to_json overloads nlohmann finds), dump_json() writes it without spaces and never throws on
// bad UTF-8. Value form (the AI layer's tool results, previews and undo payloads): the same members
// with object keys in ascending byte order and 32-bit floats widened to 64 bits.
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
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

// A 32-bit float for the compact form: dumps as its own shortest text (12.3); NaN/inf -> null.
Json float32_compact(float f);
// A 64-bit float; NaN/inf -> null.
Json float64_json(double d);

namespace json_forms_detail {

// The compact JSON of one member value: texts and integers as they are, flags as stored (0/1) or
// booleans where the record holds booleans, floats by their own shortest text (null when not
// finite), absent values as null, lists element by element, pairs as two-element lists and
// records by their own form.
template <class M>
Json member_json(const M& v);

// Every member of the description, in its order, under its key; an Omittable without a value is
// left out.
template <Described R>
void write_record(Json& j, const R& v) {
  j = Json::object();
  for_each_member<R>([&](const auto& m) {
    const auto& value = v.*(m.member);
    using M = std::decay_t<decltype(value)>;
    if constexpr (MayBeAbsent<M>::value) {
      if (value.value) j[m.key] = member_json(*value.value);
    } else {
      j[m.key] = member_json(value);
    }
  });
}

template <class M>
Json member_json(const M& v) {
  if constexpr (std::is_same_v<M, Json>) return v;
  else if constexpr (std::is_same_v<M, float>) return float32_compact(v);
  else if constexpr (std::is_same_v<M, double>) return float64_json(v);
  else if constexpr (record_detail::IsOptional<M>::value) return v ? member_json(*v) : Json(nullptr);
  else if constexpr (Described<M>) {
    Json j;
    write_record(j, v);
    return j;
  } else if constexpr (requires { typename M::mapped_type; }) {
    Json out = Json::object();
    for (const auto& [key, value] : v) out[key] = member_json(value);
    return out;
  } else if constexpr (requires { std::tuple_size<M>::value; } && !requires(const M& x) { x.begin(); }) {
    Json out = Json::array();
    std::apply([&](const auto&... e) { (out.push_back(member_json(e)), ...); }, v);
    return out;
  } else if constexpr (requires(const M& x) { x.begin(); x.end(); } && !std::is_convertible_v<M, std::string_view>) {
    Json out = Json::array();
    for (const auto& e : v) out.push_back(member_json(e));
    return out;
  } else {
    return Json(v);
  }
}

}  // namespace json_forms_detail

// Any described record the back end sends, in compact form: `Json j = answer;`, or
// described_json(answer) for a record of another namespace.
template <Described R>
  requires(!RecordDescription<R>::sent_by_page)
void to_json(Json& j, const R& v) {
  json_forms_detail::write_record(j, v);
}
template <Described R>
  requires(!RecordDescription<R>::sent_by_page)
Json described_json(const R& v) {
  Json j;
  json_forms_detail::write_record(j, v);
  return j;
}

// A command's answer as its row names it (a record, a list, a pair, a text...), in compact form.
template <class T>
Json answer_json(const T& v) {
  return json_forms_detail::member_json(v);
}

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

// A 32-bit float for the value form: the same value widened (12.300000190734863); NaN/inf -> null.
Json float32_value(float f);

// The accounts file: a two-space indented array of accounts; "[]" when empty; no final newline.
std::string connector_accounts_file_text(const std::vector<ConnectorAccount>& accounts);

}  // namespace quillo
