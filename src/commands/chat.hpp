#pragma once
// The co-pilot chat: its threads, the send that starts an agent turn, and applying, rejecting
// and undoing what the agent proposed or did.
//
// Events of a turn (payload keys in ascending order):
//   "chat:stream"         {delta, thread_id}          each piece of the reply as it arrives
//   "chat:tool_call_raw"  {args, name}                each tool call as the model made it
//   "chat:tool_proposed"  {proposed, thread_id}       a proposal awaits the user
//   "chat:tool_applied"   {applied, preview, thread_id}
//   "chat:error"          {error, thread_id}          a failure; the last event when the turn failed
//   "chat:done"           {cut?, message_id, thread_id}  the turn is over ("" when nothing was stored);
//                         cut: the model stopped at its token limit, and the reply's last piece said so
#include <memory>
#include <string>

#include "ai/pending.hpp"
#include "ai/provider.hpp"
#include "ipc/command.hpp"
#include "model/records.hpp"

namespace quillo {

class CommandTable;

inline constexpr int kMaxAgentSteps = 5;

// One chat turn, owned by the loop that runs it.
struct AgentTurn {
  App* app = nullptr;
  std::string thread_id;
  std::string system_prompt;
  ai::SortedJson contents;
  ai::SortedJson tools;
  std::unique_ptr<ai::AiProvider> provider;
  std::shared_ptr<ai::PendingActions> pending;
  bool auto_apply = false;
};

// Runs the turn to its end on the calling thread (at most kMaxAgentSteps model turns); its only
// output is the events above, the stored reply and what it applied.
void run_agent_loop(AgentTurn turn);

// The stored messages as conversation turns: user and model messages only, as text; a user
// message that was only a picture (its picture is not kept) as a short stand-in text.
ai::SortedJson history_to_contents(const std::vector<ChatMessage>& messages);

void register_chat_commands(CommandTable& table);

}  // namespace quillo
