#pragma once
// Argument records read from command arguments. Members are snake_case; flags are booleans here
// although the stored records keep them as 0/1.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace quillo {

// A patch member in one of three states: keep the stored value, clear it, or set it.
template <class T>
class Clearable {
public:
  Clearable() = default;  // keep
  static Clearable keep() { return {}; }
  static Clearable clear() {
    Clearable c;
    c.state_ = State::Clear;
    return c;
  }
  static Clearable set(T v) {
    Clearable c;
    c.state_ = State::Set;
    c.value_ = std::move(v);
    return c;
  }
  bool is_keep() const { return state_ == State::Keep; }
  bool is_clear() const { return state_ == State::Clear; }
  bool is_set() const { return state_ == State::Set; }
  const T& value() const { return *value_; }
  // The value to store given the current one: keep -> current, clear -> none, set -> value.
  std::optional<T> apply(const std::optional<T>& current) const {
    if (is_keep()) return current;
    if (is_clear()) return std::nullopt;
    return value_;
  }
  bool operator==(const Clearable&) const = default;

private:
  enum class State { Keep, Clear, Set };
  State state_ = State::Keep;
  std::optional<T> value_;
};

using OptStr = std::optional<std::string>;
using OptI64 = std::optional<std::int64_t>;
using OptBool = std::optional<bool>;
using OptIntList = std::optional<std::vector<std::int64_t>>;

struct TaskCreate {
  std::string project_id;
  std::string title;
  OptStr notes;
  OptI64 estimated_minutes;
  OptI64 priority;
  OptStr deadline_at;
  OptStr scheduled_for_date;
  OptStr recurring_rule_id;
  OptStr parent_task_id;
  bool operator==(const TaskCreate&) const = default;
};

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
  OptBool pinned;
  bool operator==(const TaskPatch&) const = default;
};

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

struct ProjectCreate {
  std::string name;
  OptStr color;
  OptStr client_name;
  OptStr description;
  OptStr keywords;
  bool operator==(const ProjectCreate&) const = default;
};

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

struct RecurringPatch {
  OptStr title_template;
  Clearable<std::int64_t> estimated_minutes;
  OptI64 priority;
  OptStr freq;
  Clearable<std::vector<std::int64_t>> weekdays;
  Clearable<std::int64_t> day_of_month;
  Clearable<std::string> time_of_day;
  OptBool active;
  bool operator==(const RecurringPatch&) const = default;
};

struct HabitCreate {
  std::string name;
  OptStr color;
  OptStr frequency;
  OptIntList weekdays;
  bool operator==(const HabitCreate&) const = default;
};

struct HabitPatch {
  OptStr name;
  OptStr color;
  OptStr frequency;
  Clearable<std::vector<std::int64_t>> weekdays;
  OptBool active;
  bool operator==(const HabitPatch&) const = default;
};

struct NoteCreate {
  OptStr project_id;
  OptStr title;
  OptStr content;
  bool operator==(const NoteCreate&) const = default;
};

struct NotePatch {
  OptStr title;
  OptStr content;
  OptBool pinned;
  bool operator==(const NotePatch&) const = default;
};

struct SkillCreate {
  std::string name;
  OptStr icon;
  std::string system_prompt;
  OptBool in_popover;
  bool operator==(const SkillCreate&) const = default;
};

struct SkillPatch {
  OptStr name;
  OptStr icon;
  OptStr system_prompt;
  OptBool in_popover;
  OptI64 position;
  bool operator==(const SkillPatch&) const = default;
};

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

struct PiperSynthOptions {
  OptStr voice;
  std::optional<float> length_scale;
  bool operator==(const PiperSynthOptions&) const = default;
};

}  // namespace quillo
