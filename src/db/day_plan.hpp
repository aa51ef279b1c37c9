#pragma once
// What the day plan reads (today's open tasks with their projects) and the all-or-nothing write
// of an accepted plan's priorities and positions.
#include <optional>
#include <string>
#include <vector>

#include "db/db.hpp"
#include "model/side_records.hpp"

namespace quillo {

struct DayTask {
  std::string id;
  std::string title;
  std::string project_id;
  std::string project_name;
  std::int64_t priority = 3;
  std::optional<std::int64_t> estimated_minutes;
  std::optional<std::string> deadline_at;
  std::optional<std::string> notes;
};

struct ProjectBrief {
  std::string id;
  std::string name;
  std::optional<std::string> description;
  std::optional<std::string> keywords;
};

// Tasks scheduled for `day` whose status is todo or in_progress, sub-tasks included, by priority
// then position.
Result<std::vector<DayTask>> select_open_tasks_of_day(const Db& db, const std::string& day);
// None when no project has the id.
Result<std::optional<ProjectBrief>> select_project_brief(const Db& db, const std::string& id);
// Every item's priority and position, in list order, in one transaction: all or none.
Status apply_plan_items(const Db& db, const std::vector<PrioritizationItem>& items);

}  // namespace quillo
