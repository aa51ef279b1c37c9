#pragma once
// The habit store: the SQL on `habits` and `habit_checkins`. Names, colours, frequencies and days
// are stored as received; the back end gives them no meaning and keeps no streaks.
#include <string>
#include <string_view>
#include <vector>

#include "db/db.hpp"
#include "model/args.hpp"
#include "model/error.hpp"
#include "model/ids.hpp"
#include "model/records.hpp"
#include "model/side_records.hpp"

namespace quillo {

// One habit by id, listed or hidden; NotFound when no row has it.
Result<Habit> get_habit(const Db& db, std::string_view id);
Result<Habit> get_habit(Tx& tx, std::string_view id);

// Active habits by position.
Result<std::vector<Habit>> select_active_habits(const Db& db);

// Stores a new active habit after every stored one (position max + 1) and reads it back, in one
// write transaction. Without a colour it takes the palette entry for the number of habits stored.
Result<Habit> insert_habit(const Db& db, Instant now, const HabitCreate& input);

// Reads, merges and writes the habit in one write transaction, then reads it back. NotFound
// writes nothing. The position never changes.
Result<Habit> update_habit_row(const Db& db, std::string_view id, const HabitPatch& patch);

// Removes the habit and, through the schema, its check-ins. An unknown id changes nothing.
Status delete_habit_row(const Db& db, std::string_view id);

// One check-in per habit and day: a second one for the same day keeps the first. A habit id that
// no habit has fails on the foreign key (Db).
Status insert_checkin(const Db& db, Instant now, const std::string& habit_id, const std::string& date);
// Removing a check-in that does not exist succeeds.
Status delete_checkin(const Db& db, const std::string& habit_id, const std::string& date);

// Every active habit with its check-in days between `start` and `end` (both included, compared as
// text), days ascending.
Result<std::vector<HabitWithCheckins>> select_habit_grid(const Db& db, const std::string& start, const std::string& end);

}  // namespace quillo
