#pragma once
// Records of the actions the chat agent applied, each with the way to take it back.
#include <optional>
#include <string>
#include <string_view>

#include "db/db.hpp"
#include "model/ids.hpp"
#include "model/records.hpp"

namespace quillo {

// Stores the record (undone_at NULL) and reads it back. Inside the caller's transaction, so a
// change and its record commit together or not at all.
Result<AppliedAction> insert_applied_action(Tx& tx, Instant now, const std::string& action_type,
                                            const std::string& payload, const std::string& undo_payload,
                                            const std::optional<std::string>& chat_message_id);
Result<AppliedAction> insert_applied_action(const Db& db, Instant now, const std::string& action_type,
                                            const std::string& payload, const std::string& undo_payload,
                                            const std::optional<std::string>& chat_message_id);

// NotFound when no record has the id.
Result<AppliedAction> get_applied_action(const Db& db, std::string_view id);

// Marks the record undone at `now` unless it already is; false when it already was (or is gone).
Result<bool> claim_applied_action_undo(Tx& tx, Instant now, std::string_view id);
Result<bool> claim_applied_action_undo(const Db& db, Instant now, std::string_view id);
// Takes a claim back after the undo it was made for failed.
Status release_applied_action_undo(const Db& db, std::string_view id);

}  // namespace quillo
