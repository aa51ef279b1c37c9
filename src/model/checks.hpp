#pragma once
// The values the members of argument records may take. The JSON readers check kinds only; these
// check values, so a task never stores a status, a priority, an estimate or a day that the rest
// of the program cannot read. Each failure is BadInput naming the member.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/args.hpp"
#include "model/error.hpp"

namespace quillo {

inline constexpr std::array<std::string_view, 5> kTaskStatuses = {"todo", "in_progress", "done", "skipped",
                                                                  "archived"};
// 1 urgent, 2 important, 3 normal, 4 low.
inline constexpr std::int64_t kMinPriority = 1;
inline constexpr std::int64_t kMaxPriority = 4;
// A year of minutes: beyond it an estimate means nothing, and sums of estimates stay far from
// overflowing.
inline constexpr std::int64_t kMaxEstimateMinutes = 525'600;
inline constexpr std::array<std::string_view, 3> kRuleFrequencies = {"daily", "weekly", "monthly"};
inline constexpr std::array<std::string_view, 3> kHabitFrequencies = {"daily", "weekdays", "custom"};

Status check_task_status(std::string_view status);
Status check_priority(std::int64_t priority);
Status check_estimate_minutes(std::int64_t minutes);
// A day a task is scheduled for or a list is asked for: day text of a real calendar date, or the
// empty text (the backlog). `member` names it in the failure.
Status check_day_member(std::string_view member, std::string_view day);

// A day that must be given: day text of a real calendar date, never empty.
Status check_required_day(std::string_view member, std::string_view day);
// Weekday numbers, 1 (Monday) to 7 (Sunday).
Status check_weekdays(std::string_view member, const std::vector<std::int64_t>& days);

// Text with more than white space in it.
Status check_not_blank(std::string_view member, std::string_view text);
// "HH:MM", 00:00 to 23:59.
Status check_time_of_day(std::string_view member, std::string_view time);
bool is_time_of_day(std::string_view time);
// "#RRGGBB", or the empty text (no colour of its own).
Status check_color(std::string_view member, std::string_view color);
bool is_color_text(std::string_view color);

// Every member of the record that holds a value.
Status check_task_create(const TaskCreate& input);
Status check_task_patch(const TaskPatch& patch);
Status check_task_filter(const TaskFilter& filter);
Status check_habit_create(const HabitCreate& input);
Status check_habit_patch(const HabitPatch& patch);
Status check_recurring_create(const RecurringCreate& input);
Status check_recurring_patch(const RecurringPatch& patch);
Status check_project_create(const ProjectCreate& input);
Status check_project_patch(const ProjectPatch& patch);
// A saved view: a name and the page's filter as the text of a JSON object.
Status check_saved_view(std::string_view name, std::string_view filter_json);

// What the page or the co-pilot gives for a task, beyond the store's own checks: a title that is
// not blank. The store leaves it to the callers, so the rows of older versions (a rule's blank
// template, a task copied back by an undo) are written back as they were.
Status check_task_title(std::string_view title);
Status check_task_title(const TaskPatch& patch);

}  // namespace quillo
