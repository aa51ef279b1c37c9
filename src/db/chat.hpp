#pragma once
// The chat store: conversation threads and their messages. Messages are only ever added; they
// leave together with their thread.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/db.hpp"
#include "model/ids.hpp"
#include "model/records.hpp"

namespace quillo {

Result<ChatThread> insert_chat_thread(const Db& db, Instant now, const std::optional<std::string>& title);

// Stores the message and moves the thread's updated_at to the message's created_at, in one
// transaction. A thread id that names no thread is NotFound and stores nothing.
Result<ChatMessage> insert_chat_message(const Db& db, Instant now, const std::string& thread_id,
                                        const std::string& role, const std::string& content,
                                        const std::optional<std::string>& tool_calls);

// Most recently active first.
Result<std::vector<ChatThread>> select_chat_threads(const Db& db);
// Oldest first; messages stored at the same instant in the order they were stored.
Result<std::vector<ChatMessage>> list_chat_messages(const Db& db, const std::string& thread_id);
// The thread and all its messages in one transaction; an unknown id is no error.
Status delete_chat_thread_rows(const Db& db, const std::string& thread_id);

}  // namespace quillo
