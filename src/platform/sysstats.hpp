#pragma once
// Machine figures from /proc, /sys and statvfs: processor, memory, sensors, graphics adapters,
// disks and the busiest processes. The reader takes its roots as paths so that its parsers run on
// fixture trees; the sampler keeps the last counters so usage is measured between two calls.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillo::platform {

struct CpuInfo {
  std::string brand;
  std::uint32_t physical_cores = 0;
  std::uint32_t logical_cores = 0;
  float global_usage_pct = 0;
  std::vector<float> per_core_usage_pct;
  std::uint64_t frequency_mhz = 0;
};

struct MemoryInfo {
  std::uint64_t total_bytes = 0;
  std::uint64_t used_bytes = 0;
  std::uint64_t swap_total_bytes = 0;
  std::uint64_t swap_used_bytes = 0;
};

struct Sensor {
  std::string label;
  float celsius = 0;
  std::optional<float> critical_celsius;
};

struct GpuInfo {
  std::string vendor;
  std::string model;
  std::optional<std::uint64_t> vram_mb;
};

struct FanInfo {
  std::string label;
  std::uint64_t rpm = 0;
};

struct DiskInfo {
  std::string name;
  std::string mount_point;
  std::string file_system;
  std::uint64_t total_bytes = 0;
  std::uint64_t available_bytes = 0;
  bool is_removable = false;
};

struct ProcessInfo {
  std::uint32_t pid = 0;
  std::string name;
  float cpu_usage_pct = 0;  // of one core: a busy process on two cores reads 200
  std::uint64_t memory_bytes = 0;
};

struct SystemStats {
  std::string os;
  std::optional<std::string> hostname;
  std::uint64_t uptime_secs = 0;
  double load_avg_1m = 0;
  double load_avg_5m = 0;
  double load_avg_15m = 0;
  CpuInfo cpu;
  MemoryInfo memory;
  std::vector<Sensor> temperatures;
  std::vector<GpuInfo> gpus;
  std::vector<FanInfo> fans;
  std::vector<DiskInfo> disks;
  std::vector<ProcessInfo> top_cpu_processes;
  std::vector<ProcessInfo> top_memory_processes;
};

struct FsSpace {
  std::uint64_t total_bytes = 0;
  std::uint64_t available_bytes = 0;
};

// Where the reader looks. The defaults are this machine's.
struct SysPaths {
  std::filesystem::path proc = "/proc";
  std::filesystem::path sys = "/sys";
  std::filesystem::path etc = "/etc";
  // PCI name lists, the first that exists is read for adapter names.
  std::vector<std::filesystem::path> pci_ids = {"/usr/share/misc/pci.ids", "/usr/share/hwdata/pci.ids"};
  // statvfs of a mount point; none when it cannot be read.
  std::function<std::optional<FsSpace>(const std::string& mount_point)> space;
  // Processor ticks per second and memory page size of /proc's counters.
  long ticks_per_sec = 100;
  std::uint64_t page_size = 4096;
};

SysPaths host_paths();

// ---- parsers (pure) ----

// One line of /proc/stat: "cpu" (all) or "cpuN".
struct CpuTimes {
  std::uint64_t busy = 0;
  std::uint64_t total = 0;
};
struct ProcStat {
  CpuTimes all;
  std::vector<CpuTimes> cores;
};
ProcStat parse_proc_stat(std::string_view text);
// Busy share of the interval between two readings, 0..100 (0 when no time passed).
float usage_between(const CpuTimes& before, const CpuTimes& after);

// /proc/meminfo: used = total - available; swap used = total - free.
MemoryInfo parse_meminfo(std::string_view text);

struct CpuIdentity {
  std::string brand;
  std::uint32_t physical_cores = 0;
  std::uint32_t logical_cores = 0;
  std::uint64_t frequency_mhz = 0;
};
CpuIdentity parse_cpuinfo(std::string_view text);

struct MountEntry {
  std::string device;
  std::string mount_point;
  std::string file_system;
};
// /proc/self/mounts, with its octal escapes (\040 for a blank) undone.
std::vector<MountEntry> parse_mounts(std::string_view text);
// Whether a mount is a disk worth listing (not a pseudo file system, a bind or a loop image).
bool is_disk_mount(const MountEntry& m);

// /proc/[pid]/stat: the name between the outer parentheses, user + system ticks, and the
// resident pages (the figure /proc/[pid]/statm gives second) when the line has them.
struct PidStat {
  std::string name;
  std::uint64_t ticks = 0;
  std::optional<std::uint64_t> rss_pages;
};
std::optional<PidStat> parse_pid_stat(std::string_view text);
// The kernel keeps only a name's first 15 bytes: a name that long is taken whole from the
// program in /proc/[pid]/cmdline when that program's file name begins with it.
std::string full_process_name(const std::string& comm, std::string_view cmdline);

// "NAME=value" lines of os-release; quotes removed.
std::optional<std::string> os_release_value(std::string_view text, std::string_view key);

// pci.ids: vendor and device names for the ids (lower-case hex, no 0x).
struct PciNames {
  std::optional<std::string> vendor;
  std::optional<std::string> device;
};
PciNames lookup_pci_ids(std::string_view text, std::string_view vendor_id, std::string_view device_id);

// ---- readers over SysPaths ----

std::vector<Sensor> read_temperatures(const SysPaths& paths);
std::vector<FanInfo> read_fans(const SysPaths& paths);
// Names already looked up in pci.ids, by "vendor:device".
using PciNameCache = std::map<std::string, PciNames>;
std::vector<GpuInfo> read_gpus(const SysPaths& paths, PciNameCache* cache = nullptr);
std::vector<DiskInfo> read_disks(const SysPaths& paths);

// The sampler: the counters of the last refresh, so the next one measures usage since then.
// Not thread-safe; its owner holds a lock around `refresh`.
class SystemSampler {
public:
  explicit SystemSampler(SysPaths paths = host_paths(), std::size_t top_count = 8);

  // A full snapshot. The first call has no earlier counters and waits `settle` between two
  // readings so its usage figures mean something.
  SystemStats refresh(std::chrono::milliseconds settle = std::chrono::milliseconds(150));

private:
  struct Reading {
    ProcStat stat;
    std::map<std::uint32_t, PidStat> pids;
    std::chrono::steady_clock::time_point at;
  };
  Reading read_counters() const;

  SysPaths paths_;
  std::size_t top_count_;
  std::optional<Reading> last_;
  std::optional<std::string> os_;
  std::optional<CpuIdentity> cpu_id_;
  PciNameCache pci_names_;
};

}  // namespace quillo::platform
