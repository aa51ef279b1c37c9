/*
 * Checks how timed key events are sorted into new presses and automatic repeats. Each case replays
 * its events in order through a fresh KeyPresses, because the answer for a press depends on what
 * that key did before. Repeats come either as bare presses or each after a release, and the paired
 * flag tells the object which to expect.
 */
#include "platform/key_presses.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillo::platform {
namespace {

// One key event as the X server times it; `acts` is what a press must give (new press or not).
struct Event {
  char what;  // 'p' press, 'r' release
  unsigned code;
  std::uint32_t time;
  bool acts = false;
};

// The bound is inclusive: a press 1820 ms after the one before is still a repeat, one at 1821 ms
// acts.
constexpr std::uint32_t kGap = 1820;  // twice a 660 ms repeat delay, and half a second

TEST(KeyPresses, AHeldKeyActsOncePerPress) {
  struct Case {
    const char* name;
    bool paired;
    std::vector<Event> events;
  };
  // Starts 300 ms before the largest 32-bit time. Adding 660 wraps round to 359, yet the unsigned
  // difference is still 660.
  const std::uint32_t wrap = 0xFFFFFFFF - 300;
  for (const auto& c : std::vector<Case>{
           {"held, repeats with nothing between", false,
            {{'p', 57, 1000, true}, {'p', 57, 1660}, {'p', 57, 1700}, {'p', 57, 1740}, {'r', 57, 1750}}},
           {"two quick presses act twice", false,
            {{'p', 57, 1000, true}, {'r', 57, 1030}, {'p', 57, 1060, true}, {'r', 57, 1090}}},
           {"pressed again at once after the release", false,
            {{'p', 57, 1000, true}, {'r', 57, 1030}, {'p', 57, 1030, true}}},
           {"held, each repeat after a release of its own instant", true,
            {{'p', 57, 1000, true}, {'r', 57, 1660}, {'p', 57, 1660}, {'r', 57, 1700}, {'p', 57, 1700},
             {'r', 57, 1750}, {'p', 57, 1800, true}}},
           {"held on after a lost release: the next press after a longer wait acts", false,
            {{'p', 57, 1000, true}, {'p', 57, 1000 + kGap + 1, true}, {'p', 57, 1000 + kGap + 40}}},
           {"a slow first repeat within the bound is still a repeat", false,
            {{'p', 57, 1000, true}, {'p', 57, 1000 + kGap}}},
           {"keys are told apart", false,
            {{'p', 57, 1000, true}, {'p', 56, 1010, true}, {'p', 57, 1040}, {'r', 56, 1050}, {'p', 56, 1060, true}}},
           {"a release of a key never seen down changes nothing", true,
            {{'r', 57, 1000}, {'p', 57, 1000, true}, {'p', 57, 1040}}},
           {"the server's clock wraps", false,
            {{'p', 57, wrap, true}, {'p', 57, wrap + 660}, {'r', 57, wrap + 700}, {'p', 57, wrap + 730, true}}},
       }) {
    KeyPresses presses(c.paired);
    for (std::size_t i = 0; i < c.events.size(); ++i) {
      const Event& e = c.events[i];
      // A release returns nothing; it shows in the next press. At the same instant, a release and
      // press act again when unpaired, but count as a repeat when paired.
      if (e.what == 'r') presses.release(e.code, e.time);
      else EXPECT_EQ(presses.press(e.code, e.time, kGap), e.acts) << c.name << ", event " << i;
    }
  }
}

}  // namespace
}  // namespace quillo::platform
