#include "model/checks.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "model/days.hpp"
#include "model/deadline.hpp"

namespace quillo {

Status check_task_status(std::string_view status) {
  if (std::find(kTaskStatuses.begin(), kTaskStatuses.end(), status) != kTaskStatuses.end()) return {};
  return AppError::bad_input(fmt::format("status must be one of {}", fmt::join(kTaskStatuses, ", ")));
}

Status check_priority(std::int64_t priority) {
  if (priority >= kMinPriority && priority <= kMaxPriority) return {};
  return AppError::bad_input(fmt::format("priority must be {} to {}", kMinPriority, kMaxPriority));
}

Status check_estimate_minutes(std::int64_t minutes) {
  if (minutes >= 0 && minutes <= kMaxEstimateMinutes) return {};
  return AppError::bad_input(fmt::format("estimated_minutes must be 0 to {}", kMaxEstimateMinutes));
}

Status check_day_member(std::string_view member, std::string_view day) {
  if (day.empty() || parse_day_text(day)) return {};
  return AppError::bad_input(fmt::format("{} must be a calendar day written YYYY-MM-DD", member));
}

Status check_required_day(std::string_view member, std::string_view day) {
  if (!day.empty() && parse_day_text(day)) return {};
  return AppError::bad_input(fmt::format("{} must be a calendar day written YYYY-MM-DD", member));
}

Status check_weekdays(std::string_view member, const std::vector<std::int64_t>& days) {
  for (std::int64_t d : days)
    if (d < 1 || d > 7) return AppError::bad_input(fmt::format("{} must be weekday numbers 1 (Monday) to 7 (Sunday)", member));
  return {};
}

Status check_task_create(const TaskCreate& input) {
  if (input.estimated_minutes) QTRY(check_estimate_minutes(*input.estimated_minutes));
  if (input.priority) QTRY(check_priority(*input.priority));
  if (input.scheduled_for_date) QTRY(check_day_member("scheduled_for_date", *input.scheduled_for_date));
  if (input.deadline_at) QTRY(check_deadline_member("deadline_at", *input.deadline_at));
  return {};
}

Status check_task_patch(const TaskPatch& patch) {
  if (patch.estimated_minutes.is_set()) QTRY(check_estimate_minutes(patch.estimated_minutes.value()));
  if (patch.priority) QTRY(check_priority(*patch.priority));
  if (patch.status) QTRY(check_task_status(*patch.status));
  if (patch.scheduled_for_date.is_set()) QTRY(check_day_member("scheduled_for_date", patch.scheduled_for_date.value()));
  if (patch.deadline_at.is_set()) QTRY(check_deadline_member("deadline_at", patch.deadline_at.value()));
  return {};
}

Status check_task_filter(const TaskFilter& filter) {
  if (filter.date) QTRY(check_day_member("date", *filter.date));
  if (filter.status) QTRY(check_task_status(*filter.status));
  return {};
}

Status check_habit_create(const HabitCreate& input) {
  if (input.weekdays) QTRY(check_weekdays("weekdays", *input.weekdays));
  return {};
}

Status check_habit_patch(const HabitPatch& patch) {
  if (patch.weekdays.is_set()) QTRY(check_weekdays("weekdays", patch.weekdays.value()));
  return {};
}

}  // namespace quillo
