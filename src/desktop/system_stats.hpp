#pragma once
// The shared machine sampler behind its lock (the system screen, the tray figures and the chat
// tool all read through it), and the JSON form of its snapshots. The sampler takes readings only
// when asked; nothing runs between two asks.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>

#include "model/json.hpp"
#include "model/record_description.hpp"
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

// The snapshots as read_system_stats answers them, described here rather than beside the reader.
#define QUILLO_STATS_MEMBER(R, m) QUILLO_MEMBER(platform::R, m)
QUILLO_DESCRIBE_AS(platform::CpuInfo, CpuInfo, QUILLO_STATS_MEMBER(CpuInfo, brand),
                   QUILLO_STATS_MEMBER(CpuInfo, physical_cores), QUILLO_STATS_MEMBER(CpuInfo, logical_cores),
                   QUILLO_STATS_MEMBER(CpuInfo, global_usage_pct), QUILLO_STATS_MEMBER(CpuInfo, per_core_usage_pct),
                   QUILLO_STATS_MEMBER(CpuInfo, frequency_mhz));
QUILLO_DESCRIBE_AS(platform::MemoryInfo, MemoryInfo, QUILLO_STATS_MEMBER(MemoryInfo, total_bytes),
                   QUILLO_STATS_MEMBER(MemoryInfo, used_bytes), QUILLO_STATS_MEMBER(MemoryInfo, swap_total_bytes),
                   QUILLO_STATS_MEMBER(MemoryInfo, swap_used_bytes));
QUILLO_DESCRIBE_AS(platform::Sensor, SensorInfo, QUILLO_STATS_MEMBER(Sensor, label), QUILLO_STATS_MEMBER(Sensor, celsius),
                   QUILLO_STATS_MEMBER(Sensor, critical_celsius));
QUILLO_DESCRIBE_AS(platform::GpuInfo, GpuInfo, QUILLO_STATS_MEMBER(GpuInfo, vendor), QUILLO_STATS_MEMBER(GpuInfo, model),
                   QUILLO_STATS_MEMBER(GpuInfo, vram_mb));
QUILLO_DESCRIBE_AS(platform::FanInfo, FanInfo, QUILLO_STATS_MEMBER(FanInfo, label), QUILLO_STATS_MEMBER(FanInfo, rpm));
QUILLO_DESCRIBE_AS(platform::DiskInfo, DiskInfo, QUILLO_STATS_MEMBER(DiskInfo, name),
                   QUILLO_STATS_MEMBER(DiskInfo, mount_point), QUILLO_STATS_MEMBER(DiskInfo, file_system),
                   QUILLO_STATS_MEMBER(DiskInfo, total_bytes), QUILLO_STATS_MEMBER(DiskInfo, available_bytes),
                   QUILLO_STATS_MEMBER(DiskInfo, is_removable));
QUILLO_DESCRIBE_AS(platform::ProcessInfo, ProcessInfo, QUILLO_STATS_MEMBER(ProcessInfo, pid),
                   QUILLO_STATS_MEMBER(ProcessInfo, name), QUILLO_STATS_MEMBER(ProcessInfo, cpu_usage_pct),
                   QUILLO_STATS_MEMBER(ProcessInfo, memory_bytes));
QUILLO_DESCRIBE_AS(platform::SystemStats, SystemStats, QUILLO_STATS_MEMBER(SystemStats, os),
                   QUILLO_STATS_MEMBER(SystemStats, hostname), QUILLO_STATS_MEMBER(SystemStats, uptime_secs),
                   QUILLO_STATS_MEMBER(SystemStats, load_avg_1m), QUILLO_STATS_MEMBER(SystemStats, load_avg_5m),
                   QUILLO_STATS_MEMBER(SystemStats, load_avg_15m), QUILLO_STATS_MEMBER(SystemStats, cpu),
                   QUILLO_STATS_MEMBER(SystemStats, memory), QUILLO_STATS_MEMBER(SystemStats, temperatures),
                   QUILLO_STATS_MEMBER(SystemStats, gpus), QUILLO_STATS_MEMBER(SystemStats, fans),
                   QUILLO_STATS_MEMBER(SystemStats, disks), QUILLO_STATS_MEMBER(SystemStats, top_cpu_processes),
                   QUILLO_STATS_MEMBER(SystemStats, top_memory_processes));
#undef QUILLO_STATS_MEMBER

// Members in the record's order; 32-bit figures in their shortest decimal form and any figure
// that is not finite as null; empty lists stay in as [].
Json system_stats_json(const platform::SystemStats& s);

}  // namespace quillo
