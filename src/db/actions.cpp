/*
 * Stores the agent's applied actions and tracks whether each has been undone. The shared work sits
 * in templates over the connection type, so the same SQL runs inside a caller's transaction or
 * directly on the database. An undo is meant to run in order: claim the record, do the undo, and
 * release the claim if that fails. The undone_at column carries this state, with NULL meaning not
 * undone.
 */
#include "db/actions.hpp"

#include "db/rows.hpp"

namespace quillo {

namespace {

// Conn is Tx or Db. A missing row becomes NotFound here, so callers get either a record or an
// error.
template <class Conn>
Result<AppliedAction> get_on(Conn& conn, std::string_view id) {
  auto found = QTRY(db_fetch_optional(conn, Stmt("SELECT * FROM applied_actions WHERE id=?1").text(std::string(id)),
                                      decode_applied_action_row));
  if (!found) return AppError::not_found();
  return std::move(*found);
}

template <class Conn>
Result<AppliedAction> insert_on(Conn& conn, Instant now, const std::string& action_type, const std::string& payload,
                                const std::string& undo_payload, const std::optional<std::string>& chat_message_id) {
  std::string id = new_id();
  QTRY(db_execute(conn, Stmt("INSERT INTO applied_actions (id,chat_message_id,action_type,payload,undo_payload,"
                             "applied_at) VALUES (?1,?2,?3,?4,?5,?6)")
                            .text(id)
                            .opt_text(chat_message_id)
                            .text(action_type)
                            .text(payload)
                            .text(undo_payload)
                            .text(format_rfc3339(now))));
  // Read back over the same connection, so a row written in a still open transaction is found, and
  // the caller gets the record as stored.
  return get_on(conn, id);
}

// The test and the mark are one UPDATE, so two callers cannot both win: the first changes one row
// and gets true, the second finds undone_at set, changes none and gets false.
template <class Conn>
Result<bool> claim_on(Conn& conn, Instant now, std::string_view id) {
  auto changed = QTRY(db_execute(
      conn, Stmt("UPDATE applied_actions SET undone_at=?1 WHERE id=?2 AND undone_at IS NULL")
                .text(format_rfc3339(now))
                .text(std::string(id))));
  return changed != 0;
}

}  // namespace

Result<AppliedAction> insert_applied_action(Tx& tx, Instant now, const std::string& action_type,
                                            const std::string& payload, const std::string& undo_payload,
                                            const std::optional<std::string>& chat_message_id) {
  return insert_on(tx, now, action_type, payload, undo_payload, chat_message_id);
}

Result<AppliedAction> insert_applied_action(const Db& db, Instant now, const std::string& action_type,
                                            const std::string& payload, const std::string& undo_payload,
                                            const std::optional<std::string>& chat_message_id) {
  return insert_on(db, now, action_type, payload, undo_payload, chat_message_id);
}

Result<AppliedAction> get_applied_action(const Db& db, std::string_view id) { return get_on(db, id); }

Result<bool> claim_applied_action_undo(Tx& tx, Instant now, std::string_view id) { return claim_on(tx, now, id); }
Result<bool> claim_applied_action_undo(const Db& db, Instant now, std::string_view id) {
  return claim_on(db, now, id);
}

// Clears the mark without asking who set it, so call it only after a claim that answered true;
// otherwise it would reopen an action someone else has undone. The row count is ignored, so an
// unknown id is no error.
Status release_applied_action_undo(const Db& db, std::string_view id) {
  QTRY(db_execute(db, Stmt("UPDATE applied_actions SET undone_at=NULL WHERE id=?1").text(std::string(id))));
  return {};
}

}  // namespace quillo
