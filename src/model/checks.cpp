/*
 * Tests argument values and answers with an empty Status or a BadInput error that names the member
 * or the form expected. Checks of a single value are combined into one check per record, where
 * QTRY returns the first failure, so the order of the lines decides which of several bad members
 * is reported. Optionals without a value and Clearable members that are not set are skipped.
 * Nothing is changed or normalised on the way.
 */
#include "model/checks.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "model/days.hpp"
#include "model/deadline.hpp"
#include "model/json.hpp"
#include "model/white_space.hpp"

namespace quillo {

// The comparison is exact, so case matters. The message is built from the same list that is
// searched, so the two cannot drift apart.
Status check_task_status(std::string_view status) {
  if (std::find(kTaskStatuses.begin(), kTaskStatuses.end(), status) != kTaskStatuses.end()) return {};
  return AppError::bad_input(fmt::format("status must be one of {}", fmt::join(kTaskStatuses, ", ")));
}

Status check_priority(std::int64_t priority) {
  if (priority >= kMinPriority && priority <= kMaxPriority) return {};
  return AppError::bad_input(fmt::format("priority must be {} to {}", kMinPriority, kMaxPriority));
}

Status check_estimate_minutes(std::int64_t minutes) {
  // Both ends are included; 0 is a valid estimate.
  if (minutes >= 0 && minutes <= kMaxEstimateMinutes) return {};
  return AppError::bad_input(fmt::format("estimated_minutes must be 0 to {}", kMaxEstimateMinutes));
}

Status check_day_member(std::string_view member, std::string_view day) {
  // An empty string passes, unlike in check_required_day, so use this one where a day may be left
  // blank.
  if (day.empty() || parse_day_text(day)) return {};
  return AppError::bad_input(fmt::format("{} must be a calendar day written YYYY-MM-DD", member));
}

Status check_required_day(std::string_view member, std::string_view day) {
  if (!day.empty() && parse_day_text(day)) return {};
  return AppError::bad_input(fmt::format("{} must be a calendar day written YYYY-MM-DD", member));
}

Status check_weekdays(std::string_view member, const std::vector<std::int64_t>& days) {
  // An empty list passes, and so do repeated days and days in any order; only the range is tested.
  for (std::int64_t d : days)
    if (d < 1 || d > 7) return AppError::bad_input(fmt::format("{} must be weekday numbers 1 (Monday) to 7 (Sunday)", member));
  return {};
}

namespace {

// The template takes a name list of any length, so habits and recurring rules share one test and
// one wording.
template <std::size_t N>
Status check_one_of(std::string_view member, std::string_view value, const std::array<std::string_view, N>& names) {
  if (std::find(names.begin(), names.end(), value) != names.end()) return {};
  return AppError::bad_input(fmt::format("{} must be one of {}", member, fmt::join(names, ", ")));
}

bool digits(std::string_view s) {
  // True for an empty string, so callers must check the length themselves, as is_time_of_day does.
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

Status check_day_of_month(std::int64_t day) {
  // Looks at no particular month: 31 is accepted although some months are shorter.
  if (day >= 1 && day <= 31) return {};
  return AppError::bad_input("day_of_month must be 1 to 31");
}

}  // namespace

Status check_not_blank(std::string_view member, std::string_view text) {
  if (!unicode_blank(text)) return {};
  return AppError::bad_input(fmt::format("{} must not be blank", member));
}

bool is_time_of_day(std::string_view time) {
  // The length is tested first, which makes the fixed positions after it valid to read. "9:30"
  // fails here because the hour needs two digits.
  if (time.size() != 5 || time[2] != ':' || !digits(time.substr(0, 2)) || !digits(time.substr(3))) return false;
  // The hour is tested as a number, so "23:59" passes and "24:00" does not. For the minutes the
  // tens digit is enough, since the last digit may be 0 to 9.
  return (time[0] - '0') * 10 + (time[1] - '0') < 24 && time[3] < '6';
}

Status check_time_of_day(std::string_view member, std::string_view time) {
  if (is_time_of_day(time)) return {};
  return AppError::bad_input(fmt::format("{} must be a time of day written HH:MM", member));
}

bool is_color_text(std::string_view color) {
  if (color.empty()) return true;
  // Needs the full seven characters, with hex digits in either case: "#1a2B3c" passes and the
  // short form "#fff" does not.
  return color.size() == 7 && color[0] == '#' && std::all_of(color.begin() + 1, color.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
         });
}

Status check_color(std::string_view member, std::string_view color) {
  if (is_color_text(color)) return {};
  return AppError::bad_input(fmt::format("{} must be empty or a colour written #RRGGBB", member));
}

// Does not look at the title; check_task_title is a separate call, so a caller that needs both
// rules must make both.
Status check_task_create(const TaskCreate& input) {
  if (input.estimated_minutes) QTRY(check_estimate_minutes(*input.estimated_minutes));
  if (input.priority) QTRY(check_priority(*input.priority));
  if (input.scheduled_for_date) QTRY(check_day_member("scheduled_for_date", *input.scheduled_for_date));
  if (input.deadline_at) QTRY(check_deadline_member("deadline_at", *input.deadline_at));
  return {};
}

Status check_task_patch(const TaskPatch& patch) {
  // is_set() must come before value(), which has nothing to return for a kept or cleared member.
  // Clearing therefore needs no check.
  if (patch.estimated_minutes.is_set()) QTRY(check_estimate_minutes(patch.estimated_minutes.value()));
  if (patch.priority) QTRY(check_priority(*patch.priority));
  if (patch.status) QTRY(check_task_status(*patch.status));
  if (patch.scheduled_for_date.is_set()) QTRY(check_day_member("scheduled_for_date", patch.scheduled_for_date.value()));
  if (patch.deadline_at.is_set()) QTRY(check_deadline_member("deadline_at", patch.deadline_at.value()));
  return {};
}

// An empty date passes, as check_day_member allows it, but a status that is present must be one of
// the known names.
Status check_task_filter(const TaskFilter& filter) {
  if (filter.date) QTRY(check_day_member("date", *filter.date));
  if (filter.status) QTRY(check_task_status(*filter.status));
  return {};
}

// The name is a bare string and is tested every time; the other members only when given.
Status check_habit_create(const HabitCreate& input) {
  QTRY(check_not_blank("name", input.name));
  if (input.color) QTRY(check_color("color", *input.color));
  if (input.frequency) QTRY(check_one_of("frequency", *input.frequency, kHabitFrequencies));
  if (input.weekdays) QTRY(check_weekdays("weekdays", *input.weekdays));
  return {};
}

// An absent name passes because the patch leaves it alone, while a name that is given must not be
// blank.
Status check_habit_patch(const HabitPatch& patch) {
  if (patch.name) QTRY(check_not_blank("name", *patch.name));
  if (patch.color) QTRY(check_color("color", *patch.color));
  if (patch.frequency) QTRY(check_one_of("frequency", *patch.frequency, kHabitFrequencies));
  if (patch.weekdays.is_set()) QTRY(check_weekdays("weekdays", patch.weekdays.value()));
  return {};
}

// The title template and freq are tested first, so their errors win over those of the optional
// members.
Status check_recurring_create(const RecurringCreate& input) {
  QTRY(check_not_blank("title_template", input.title_template));
  QTRY(check_one_of("freq", input.freq, kRuleFrequencies));
  if (input.estimated_minutes) QTRY(check_estimate_minutes(*input.estimated_minutes));
  if (input.priority) QTRY(check_priority(*input.priority));
  if (input.weekdays) QTRY(check_weekdays("weekdays", *input.weekdays));
  if (input.day_of_month) QTRY(check_day_of_month(*input.day_of_month));
  if (input.time_of_day) QTRY(check_time_of_day("time_of_day", *input.time_of_day));
  // Stored as given: it becomes the next spawn date, compared as text with other days.
  if (input.start_date && !parse_day_text(*input.start_date)) return AppError::bad_input("start_date must be YYYY-MM-DD");
  return {};
}

// Applies the limits of check_recurring_create to the members a patch can carry, so an edit cannot
// bring in a value that creation would refuse. Change a limit for both.
Status check_recurring_patch(const RecurringPatch& patch) {
  if (patch.title_template) QTRY(check_not_blank("title_template", *patch.title_template));
  if (patch.freq) QTRY(check_one_of("freq", *patch.freq, kRuleFrequencies));
  if (patch.estimated_minutes.is_set()) QTRY(check_estimate_minutes(patch.estimated_minutes.value()));
  if (patch.priority) QTRY(check_priority(*patch.priority));
  if (patch.weekdays.is_set()) QTRY(check_weekdays("weekdays", patch.weekdays.value()));
  if (patch.day_of_month.is_set()) QTRY(check_day_of_month(patch.day_of_month.value()));
  if (patch.time_of_day.is_set()) QTRY(check_time_of_day("time_of_day", patch.time_of_day.value()));
  return {};
}

Status check_project_create(const ProjectCreate& input) {
  QTRY(check_not_blank("name", input.name));
  if (input.color) QTRY(check_color("color", *input.color));
  return {};
}

// Tests the same two members as check_project_create, with the name now optional; position,
// archived and the other texts pass unexamined.
Status check_project_patch(const ProjectPatch& patch) {
  if (patch.name) QTRY(check_not_blank("name", *patch.name));
  if (patch.color) QTRY(check_color("color", *patch.color));
  return {};
}

Status check_saved_view(std::string_view name, std::string_view filter_json) {
  QTRY(check_not_blank("name", name));
  // Validated without building it: the page reads it back as its filter object.
  std::string_view text = filter_json;
  // Skips the four characters JSON counts as white space, so that the next test sees the first
  // real character.
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\n' || text.front() == '\r'))
    text.remove_prefix(1);
  // The first character settles that it is an object: "[1]" is valid JSON but is refused. The
  // parser then goes over the whole original text, so a lone "{" fails too.
  if (text.starts_with('{') && Json::accept(filter_json)) return {};
  return AppError::bad_input("filterJson must be the text of a JSON object");
}

Status check_task_title(std::string_view title) { return check_not_blank("title", title); }

// A patch without a title passes, since the stored one stays. Like the overload above, it is not
// called by check_task_patch.
Status check_task_title(const TaskPatch& patch) {
  if (patch.title) QTRY(check_task_title(*patch.title));
  return {};
}

}  // namespace quillo
