#pragma once
// The project store: the SQL on `projects`.
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "db/db.hpp"
#include "model/args.hpp"
#include "model/error.hpp"
#include "model/ids.hpp"
#include "model/records.hpp"

namespace quillo {

// Colours handed to new projects that bring none, by the number of projects already stored.
inline constexpr std::array<std::string_view, 12> kProjectPalette = {
    "#7C5CFF", "#22C55E", "#06B6D4", "#F59E0B", "#EF4444", "#EC4899",
    "#A855F7", "#3B82F6", "#14B8A6", "#F97316", "#84CC16", "#64748B"};

// One project by id; NotFound when no row has it.
Result<Project> get_project(const Db& db, std::string_view id);
Result<Project> get_project(Tx& tx, std::string_view id);

// Stores a new project after the last one (position max + 1, archived ones included) and reads it
// back, in one write transaction. An absent colour takes the palette entry for the current project
// count; a given colour is stored as it is. Nothing is trimmed or validated.
Result<Project> insert_project(const Db& db, Instant now, const ProjectCreate& input);
Result<Project> insert_project(Tx& tx, Instant now, const ProjectCreate& input);

// By position; archived projects only when asked.
Result<std::vector<Project>> select_projects(const Db& db, bool include_archived);

// Deletes the project; its tasks, rules and notes go with it through the schema. NotFound when no
// project has the id.
Status delete_project_row(const Db& db, std::string_view id);
Status delete_project_row(Tx& tx, std::string_view id);

// How many tasks, recurring rules and notes belong to the project.
Result<std::int64_t> project_content_count(Tx& tx, std::string_view id);

// Reads, merges and writes a project in one write transaction. An empty description or keywords
// text stores NULL; an empty client name stays an empty text.
Result<Project> update_project_row(const Db& db, std::string_view id, const ProjectPatch& patch);
Result<Project> update_project_row(Tx& tx, std::string_view id, const ProjectPatch& patch);

}  // namespace quillo
