#pragma once
// The assistants' one-shot requests: the day plan and notification triage. Their fixed system
// texts, the user texts built from the user's data (sent as JSON arrays: data, not instructions),
// and the strict reading and checking of the model's JSON answers.
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "model/error.hpp"
#include "model/json.hpp"
#include "model/side_records.hpp"

namespace quillo::ai {

namespace prompts {
extern const char* const prioritize_today;
extern const char* const triage_notifications;
}  // namespace prompts

// The summary answered without asking the model when nothing is planned for today.
inline constexpr const char* kNothingToday = "No open tasks scheduled for today.";

// Trims Unicode white space, then a leading "```json", then a leading "```", then one trailing
// "```", then white space again.
std::string clean_model_json(std::string_view answer);

// The task's notes for the prompt: trimmed, at most 140 bytes (cut at a character boundary)
// followed by "…" when longer; none without notes.
std::optional<std::string> notes_excerpt(const std::optional<std::string>& notes);

// "PROJECTS:\n<projects>\n\n<label>\n<items>", both arrays written compact.
std::string labelled_user_text(const Json& projects, std::string_view label, const Json& items);

// The answer read as a plan, or Ai("parse prioritization JSON: <reason> - raw: <answer>").
Result<PrioritizationResult> read_plan_answer(std::string_view answer);
// Keeps the items naming one of `task_ids`, in the model's order; a priority outside 1..4 becomes 3.
PrioritizationResult check_plan(PrioritizationResult plan, const std::set<std::string>& task_ids);

// The answer read as verdicts, or Ai("parse triage JSON: <reason> - raw: <answer>").
Result<std::vector<TriageSuggestion>> read_triage_answer(std::string_view answer);
// A suggested project that is not offered becomes none; the confidence is held to 0..1; the
// title and the reason are cut to a line's limit.
TriageSuggestion check_verdict(TriageSuggestion s, const std::set<std::string>& project_ids);

}  // namespace quillo::ai
