#pragma once
// The project store: the SQL on `projects`. Every operation is one statement on the pool.
#include <array>
#include <string_view>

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

// Stores a new project after the last one (position max + 1, archived ones included) and reads it
// back. An absent colour takes the palette entry for the current project count; a given colour is
// stored as it is. Nothing is trimmed or validated.
Result<Project> insert_project(const Db& db, Instant now, const ProjectCreate& input);

}  // namespace quillo
