#pragma once
// A key's press told from the auto-repeat that follows it while the key is held. The X server
// repeats a held key as more presses of it: with detectable auto-repeat nothing comes between them,
// without it each comes right after a release of the same instant. Times are the server's, in ms
// (they wrap after 49 days).
#include <array>
#include <cstdint>

namespace quillo::platform {

class KeyPresses {
public:
  // `release_before_each_repeat`: the display cannot leave the releases out (no detectable
  // auto-repeat).
  explicit KeyPresses(bool release_before_each_repeat = false) : paired_(release_before_each_repeat) {}

  // Whether this press of key `code` is a new press (false: a repeat of the held key).
  // `longest_repeat_gap_ms`: the longest the server can take between two presses of a held key.
  // A key still down by our count whose press comes later than that was released unseen: the
  // press is a new one, so that a lost release does not swallow the next press.
  bool press(unsigned code, std::uint32_t time, std::uint32_t longest_repeat_gap_ms);
  void release(unsigned code, std::uint32_t time);

private:
  struct Key {
    bool down = false;
    bool released = false;  // last seen: a release of the key that was down
    std::uint32_t time = 0;  // of that press or release
  };
  bool paired_;
  std::array<Key, 256> keys_{};  // X key codes are 8 to 255
};

}  // namespace quillo::platform
