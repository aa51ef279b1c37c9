/*
 * Reads and writes chat threads and their messages. Adding a message also moves its thread's
 * updated_at, which is what the thread list is sorted by, so the two writes share a transaction.
 * Deleting a thread removes its messages in the same way. Inserts return the record built in
 * memory rather than reading the row back.
 */
#include "db/chat.hpp"

#include "db/rows.hpp"

namespace quillo {

// A new thread has equal times: ?3 is bound once and fills both columns, and the returned record
// copies created_at to match.
Result<ChatThread> insert_chat_thread(const Db& db, Instant now, const std::optional<std::string>& title) {
  ChatThread t{new_id(), title, format_rfc3339(now), {}};
  t.updated_at = t.created_at;
  QTRY(db_execute(db, Stmt("INSERT INTO chat_threads (id,title,created_at,updated_at) VALUES (?1,?2,?3,?3)")
                          .text(t.id)
                          .opt_text(t.title)
                          .text(t.created_at)));
  return t;
}

Result<ChatMessage> insert_chat_message(const Db& db, Instant now, const std::string& thread_id,
                                        const std::string& role, const std::string& content,
                                        const std::optional<std::string>& tool_calls) {
  ChatMessage m{new_id(), thread_id, role, content, tool_calls, format_rfc3339(now)};
  // The thread first: one that is not there is a lookup that found nothing, not a broken reference.
  auto tx = QTRY(db_begin_transaction(db));
  // The row count doubles as the existence check: zero means no such thread, and the function
  // returns before the message is inserted.
  if (QTRY(db_execute(tx, Stmt("UPDATE chat_threads SET updated_at=?1 WHERE id=?2").text(m.created_at).text(thread_id))) == 0)
    return AppError::not_found();
  QTRY(db_execute(tx, Stmt("INSERT INTO chat_messages (id,thread_id,role,content,tool_calls,created_at)\n"
                           "VALUES (?1,?2,?3,?4,?5,?6)")
                          .text(m.id)
                          .text(m.thread_id)
                          .text(m.role)
                          .text(m.content)
                          .opt_text(m.tool_calls)
                          .text(m.created_at)));
  // The message is returned only after the commit succeeds, so a caller never holds one that was
  // not stored.
  QTRY(tx.commit());
  return m;
}

Result<std::vector<ChatThread>> select_chat_threads(const Db& db) {
  // Threads with the same updated_at are ordered by rowid, the higher one first, which keeps the
  // list stable between calls.
  return db_fetch_all(db, Stmt("SELECT * FROM chat_threads ORDER BY updated_at DESC, rowid DESC"),
                      decode_chat_thread_row);
}

Result<std::vector<ChatMessage>> list_chat_messages(const Db& db, const std::string& thread_id) {
  return db_fetch_all(db,
                      Stmt("SELECT * FROM chat_messages WHERE thread_id=?1 ORDER BY created_at ASC, rowid ASC")
                          .text(thread_id),
                      decode_chat_message_row);
}

Status delete_chat_thread_rows(const Db& db, const std::string& thread_id) {
  auto tx = QTRY(db_begin_transaction(db));
  // Messages go before their thread, so no message row is left naming a thread that is already
  // gone.
  QTRY(db_execute(tx, Stmt("DELETE FROM chat_messages WHERE thread_id=?1").text(thread_id)));
  QTRY(db_execute(tx, Stmt("DELETE FROM chat_threads WHERE id=?1").text(thread_id)));
  return tx.commit();
}

}  // namespace quillo
