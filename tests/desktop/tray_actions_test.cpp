/*
 * Drives tray_pause_resume against a timer fixture: one action pauses a running jolt and, called
 * again, resumes it.
 */
#include "desktop/tray_actions.hpp"

#include "timer/timer_test_support.hpp"

namespace quillo {
namespace {

using TrayPauseResume = testing::TimerFixture;

TEST_F(TrayPauseResume, PausesThenResumesTheRunningJolt) {
  add_task("t1");
  h.ok("start_blitz", {{"taskId", "t1"}, {"mode", "count_up"}});
  tray_pause_resume(h.app());
  // Asserted, not expected, because the next line reads through the result.
  ASSERT_TRUE(running());
  EXPECT_TRUE(running()->paused);
  tray_pause_resume(h.app());
  EXPECT_FALSE(running()->paused);
  EXPECT_EQ(running()->task_id, "t1");
}

// An idle timer must stay idle and send no event.
TEST_F(TrayPauseResume, NothingWithoutAJoltOrATimer) {
  tray_pause_resume(h.app());
  EXPECT_FALSE(running());
  EXPECT_TRUE(event_names().empty());
  testing::CommandHarness bare;
  tray_pause_resume(bare.app());  // no timer registered: nothing to do, nothing thrown
}

}  // namespace
}  // namespace quillo
