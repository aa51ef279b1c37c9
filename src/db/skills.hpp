#pragma once
// The skill store: named system prompts in list order. Positions are never renumbered: a new
// skill goes after the largest, a changed one moves alone, a deleted one leaves a gap.
#include <string>
#include <vector>

#include "db/db.hpp"
#include "model/args.hpp"
#include "model/ids.hpp"
#include "model/records.hpp"

namespace quillo {

// Every skill, or only those shown in the capture popover, by position.
Result<std::vector<Skill>> select_skills(const Db& db, bool only_popover);
// NotFound when no skill has the id.
Result<Skill> get_skill(const Db& db, const std::string& id);
// Stores the skill after the largest position ("✨" without an icon) and reads it back.
Result<Skill> insert_skill(const Db& db, Instant now, const SkillCreate& input);
// Writes the patched members (absent ones keep their value) and reads the skill back; NotFound
// when no skill has the id.
Result<Skill> update_skill_row(const Db& db, const std::string& id, const SkillPatch& patch);
// Succeeds whether or not a row went.
Status delete_skill_row(const Db& db, const std::string& id);

}  // namespace quillo
