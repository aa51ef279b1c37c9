/*
 * Carries the input of create, patch and filter commands as plain data. Create records hold the
 * members they cannot do without as bare values and the rest as optionals, which are empty when
 * nothing was given. Patch records use an optional where a value can only be replaced, and
 * Clearable where it can also be removed. The records test nothing themselves: range and format
 * rules for tasks, projects, recurring rules and habits live in the check functions of
 * model/checks.cpp, which look only at members that hold a value. Each struct is paired with a
 * description that has to be kept in step with it.
 */
#pragma once
// Argument records read from command arguments, each with its description (the members the
// JSON reader reads, in order). Members are snake_case; flags are booleans here although the
// stored records keep them as 0/1.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "model/record_description.hpp"

namespace quillo {

// A patch member in one of three states: keep the stored value, clear it, or set it.
template <class T>
class Clearable {
public:
  // A member that nobody assigns stays in this state, so a default-constructed patch asks for no
  // change.
  Clearable() = default;  // keep
  static Clearable keep() { return {}; }
  static Clearable clear() {
    Clearable c;
    c.state_ = State::Clear;
    return c;
  }
  // Takes the value by copy and moves it in. Together with clear() this is the only way out of the
  // keep state, so a set Clearable holds a value.
  static Clearable set(T v) {
    Clearable c;
    c.state_ = State::Set;
    c.value_ = std::move(v);
    return c;
  }
  bool is_keep() const { return state_ == State::Keep; }
  bool is_clear() const { return state_ == State::Clear; }
  bool is_set() const { return state_ == State::Set; }
  // Call only when is_set() is true: in the other two states the optional is empty and
  // dereferencing it is undefined behaviour. The patch checks test is_set() first for this reason.
  const T& value() const { return *value_; }
  // The value to store given the current one: keep -> current, clear -> none, set -> value.
  std::optional<T> apply(const std::optional<T>& current) const {
    // With 30 stored, keep gives 30, clear gives none and set(45) gives 45. set(0) gives 0, which
    // is a value and not the same as none.
    if (is_keep()) return current;
    if (is_clear()) return std::nullopt;
    return value_;
  }
  // Compares the state as well as the value. Keep and clear both leave value_ empty, so only
  // state_ tells them apart.
  bool operator==(const Clearable&) const = default;

private:
  enum class State { Keep, Clear, Set };
  State state_ = State::Keep;
  // Filled only in the Set state; apply() and value() rely on that.
  std::optional<T> value_;
};

// Describes a Clearable member by the kind of the type inside it, so Clearable<std::int64_t> has
// the kind of std::int64_t, and marks it as nullable.
template <class T>
struct ContractKind<Clearable<T>> {
  static std::string kind() { return ContractKind<T>::kind(); }
  static constexpr bool nullable = true;
};

using OptStr = std::optional<std::string>;
using OptI64 = std::optional<std::int64_t>;
using OptBool = std::optional<bool>;
using OptIntList = std::optional<std::vector<std::int64_t>>;

// Only the project and the title are bare strings, so an empty one cannot be told from one never
// filled in. check_task_create tests the estimate, priority, scheduled day and deadline; the title
// has its own check_task_title.
struct TaskCreate {
  std::string project_id;
  std::string title;
  OptStr notes;
  // Zero is a valid estimate, so test whether the optional is filled and not whether the number is
  // non-zero.
  OptI64 estimated_minutes;
  OptI64 priority;
  OptStr deadline_at;
  OptStr scheduled_for_date;
  OptStr recurring_rule_id;
  OptStr parent_task_id;
  bool operator==(const TaskCreate&) const = default;
};

// A member added to the struct must be listed here too, or the JSON reader does not read it. The
// same holds for each description below.
QUILLO_DESCRIBE_ARGUMENT(TaskCreate,
    QUILLO_MEMBER(TaskCreate, project_id), QUILLO_MEMBER(TaskCreate, title), QUILLO_MEMBER(TaskCreate, notes),
    QUILLO_MEMBER(TaskCreate, estimated_minutes), QUILLO_MEMBER(TaskCreate, priority),
    QUILLO_MEMBER(TaskCreate, deadline_at), QUILLO_MEMBER(TaskCreate, scheduled_for_date),
    QUILLO_MEMBER(TaskCreate, recurring_rule_id), QUILLO_MEMBER(TaskCreate, parent_task_id));

// The four Clearable members can be emptied by a patch. The others can only be left alone or given
// a new value, because an empty optional already stands for no change.
struct TaskPatch {
  OptStr title;
  OptStr notes;
  Clearable<std::int64_t> estimated_minutes;
  OptI64 priority;
  OptStr status;
  Clearable<std::string> deadline_at;
  Clearable<std::string> scheduled_for_date;
  OptStr project_id;
  Clearable<std::string> parent_task_id;
  // Needs three outcomes as well: absent leaves the flag alone, while false and true both set it.
  // Testing only the contained boolean would lose the difference.
  OptBool pinned;
  bool operator==(const TaskPatch&) const = default;
};

QUILLO_DESCRIBE_ARGUMENT(TaskPatch,
    QUILLO_MEMBER(TaskPatch, title), QUILLO_MEMBER(TaskPatch, notes), QUILLO_MEMBER(TaskPatch, estimated_minutes),
    QUILLO_MEMBER(TaskPatch, priority), QUILLO_MEMBER(TaskPatch, status), QUILLO_MEMBER(TaskPatch, deadline_at),
    QUILLO_MEMBER(TaskPatch, scheduled_for_date), QUILLO_MEMBER(TaskPatch, project_id),
    QUILLO_MEMBER(TaskPatch, parent_task_id), QUILLO_MEMBER(TaskPatch, pinned));

// check_task_filter tests date and status alone, so the ids and limit_per_project reach the query
// code without a range or format check from there.
struct TaskFilter {
  OptStr date;
  OptStr project_id;
  OptStr status;
  OptBool include_archived;
  OptStr parent_task_id;
  // Neither done nor archived.
  OptBool pending;
  // At most this many rows of each project, the first by position.
  OptI64 limit_per_project;
  // Only this task, at any depth unless parent_task_id says otherwise.
  OptStr id;
  bool operator==(const TaskFilter&) const = default;
};

QUILLO_DESCRIBE_ARGUMENT(TaskFilter,
    QUILLO_MEMBER(TaskFilter, date), QUILLO_MEMBER(TaskFilter, project_id), QUILLO_MEMBER(TaskFilter, status),
    QUILLO_MEMBER(TaskFilter, include_archived), QUILLO_MEMBER(TaskFilter, parent_task_id),
    QUILLO_MEMBER(TaskFilter, pending), QUILLO_MEMBER(TaskFilter, limit_per_project), QUILLO_MEMBER(TaskFilter, id));

// The name must not be blank, and the colour must be empty or written #RRGGBB;
// check_project_create enforces both.
struct ProjectCreate {
  std::string name;
  OptStr color;
  OptStr client_name;
  OptStr description;
  OptStr keywords;
  bool operator==(const ProjectCreate&) const = default;
};

QUILLO_DESCRIBE_ARGUMENT(ProjectCreate,
    QUILLO_MEMBER(ProjectCreate, name), QUILLO_MEMBER(ProjectCreate, color),
    QUILLO_MEMBER(ProjectCreate, client_name), QUILLO_MEMBER(ProjectCreate, description),
    QUILLO_MEMBER(ProjectCreate, keywords));

// Has no Clearable member, so no text can be set to none through it. A colour can still be
// emptied, because the check accepts an empty string.
struct ProjectPatch {
  OptStr name;
  OptStr color;
  OptStr client_name;
  OptBool archived;
  OptI64 position;
  OptStr description;
  OptStr keywords;
  bool operator==(const ProjectPatch&) const = default;
};

QUILLO_DESCRIBE_ARGUMENT(ProjectPatch,
    QUILLO_MEMBER(ProjectPatch, name), QUILLO_MEMBER(ProjectPatch, color),
    QUILLO_MEMBER(ProjectPatch, client_name), QUILLO_MEMBER(ProjectPatch, archived),
    QUILLO_MEMBER(ProjectPatch, position), QUILLO_MEMBER(ProjectPatch, description),
    QUILLO_MEMBER(ProjectPatch, keywords));

// Unlike a habit's frequency, freq is required here and must be one of kRuleFrequencies.
// check_recurring_create judges each member by itself, so weekdays and day_of_month are accepted
// whatever freq says.
struct RecurringCreate {
  std::string project_id;
  std::string title_template;
  OptI64 estimated_minutes;
  OptI64 priority;
  std::string freq;
  OptIntList weekdays;
  OptI64 day_of_month;
  OptStr time_of_day;
  OptStr start_date;
  bool operator==(const RecurringCreate&) const = default;
};

QUILLO_DESCRIBE_ARGUMENT(RecurringCreate,
    QUILLO_MEMBER(RecurringCreate, project_id), QUILLO_MEMBER(RecurringCreate, title_template),
    QUILLO_MEMBER(RecurringCreate, estimated_minutes), QUILLO_MEMBER(RecurringCreate, priority),
    QUILLO_MEMBER(RecurringCreate, freq), QUILLO_MEMBER(RecurringCreate, weekdays),
    QUILLO_MEMBER(RecurringCreate, day_of_month), QUILLO_MEMBER(RecurringCreate, time_of_day),
    QUILLO_MEMBER(RecurringCreate, start_date));

// Carries no project_id and no start_date, so those two can be given only when the rule is
// created.
struct RecurringPatch {
  OptStr title_template;
  Clearable<std::int64_t> estimated_minutes;
  OptI64 priority;
  OptStr freq;
  // Clearing the list and setting it to an empty one are different requests: the first stores
  // none, the second a list without days, which check_weekdays accepts.
  Clearable<std::vector<std::int64_t>> weekdays;
  Clearable<std::int64_t> day_of_month;
  Clearable<std::string> time_of_day;
  OptBool active;
  bool operator==(const RecurringPatch&) const = default;
};

QUILLO_DESCRIBE_ARGUMENT(RecurringPatch,
    QUILLO_MEMBER(RecurringPatch, title_template), QUILLO_MEMBER(RecurringPatch, estimated_minutes),
    QUILLO_MEMBER(RecurringPatch, priority), QUILLO_MEMBER(RecurringPatch, freq),
    QUILLO_MEMBER(RecurringPatch, weekdays), QUILLO_MEMBER(RecurringPatch, day_of_month),
    QUILLO_MEMBER(RecurringPatch, time_of_day), QUILLO_MEMBER(RecurringPatch, active));

// Weekdays are numbered 1 for Monday to 7 for Sunday, as in the recurring rules. LocalParts in
// model/calendar.hpp counts from 0 instead, so convert between them.
struct HabitCreate {
  std::string name;
  OptStr color;
  OptStr frequency;
  OptIntList weekdays;
  bool operator==(const HabitCreate&) const = default;
};

QUILLO_DESCRIBE_ARGUMENT(HabitCreate,
    QUILLO_MEMBER(HabitCreate, name), QUILLO_MEMBER(HabitCreate, color), QUILLO_MEMBER(HabitCreate, frequency),
    QUILLO_MEMBER(HabitCreate, weekdays));

// The weekdays are the only part that can be removed; name, colour and frequency can only be
// replaced.
struct HabitPatch {
  OptStr name;
  OptStr color;
  OptStr frequency;
  Clearable<std::vector<std::int64_t>> weekdays;
  OptBool active;
  bool operator==(const HabitPatch&) const = default;
};

QUILLO_DESCRIBE_ARGUMENT(HabitPatch,
    QUILLO_MEMBER(HabitPatch, name), QUILLO_MEMBER(HabitPatch, color), QUILLO_MEMBER(HabitPatch, frequency),
    QUILLO_MEMBER(HabitPatch, weekdays), QUILLO_MEMBER(HabitPatch, active));

// Every member is optional, so a record with nothing filled in is a valid value of this type.
struct NoteCreate {
  OptStr project_id;
  OptStr title;
  OptStr content;
  bool operator==(const NoteCreate&) const = default;
};

QUILLO_DESCRIBE_ARGUMENT(NoteCreate,
    QUILLO_MEMBER(NoteCreate, project_id), QUILLO_MEMBER(NoteCreate, title), QUILLO_MEMBER(NoteCreate, content));

struct NotePatch {
  OptStr title;
  OptStr content;
  OptBool pinned;
  bool operator==(const NotePatch&) const = default;
};

QUILLO_DESCRIBE_ARGUMENT(NotePatch,
    QUILLO_MEMBER(NotePatch, title), QUILLO_MEMBER(NotePatch, content), QUILLO_MEMBER(NotePatch, pinned));

// The name and the prompt are bare strings and so have no absent state; the icon and the popover
// flag do.
struct SkillCreate {
  std::string name;
  OptStr icon;
  std::string system_prompt;
  OptBool in_popover;
  bool operator==(const SkillCreate&) const = default;
};

QUILLO_DESCRIBE_ARGUMENT(SkillCreate,
    QUILLO_MEMBER(SkillCreate, name), QUILLO_MEMBER(SkillCreate, icon), QUILLO_MEMBER(SkillCreate, system_prompt),
    QUILLO_MEMBER(SkillCreate, in_popover));

// Adds position, which SkillCreate does not have, so an order can be given only to an existing
// skill.
struct SkillPatch {
  OptStr name;
  OptStr icon;
  OptStr system_prompt;
  OptBool in_popover;
  OptI64 position;
  bool operator==(const SkillPatch&) const = default;
};

QUILLO_DESCRIBE_ARGUMENT(SkillPatch,
    QUILLO_MEMBER(SkillPatch, name), QUILLO_MEMBER(SkillPatch, icon), QUILLO_MEMBER(SkillPatch, system_prompt),
    QUILLO_MEMBER(SkillPatch, in_popover), QUILLO_MEMBER(SkillPatch, position));

// Only the platform is a bare string; every other detail may be absent.
struct VaultEntryInput {
  std::string platform;
  OptStr label;
  OptStr url;
  OptStr username;
  OptStr email;
  OptStr password;
  OptStr notes;
  bool operator==(const VaultEntryInput&) const = default;
};

QUILLO_DESCRIBE_ARGUMENT(VaultEntryInput,
    QUILLO_MEMBER(VaultEntryInput, platform), QUILLO_MEMBER(VaultEntryInput, label),
    QUILLO_MEMBER(VaultEntryInput, url), QUILLO_MEMBER(VaultEntryInput, username),
    QUILLO_MEMBER(VaultEntryInput, email), QUILLO_MEMBER(VaultEntryInput, password),
    QUILLO_MEMBER(VaultEntryInput, notes));

// Mirrors VaultEntryInput: what is optional there is Clearable here, while the platform can be
// replaced but not removed.
struct VaultEntryPatch {
  OptStr platform;
  Clearable<std::string> label;
  Clearable<std::string> url;
  Clearable<std::string> username;
  Clearable<std::string> email;
  Clearable<std::string> password;
  Clearable<std::string> notes;
  bool operator==(const VaultEntryPatch&) const = default;
};

QUILLO_DESCRIBE_ARGUMENT(VaultEntryPatch,
    QUILLO_MEMBER(VaultEntryPatch, platform), QUILLO_MEMBER(VaultEntryPatch, label),
    QUILLO_MEMBER(VaultEntryPatch, url), QUILLO_MEMBER(VaultEntryPatch, username),
    QUILLO_MEMBER(VaultEntryPatch, email), QUILLO_MEMBER(VaultEntryPatch, password),
    QUILLO_MEMBER(VaultEntryPatch, notes));

// Equality on length_scale is exact floating-point comparison, so two values that differ by
// rounding make the records unequal.
struct PiperSynthOptions {
  OptStr voice;
  std::optional<float> length_scale;
  bool operator==(const PiperSynthOptions&) const = default;
};

QUILLO_DESCRIBE_ARGUMENT(PiperSynthOptions,
    QUILLO_MEMBER(PiperSynthOptions, voice), QUILLO_MEMBER(PiperSynthOptions, length_scale));

}  // namespace quillo
