/*
 * Keeps the last event of each key code and compares every new press with it.
 */
#include "platform/key_presses.hpp"

namespace quillo::platform {

bool KeyPresses::press(unsigned code, std::uint32_t time, std::uint32_t longest_repeat_gap_ms) {
  Key& k = keys_[code & 0xFF];
  // Unsigned subtraction survives the clock's wrap: from 0xFFFFFFFB to 5 is 10 ms.
  bool repeat = k.down ? std::uint32_t(time - k.time) <= longest_repeat_gap_ms
                       : paired_ && k.released && time == k.time;
  k = {true, false, time};
  return !repeat;
}

void KeyPresses::release(unsigned code, std::uint32_t time) {
  Key& k = keys_[code & 0xFF];
  if (k.down) k = {false, true, time};
}

}  // namespace quillo::platform
