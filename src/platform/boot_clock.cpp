/*
 * Pairs the kernel's boot id with CLOCK_BOOTTIME; two readings can be compared only when their ids
 * match, as the count restarts with each boot.
 */
#include "platform/boot_clock.hpp"

#include <time.h>

#include <fstream>

namespace quillo {

std::optional<BootReading> read_boot_clock() {
  std::ifstream in("/proc/sys/kernel/random/boot_id");
  std::string id;
  if (!std::getline(in, id) || id.empty()) return std::nullopt;
  timespec ts{};
  if (::clock_gettime(CLOCK_BOOTTIME, &ts) != 0) return std::nullopt;
  return BootReading{id, std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec)};
}

}  // namespace quillo
