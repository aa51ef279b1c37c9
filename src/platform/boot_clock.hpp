#pragma once
// The time since the machine started (suspended time included), with the boot it belongs to: a
// measure of time that a change of the wall clock does not move.
#include <chrono>
#include <optional>
#include <string>

namespace quillo {

struct BootReading {
  std::string boot_id;
  std::chrono::nanoseconds since_boot{0};
};

// None when the kernel does not say which boot this is.
std::optional<BootReading> read_boot_clock();

}  // namespace quillo
