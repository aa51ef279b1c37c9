/*
 * Checks the store that keeps proposed actions until they are confirmed or dropped. A proposal
 * goes in with put under its id and leaves through take, which hands it over and removes it in one
 * step, so the same proposal cannot be carried out twice. The last test holds that under threads.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "ai/pending.hpp"

namespace quillo::ai {
namespace {

ProposedAction action(std::string id, std::string type = "delete_task") {
  return {std::move(id), std::move(type), SortedJson{{"id", "t1"}}, SortedJson{{"title", "Old"}}};
}

TEST(PendingProposals, TakeOnceByExactId) {
  PendingActions pending;
  pending.put(action("p1"));
  pending.put(action("p2"));
  // Ids are compared exactly, without folding case or trimming, and a miss removes nothing: both
  // proposals are still there afterwards.
  EXPECT_FALSE(take_pending_proposal(pending, "P1"));
  EXPECT_FALSE(take_pending_proposal(pending, " p1"));
  EXPECT_FALSE(take_pending_proposal(pending, "never"));
  EXPECT_EQ(pending.size(), 2u);
  auto first = take_pending_proposal(pending, "p1");
  ASSERT_TRUE(first);
  EXPECT_FALSE(first->chat_message_id);
  EXPECT_EQ(first->action.action_type, "delete_task");
  EXPECT_FALSE(take_pending_proposal(pending, "p1"));
  EXPECT_TRUE(take_pending_proposal(pending, "p2"));
}

TEST(PendingProposals, ASecondPutReplacesAndTheWireFormIsKeySorted) {
  PendingActions pending;
  pending.put(action("p", "pin_task"));
  pending.put(action("p", "snooze_task"));
  EXPECT_EQ(pending.size(), 1u);
  auto taken = pending.take("p");
  ASSERT_TRUE(taken);
  // Compared as one string, which works because the keys come out sorted.
  EXPECT_EQ(taken->action.to_json().dump(),
            R"({"action_type":"snooze_task","local_id":"p","payload":{"id":"t1"},"preview":{"title":"Old"}})");
}

TEST(PendingProposals, RacingTakesGetTheProposalExactlyOnce) {
  PendingActions pending;
  // Repeated because a race may not show in a single round; each put refills the id that the round
  // before emptied.
  for (int round = 0; round < 50; ++round) {
    pending.put(action("x"));
    std::atomic<int> got{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
      threads.emplace_back([&] {
        // A separate look-up and removal inside take could let two threads through here, making
        // the count 2.
        if (pending.take("x")) ++got;
      });
    for (auto& t : threads) t.join();
    EXPECT_EQ(got.load(), 1);
  }
}

}  // namespace
}  // namespace quillo::ai
