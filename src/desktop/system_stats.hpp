#pragma once
// The shared machine sampler behind its lock (the system screen, the tray figures and the chat
// tool all read through it), and the JSON form of its snapshots. The sampler takes readings only
// when asked; nothing runs between two asks.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>

#include "model/json.hpp"
#include "platform/sysstats.hpp"

namespace quillo {

class SystemStatsState {
public:
  explicit SystemStatsState(platform::SysPaths paths = platform::host_paths()) : sampler_(std::move(paths)) {}

  // A fresh snapshot; a reader that comes while another samples waits for it and takes that
  // sample, finished after it came, rather than walking /proc once more.
  platform::SystemStats collect();

private:
  std::mutex mu_;
  std::atomic<std::uint64_t> taken_{0};
  std::optional<platform::SystemStats> last_;
  platform::SystemSampler sampler_;
};

// Members in the record's order; 32-bit figures in their shortest decimal form and any figure
// that is not finite as null; empty lists stay in as [].
Json system_stats_json(const platform::SystemStats& s);

}  // namespace quillo
