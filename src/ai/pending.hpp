#pragma once
// Proposals of the chat agent that await the user's decision, kept in memory for the life of
// the process (one shared map, registered on the App at set-up).
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "ai/provider.hpp"

namespace quillo::ai {

struct ProposedAction {
  std::string local_id;
  std::string action_type;  // the tool the model called
  SortedJson payload;       // the call's arguments, prepared for applying
  SortedJson preview;       // what the page shows about the change

  // {"action_type", "local_id", "payload", "preview"}, the payload of "chat:tool_proposed".
  SortedJson to_json() const;
};

struct PendingProposal {
  std::optional<std::string> chat_message_id;
  ProposedAction action;
  std::optional<std::string> thread_id;  // the chat thread whose turn proposed it
};

class PendingActions {
public:
  // Holds the proposal under its local_id; an entry with the same id is replaced.
  void put(ProposedAction action, std::optional<std::string> thread_id = std::nullopt);
  // Removes and gives the entry whose key equals `id` byte for byte; none when there is none.
  std::optional<PendingProposal> take(const std::string& id);
  std::size_t size() const;

private:
  mutable std::mutex mu_;
  std::unordered_map<std::string, PendingProposal> map_;
};

inline std::optional<PendingProposal> take_pending_proposal(PendingActions& pending, const std::string& id) {
  return pending.take(id);
}

}  // namespace quillo::ai
