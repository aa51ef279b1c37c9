#pragma once
// The recurring rule store: the only SQL on `recurring_rules`. Values are stored as received; only
// the start date is checked.
#include <string>
#include <string_view>
#include <vector>

#include "db/db.hpp"
#include "model/args.hpp"
#include "model/error.hpp"
#include "model/ids.hpp"
#include "model/records.hpp"

namespace quillo {

// One rule by id; NotFound when no row has it.
Result<RecurringRule> get_recurring_rule(const Db& db, std::string_view id);
Result<RecurringRule> get_recurring_rule(Tx& tx, std::string_view id);

// Stores a new active rule and reads it back. Its first spawn date is `start_date` as given, or
// the local day of `now` when absent (the spawner works in local days); a start date that is not
// a calendar date "YYYY-MM-DD" is BadInput "start_date must be YYYY-MM-DD" and nothing is written.
// A project that does not exist fails on the foreign key (Db).
Result<RecurringRule> insert_recurring_rule(const Db& db, Instant now, const RecurringCreate& input);
Result<RecurringRule> insert_recurring_rule(Tx& tx, Instant now, const RecurringCreate& input);

// Reads, merges and writes the eight changeable columns in one write transaction, then reads the
// rule back. Never touches project_id, next_spawn_date or created_at. NotFound writes nothing.
Result<RecurringRule> update_recurring_rule_row(const Db& db, std::string_view id, const RecurringPatch& patch);
Result<RecurringRule> update_recurring_rule_row(Tx& tx, std::string_view id, const RecurringPatch& patch);

// Active rules, oldest first.
Result<std::vector<RecurringRule>> select_active_rules(const Db& db);
// Active rules oldest first, then paused ones oldest first.
Result<std::vector<RecurringRule>> select_all_rules(const Db& db);

// Neither looks at the number of rows changed: an unknown id is a success that changes nothing.
Status set_next_spawn_date(const Db& db, std::string_view id, const std::string& date);
Status set_next_spawn_date(Tx& tx, std::string_view id, const std::string& date);
Status delete_recurring_rule_row(const Db& db, std::string_view id);
Status delete_recurring_rule_row(Tx& tx, std::string_view id);

}  // namespace quillo
