#pragma once
// The starter skills a new database is given. Once written they are ordinary rows: the user may
// edit or delete them and nothing writes them again.
#include <cstdint>
#include <span>
#include <string_view>

namespace quillo {

struct SeededSkill {
  std::string_view id;
  std::string_view name;
  std::string_view icon;         // icon name in the front end's icon set
  std::string_view first_icon;   // picture character of the first release; empty for later skills
  std::string_view system_prompt;
  std::int64_t in_popover;
  std::int64_t position;
};

// Fixed creation time of every seeded row (written with the letter Z, unlike the program's own times).
inline constexpr std::string_view kSeededSkillsCreatedAt = "2026-05-15T00:00:00Z";

// The 21 starter skills in list order; the first five are the first release's.
std::span<const SeededSkill> seeded_skills();

}  // namespace quillo
