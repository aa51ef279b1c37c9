/*
 * Keeps proposals in a map under one mutex, from the put that stores them to the take that removes
 * them, so two threads asking for the same id cannot both get it.
 */
#include "ai/pending.hpp"

namespace quillo::ai {

SortedJson ProposedAction::to_json() const {
  return SortedJson{{"local_id", local_id}, {"action_type", action_type}, {"payload", payload}, {"preview", preview}};
}

void PendingActions::put(ProposedAction action, std::optional<std::string> thread_id) {
  // Copied first, because the action is moved into the map entry below.
  std::string key = action.local_id;
  std::lock_guard lock(mu_);
  map_.insert_or_assign(std::move(key), PendingProposal{std::nullopt, std::move(action), std::move(thread_id)});
}

std::optional<PendingProposal> PendingActions::take(const std::string& id) {
  std::lock_guard lock(mu_);
  auto node = map_.extract(id);
  if (node.empty()) return std::nullopt;
  return std::move(node.mapped());
}

std::size_t PendingActions::size() const {
  std::lock_guard lock(mu_);
  return map_.size();
}

}  // namespace quillo::ai
