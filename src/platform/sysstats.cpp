/*
 * Turns the text of procfs, sysfs and os-release into one SystemStats per refresh. Small file and
 * number helpers feed parsers that work on text alone, and the read_* functions join the two under
 * the roots given in SysPaths. CPU usage is a difference between two counter readings, so
 * SystemSampler keeps the last Reading and replaces it at the end of refresh. It also keeps the OS
 * name, CPU identity and PCI names between calls, without a lock, so refreshes of one sampler must
 * not overlap. Missing input mostly becomes an empty, zero or fallback value.
 */
#include "platform/sysstats.hpp"
#include "model/text.hpp"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <set>
#include <thread>

namespace quillo::platform {

namespace fs = std::filesystem;

namespace {

// Plain reads: the sampler opens a few files per process every few seconds, where a stream's
// set-up cost more than the read.
std::optional<std::string> read_file(const fs::path& p) {
  int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string out;
  char buf[4096];
  // Reads until read returns 0, since procfs files commonly report a size of 0. A signal restarts
  // the read; another error, such as the process ending after the open, drops the partial text and
  // gives none.
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    out.append(buf, std::size_t(n));
  }
  ::close(fd);
  return out;
}

std::optional<std::string> read_line(const fs::path& p) {
  auto text = read_file(p);
  if (!text) return std::nullopt;
  return std::string(trim_space(*text));
}

// The whole trimmed text must be the number: "42\n" gives 42, while "42 kB", an empty string, a
// value too large for T, or "-1" for an unsigned T gives none.
template <class T>
std::optional<T> to_number(std::string_view s) {
  s = trim_space(s);
  T v{};
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

template <class T>
std::optional<T> read_number(const fs::path& p) {
  auto line = read_line(p);
  return line ? to_number<T>(*line) : std::nullopt;
}

// The pieces are views into `s`, so the text behind it must outlive them. Runs of blanks count as
// one separator, which lets callers address fields by position.
std::vector<std::string_view> split_ws(std::string_view s) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    std::size_t start = i;
    while (i < s.size() && !std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    if (i > start) out.push_back(s.substr(start, i - start));
  }
  return out;
}

// Blank lines in between are passed on, as parse_cpuinfo needs them to end a block. A last line
// without a newline is passed too, while a final newline yields no extra empty line.
template <class F>
void for_each_line(std::string_view text, F&& f) {
  while (!text.empty()) {
    auto nl = text.find('\n');
    f(text.substr(0, nl));
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
}

// Directory entries sorted by name, so readings come out in a stable order; none when missing.
std::vector<fs::path> sorted_entries(const fs::path& dir) {
  std::vector<fs::path> out;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) out.push_back(it->path());
  std::sort(out.begin(), out.end(), [](const fs::path& a, const fs::path& b) {
    // hwmon2 before hwmon10
    auto na = a.filename().string(), nb = b.filename().string();
    return na.size() != nb.size() ? na.size() < nb.size() : na < nb;
  });
  return out;
}

// Indexes N of files named PREFIX N SUFFIX in `dir` ("temp3_input" -> 3), ascending.
std::vector<int> indexed(const fs::path& dir, std::string_view prefix, std::string_view suffix) {
  std::vector<int> out;
  for (const auto& p : sorted_entries(dir)) {
    std::string name = p.filename().string();
    // The length test leaves at least one character for the number: "temp_input" is no longer than
    // prefix and suffix together, so it is skipped.
    if (!name.starts_with(prefix) || !name.ends_with(suffix) || name.size() <= prefix.size() + suffix.size()) continue;
    if (auto n = to_number<int>(std::string_view(name).substr(prefix.size(), name.size() - prefix.size() - suffix.size())))
      out.push_back(*n);
  }
  std::sort(out.begin(), out.end());
  return out;
}

// The sensor's own label file wins: chip "coretemp" with label "Core 0" gives "coretemp Core 0".
// Without one the chip name stands alone, and kind and index are added when `several` is set, as
// in "nvme temp2", to keep the names apart.
std::string sensor_label(const fs::path& dir, const std::string& chip, const std::string& kind, int index,
                         bool several) {
  auto own = read_line(dir / (kind + std::to_string(index) + "_label"));
  if (own && !own->empty()) return chip.empty() ? *own : chip + " " + *own;
  std::string base = chip.empty() ? kind : chip;
  return several ? base + " " + kind + std::to_string(index) : base;
}

std::string vendor_fallback(std::string_view id) {
  if (id == "10de") return "NVIDIA";
  if (id == "1002") return "AMD";
  if (id == "8086") return "Intel";
  if (id == "1af4") return "Red Hat";
  if (id == "15ad") return "VMware";
  if (id == "1234") return "QEMU";
  if (id == "1a03") return "ASPEED";
  return "PCI vendor " + std::string(id);
}

// Gives "10de" for a file holding "0x10DE", the form vendor_fallback and lookup_pci_ids compare by
// exact text. A missing file gives an empty string, and read_gpus skips a card whose vendor is
// empty.
std::string hex_id(const fs::path& p) {
  auto v = read_line(p).value_or("");
  std::string_view s = v;
  if (s.starts_with("0x")) s.remove_prefix(2);
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

// The disk a partition belongs to: sda1 -> sda, nvme0n1p2 -> nvme0n1, mmcblk0p1 -> mmcblk0.
std::string parent_disk(std::string name) {
  bool numbered_disk = name.starts_with("nvme") || name.starts_with("mmcblk") || name.starts_with("loop");
  if (numbered_disk) {
    auto p = name.rfind('p');
    if (p != std::string::npos && p + 1 < name.size() &&
        std::all_of(name.begin() + p + 1, name.end(), [](unsigned char c) { return std::isdigit(c); }))
      return name.substr(0, p);
    return name;
  }
  while (!name.empty() && std::isdigit(static_cast<unsigned char>(name.back()))) name.pop_back();
  return name;
}

float clamp_pct(double v) { return static_cast<float>(std::clamp(v, 0.0, 100.0)); }

}  // namespace

SysPaths host_paths() {
  SysPaths p;
  p.space = [](const std::string& mount) -> std::optional<FsSpace> {
    struct statvfs s {};
    // f_bavail counts the blocks open to unprivileged users, without the share reserved for root.
    // Both counts are in units of f_frsize, not f_bsize.
    if (statvfs(mount.c_str(), &s) != 0) return std::nullopt;
    return FsSpace{std::uint64_t(s.f_blocks) * s.f_frsize, std::uint64_t(s.f_bavail) * s.f_frsize};
  };
  long tck = sysconf(_SC_CLK_TCK);
  if (tck > 0) p.ticks_per_sec = tck;
  long page = sysconf(_SC_PAGESIZE);
  if (page > 0) p.page_size = std::uint64_t(page);
  return p;
}

// For "cpu 10 0 5 80 5 0 0 0" total is 100 and busy is 15, as idle and iowait count in total
// alone. The line named just "cpu" is the sum over the cores; the others are appended in file
// order, by which refresh pairs them.
ProcStat parse_proc_stat(std::string_view text) {
  ProcStat out;
  for_each_line(text, [&](std::string_view line) {
    if (!line.starts_with("cpu")) return;
    auto f = split_ws(line);
    if (f.size() < 5) return;
    CpuTimes t;
    // user nice system idle iowait irq softirq steal (guest is already in user)
    for (std::size_t i = 1; i < f.size() && i <= 8; ++i) {
      auto v = to_number<std::uint64_t>(f[i]).value_or(0);
      t.total += v;
      if (i != 4 && i != 5) t.busy += v;
    }
    if (f[0] == "cpu") out.all = t;
    else out.cores.push_back(t);
  });
  return out;
}

// From total 1000, busy 200 to total 1400, busy 300 the result is 100 / 400, or 25 percent. A
// total that has not grown or a busy count that fell gives 0, which avoids a division by zero and
// a wrapped unsigned difference.
float usage_between(const CpuTimes& before, const CpuTimes& after) {
  if (after.total <= before.total || after.busy < before.busy) return 0;
  return clamp_pct(100.0 * double(after.busy - before.busy) / double(after.total - before.total));
}

// Values come in kB and become bytes in `get`, where a missing key counts as 0. The subtractions
// are guarded because the figures are unsigned: should available exceed the total, used is 0 and
// not a huge number.
MemoryInfo parse_meminfo(std::string_view text) {
  std::map<std::string, std::uint64_t, std::less<>> kb;
  for_each_line(text, [&](std::string_view line) {
    auto colon = line.find(':');
    if (colon == std::string_view::npos) return;
    auto f = split_ws(line.substr(colon + 1));
    if (f.empty()) return;
    if (auto v = to_number<std::uint64_t>(f[0])) kb[std::string(line.substr(0, colon))] = *v;
  });
  auto get = [&](std::string_view k) -> std::uint64_t {
    auto it = kb.find(k);
    return it == kb.end() ? 0 : it->second * 1024;
  };
  MemoryInfo m;
  m.total_bytes = get("MemTotal");
  // Older kernels have no MemAvailable: free memory plus caches is the nearest figure.
  std::uint64_t avail = kb.count("MemAvailable") ? get("MemAvailable") : get("MemFree") + get("Buffers") + get("Cached");
  m.used_bytes = m.total_bytes > avail ? m.total_bytes - avail : 0;
  m.swap_total_bytes = get("SwapTotal");
  std::uint64_t swap_free = get("SwapFree");
  m.swap_used_bytes = m.swap_total_bytes > swap_free ? m.swap_total_bytes - swap_free : 0;
  return m;
}

// A blank line ends the block of one logical processor. The set of (physical id, core id) pairs
// folds hyper-threads together: 8 processors sharing 4 pairs give 4 physical cores. Where no core
// id appears, the logical count stands in. The clock is the rounded mean of the readable "cpu MHz"
// values.
CpuIdentity parse_cpuinfo(std::string_view text) {
  CpuIdentity id;
  std::set<std::pair<std::string, std::string>> cores;
  std::string physical, core;
  double mhz_sum = 0;
  int mhz_count = 0;
  auto close_block = [&] {
    if (!core.empty()) cores.insert({physical, core});
    physical.clear();
    core.clear();
  };
  for_each_line(text, [&](std::string_view line) {
    auto colon = line.find(':');
    if (colon == std::string_view::npos) {
      if (trim_space(line).empty()) close_block();
      return;
    }
    auto key = trim_space(line.substr(0, colon));
    auto value = trim_space(line.substr(colon + 1));
    if (key == "processor") ++id.logical_cores;
    else if ((key == "model name" || key == "Model" || key == "Hardware") && id.brand.empty()) id.brand = value;
    else if (key == "physical id") physical = value;
    else if (key == "core id") core = value;
    else if (key == "cpu MHz") {
      double v = 0;
      auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), v);
      if (ec == std::errc()) mhz_sum += v, ++mhz_count;
    }
  });
  // The text may end without a blank line. On a block already closed this does nothing, as `core`
  // is empty.
  close_block();
  id.physical_cores = cores.empty() ? id.logical_cores : std::uint32_t(cores.size());
  if (mhz_count > 0) id.frequency_mhz = std::uint64_t(std::llround(mhz_sum / mhz_count));
  return id;
}

std::vector<MountEntry> parse_mounts(std::string_view text) {
  auto unescape = [](std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
      // The kernel writes a space in a mount field as \040: 0 * 64 + 4 * 8 + 0 = 32. Splitting
      // comes before this decoding, otherwise a decoded space would break the path in two.
      if (s[i] == '\\' && i + 3 < s.size() && std::isdigit((unsigned char)s[i + 1]) &&
          std::isdigit((unsigned char)s[i + 2]) && std::isdigit((unsigned char)s[i + 3])) {
        out.push_back(char((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0')));
        i += 3;
      } else {
        out.push_back(s[i]);
      }
    }
    return out;
  };
  std::vector<MountEntry> out;
  for_each_line(text, [&](std::string_view line) {
    auto f = split_ws(line);
    if (f.size() < 3) return;
    out.push_back({unescape(f[0]), unescape(f[1]), std::string(f[2])});
  });
  return out;
}

bool is_disk_mount(const MountEntry& m) {
  static const std::set<std::string, std::less<>> kDiskTypes = {
      "ext2", "ext3", "ext4", "xfs", "btrfs", "vfat", "exfat", "ntfs", "ntfs3", "fuseblk", "f2fs",
      "jfs", "reiserfs", "hfsplus", "zfs", "bcachefs", "nilfs2", "udf", "iso9660"};
  // A container's root file system is its disk.
  if (m.file_system == "overlay") return m.mount_point == "/";
  if (!kDiskTypes.count(m.file_system)) return false;
  if (m.file_system == "zfs") return true;  // pool/dataset names, not device paths
  return m.device.starts_with("/dev/") && !m.device.starts_with("/dev/loop");
}

// The name may itself hold spaces and parentheses, so it runs from the first '(' to the last ')'
// and fields are counted after it: rest[0] is the state, rest[11] and rest[12] the CPU ticks.
// Without the ticks there is no result; a missing rss leaves just the pages empty, and refresh
// then turns to statm.
std::optional<PidStat> parse_pid_stat(std::string_view text) {
  auto open = text.find('(');
  auto close = text.rfind(')');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) return std::nullopt;
  auto rest = split_ws(text.substr(close + 1));
  // state ppid pgrp session tty tpgid flags minflt cminflt majflt cmajflt utime stime
  if (rest.size() < 13) return std::nullopt;
  auto utime = to_number<std::uint64_t>(rest[11]);
  auto stime = to_number<std::uint64_t>(rest[12]);
  if (!utime || !stime) return std::nullopt;
  PidStat out{std::string(text.substr(open + 1, close - open - 1)), *utime + *stime, std::nullopt};
  // ... cutime cstime priority nice num_threads itrealvalue starttime vsize rss
  if (rest.size() > 21) out.rss_pages = to_number<std::uint64_t>(rest[21]);
  return out;
}

// The kernel cuts comm to 15 bytes, so a shorter name is already whole. Otherwise the base name of
// the first NUL-ended argument is taken if it extends comm: "gnome-terminal-" with
// "/usr/libexec/gnome-terminal-server" gives "gnome-terminal-server". An empty command line keeps
// comm.
std::string full_process_name(const std::string& comm, std::string_view cmdline) {
  constexpr std::size_t kCommBytes = 15;
  if (comm.size() < kCommBytes) return comm;
  std::string_view program = cmdline.substr(0, cmdline.find('\0'));
  if (auto slash = program.rfind('/'); slash != std::string_view::npos) program.remove_prefix(slash + 1);
  if (program.size() > comm.size() && program.starts_with(comm)) return std::string(program);
  return comm;
}

// The first matching line wins. Asking for '=' right behind the key keeps VERSION from matching
// VERSION_ID=.
std::optional<std::string> os_release_value(std::string_view text, std::string_view key) {
  std::optional<std::string> found;
  for_each_line(text, [&](std::string_view line) {
    line = trim_space(line);
    if (found || !line.starts_with(key) || line.size() <= key.size() || line[key.size()] != '=') return;
    auto v = line.substr(key.size() + 1);
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) v = v.substr(1, v.size() - 2);
    found = std::string(v);
  });
  return found;
}

// In pci.ids a vendor starts at column 0, its devices follow behind one tab and subsystems behind
// two. Device ids repeat between vendors, so a device line counts only while in_vendor is set. An
// unknown device still leaves the vendor name filled.
PciNames lookup_pci_ids(std::string_view text, std::string_view vendor_id, std::string_view device_id) {
  PciNames out;
  bool in_vendor = false;
  for_each_line(text, [&](std::string_view line) {
    if (out.device || line.empty() || line.front() == '#') return;
    if (line.front() != '\t') {
      if (in_vendor) {
        in_vendor = false;
        out.device = std::nullopt;
      }
      if (line.starts_with("C ")) return;  // class lists follow the vendors
      if (line.size() > 6 && line.substr(0, 4) == vendor_id && line[4] == ' ') {
        out.vendor = std::string(trim_space(line.substr(4)));
        in_vendor = true;
      }
      return;
    }
    if (in_vendor && line.size() > 6 && line[1] != '\t' && line.substr(1, 4) == device_id && line[5] == ' ')
      out.device = std::string(trim_space(line.substr(5)));
  });
  return out;
}

namespace {

// Calls `read(dir, file_prefix, label)` for each sensor of `kind` ("temp", "fan") of every hwmon
// chip, in chip and index order.
template <class F>
void for_each_hwmon_sensor(const SysPaths& paths, const std::string& kind, F&& read) {
  for (const auto& dir : sorted_entries(paths.sys / "class" / "hwmon")) {
    std::string chip = read_line(dir / "name").value_or("");
    auto ids = indexed(dir, kind, "_input");
    for (int i : ids) read(dir, kind + std::to_string(i), sensor_label(dir, chip, kind, i, ids.size() > 1));
  }
}

}  // namespace

std::vector<Sensor> read_temperatures(const SysPaths& paths) {
  std::vector<Sensor> out;
  for_each_hwmon_sensor(paths, "temp", [&](const fs::path& dir, const std::string& file, std::string label) {
    auto milli = read_number<std::int64_t>(dir / (file + "_input"));
    if (!milli) return;  // a sensor that cannot be read right now is left out
    // hwmon gives thousandths of a degree: 45500 becomes 45.5. A critical value of zero or less is
    // taken as no limit.
    Sensor s{std::move(label), float(*milli) / 1000.0f, std::nullopt};
    auto crit = read_number<std::int64_t>(dir / (file + "_crit"));
    if (crit && *crit > 0) s.critical_celsius = float(*crit) / 1000.0f;
    out.push_back(std::move(s));
  });
  return out;
}

std::vector<FanInfo> read_fans(const SysPaths& paths) {
  std::vector<FanInfo> out;
  for_each_hwmon_sensor(paths, "fan", [&](const fs::path& dir, const std::string& file, std::string label) {
    if (auto rpm = read_number<std::uint64_t>(dir / (file + "_input"))) out.push_back({std::move(label), *rpm});
  });
  return out;
}

std::vector<GpuInfo> read_gpus(const SysPaths& paths, PciNameCache* cache) {
  // pci.ids is over a megabyte: it is read only for an adapter whose names are not known yet.
  std::optional<std::optional<std::string>> ids_text;
  auto names_of = [&](const std::string& vendor_id, const std::string& device_id) {
    std::string key = vendor_id + ":" + device_id;
    if (cache)
      if (auto it = cache->find(key); it != cache->end()) return it->second;
    // The outer optional tells whether the files were tried, the inner whether one was read, so
    // without a pci.ids the search runs at most once per call and not once per adapter. The first
    // readable path wins.
    if (!ids_text) {
      ids_text.emplace();
      for (const auto& p : paths.pci_ids)
        if ((*ids_text = read_file(p))) break;
    }
    PciNames names = *ids_text ? lookup_pci_ids(**ids_text, vendor_id, device_id) : PciNames{};
    // Empty results are cached too, so an adapter unknown to the list does not cause another read
    // on the next refresh.
    if (cache) cache->emplace(std::move(key), names);
    return names;
  };
  std::vector<GpuInfo> out;
  for (const auto& card : sorted_entries(paths.sys / "class" / "drm")) {
    std::string name = card.filename().string();
    // card0, card1: the adapters; card0-HDMI-A-1 and the like are their outputs.
    if (!name.starts_with("card") || name.size() == 4 ||
        !std::all_of(name.begin() + 4, name.end(), [](unsigned char c) { return std::isdigit(c); }))
      continue;
    fs::path dev = card / "device";
    std::string vendor_id = hex_id(dev / "vendor");
    std::string device_id = hex_id(dev / "device");
    if (vendor_id.empty()) continue;
    PciNames names = names_of(vendor_id, device_id);
    GpuInfo g;
    g.vendor = names.vendor.value_or(vendor_fallback(vendor_id));
    g.model = names.device.value_or("PCI device " + vendor_id + ":" + device_id);
    if (auto vram = read_number<std::uint64_t>(dev / "mem_info_vram_total"); vram && *vram > 0)
      g.vram_mb = *vram / (1024 * 1024);
    out.push_back(std::move(g));
  }
  return out;
}

std::vector<DiskInfo> read_disks(const SysPaths& paths) {
  auto text = read_file(paths.proc / "self" / "mounts");
  if (!text) text = read_file(paths.proc / "mounts");
  if (!text) return {};
  std::vector<DiskInfo> out;
  std::set<std::string> seen_devices;
  for (const auto& m : parse_mounts(*text)) {
    if (!is_disk_mount(m)) continue;
    // A device mounted twice (bind mounts, subvolumes) is listed once, at its first mount.
    if (!seen_devices.insert(m.device).second) continue;
    auto space = paths.space ? paths.space(m.mount_point) : std::nullopt;
    if (!space || space->total_bytes == 0) continue;
    DiskInfo d;
    d.name = m.device;
    d.mount_point = m.mount_point;
    d.file_system = m.file_system;
    d.total_bytes = space->total_bytes;
    d.available_bytes = std::min(space->available_bytes, space->total_bytes);
    if (m.device.starts_with("/dev/")) {
      std::string base = fs::path(m.device).filename().string();
      // /dev/mapper/x and /dev/disk/by-* are links to the kernel's own name, on a live system.
      std::error_code ec;
      // Links are resolved only under the real /proc; with another root, the host's devices would
      // say nothing about the given sys tree. On failure the name from the mount table stays.
      if (paths.proc == "/proc") {
        auto real = fs::canonical(m.device, ec);
        if (!ec) base = real.filename().string();
      }
      // sysfs keeps `removable` on the whole disk, so sdb1 reads block/sdb/removable. A missing
      // file counts as not removable.
      d.is_removable = read_line(paths.sys / "block" / parent_disk(base) / "removable").value_or("0") == "1";
    }
    out.push_back(std::move(d));
  }
  return out;
}

SystemSampler::SystemSampler(SysPaths paths, std::size_t top_count) : paths_(std::move(paths)), top_count_(top_count) {}

// Process directories are the entries with numeric names; others, such as "self" or "meminfo",
// fail to_number.
SystemSampler::Reading SystemSampler::read_counters() const {
  Reading r;
  r.stat = parse_proc_stat(read_file(paths_.proc / "stat").value_or(""));
  for (const auto& entry : sorted_entries(paths_.proc)) {
    auto pid = to_number<std::uint32_t>(entry.filename().string());
    if (!pid) continue;
    auto text = read_file(entry / "stat");
    if (!text) continue;  // gone meanwhile
    if (auto st = parse_pid_stat(*text)) r.pids.emplace(*pid, std::move(*st));
  }
  // Both readings are stamped after their scan, so the interval runs between like points;
  // steady_clock keeps changes of the system time out of the rates.
  r.at = std::chrono::steady_clock::now();
  return r;
}

// The first call has nothing to compare with, so it takes a base reading and sleeps for `settle`
// on the calling thread. Later calls measure since the previous refresh and do not wait.
SystemStats SystemSampler::refresh(std::chrono::milliseconds settle) {
  if (!last_) {
    last_ = read_counters();
    if (settle.count() > 0) std::this_thread::sleep_for(settle);
  }
  Reading now = read_counters();
  const Reading& before = *last_;

  SystemStats s;
  const fs::path& proc = paths_.proc;
  // What cannot change while the system runs is read once.
  if (!os_) {
    std::string etc_os = read_file(paths_.etc / "os-release").value_or("");
    std::string kernel = read_line(proc / "sys" / "kernel" / "osrelease").value_or("");
    std::string pretty = os_release_value(etc_os, "PRETTY_NAME").value_or("Linux");
    os_ = kernel.empty() ? pretty : pretty + ", Linux " + kernel;
  }
  s.os = *os_;
  if (auto host = read_line(proc / "sys" / "kernel" / "hostname"); host && !host->empty()) s.hostname = *host;
  if (auto up = read_file(proc / "uptime")) {
    auto f = split_ws(*up);
    double v = 0;
    if (!f.empty() && std::from_chars(f[0].data(), f[0].data() + f[0].size(), v).ec == std::errc())
      s.uptime_secs = std::uint64_t(std::max(0.0, v));
  }
  if (auto load = read_file(proc / "loadavg")) {
    auto f = split_ws(*load);
    double* dst[] = {&s.load_avg_1m, &s.load_avg_5m, &s.load_avg_15m};
    for (std::size_t i = 0; i < 3 && i < f.size(); ++i) std::from_chars(f[i].data(), f[i].data() + f[i].size(), *dst[i]);
  }

  auto khz = read_number<std::uint64_t>(paths_.sys / "devices" / "system" / "cpu" / "cpu0" / "cpufreq" / "scaling_cur_freq");
  // Without cpufreq the clock comes from cpuinfo, which is then read each time for it.
  if (!cpu_id_ || !khz) cpu_id_ = parse_cpuinfo(read_file(proc / "cpuinfo").value_or(""));
  const CpuIdentity& id = *cpu_id_;
  s.cpu.brand = id.brand;
  s.cpu.logical_cores = id.logical_cores ? id.logical_cores : std::uint32_t(now.stat.cores.size());
  s.cpu.physical_cores = id.physical_cores ? id.physical_cores : s.cpu.logical_cores;
  s.cpu.frequency_mhz = khz ? *khz / 1000 : id.frequency_mhz;
  s.cpu.global_usage_pct = usage_between(before.stat.all, now.stat.all);
  // Cores are paired by position; one without a partner in the earlier reading shows 0.
  for (std::size_t i = 0; i < now.stat.cores.size(); ++i)
    s.cpu.per_core_usage_pct.push_back(i < before.stat.cores.size() ? usage_between(before.stat.cores[i], now.stat.cores[i])
                                                                    : 0.0f);

  s.memory = parse_meminfo(read_file(proc / "meminfo").value_or(""));
  s.temperatures = read_temperatures(paths_);
  s.gpus = read_gpus(paths_, &pci_names_);
  s.fans = read_fans(paths_);
  s.disks = read_disks(paths_);

  // Processes: usage over the wall time between the readings, memory from their resident pages.
  double secs = std::chrono::duration<double>(now.at - before.at).count();
  std::vector<ProcessInfo> procs;
  procs.reserve(now.pids.size());
  for (const auto& [pid, st] : now.pids) {
    ProcessInfo p;
    p.pid = pid;
    p.name = st.name;
    auto prev = before.pids.find(pid);
    // At 100 ticks per second, 50 more ticks over 2 seconds give 100 * 50 / 100 / 2 = 25 percent.
    // The scale is one core, so a process busy on several cores can pass 100. A new process has no
    // earlier count, and fewer ticks than before point to a reused pid; both keep the default.
    if (prev != before.pids.end() && secs > 0 && st.ticks >= prev->second.ticks)
      p.cpu_usage_pct = float(100.0 * double(st.ticks - prev->second.ticks) / double(paths_.ticks_per_sec) / secs);
    if (st.rss_pages) {
      p.memory_bytes = *st.rss_pages * paths_.page_size;
    } else if (auto statm = read_file(proc / std::to_string(pid) / "statm")) {
      // The second field of statm is the resident size in pages; the first is the whole virtual
      // size.
      auto f = split_ws(*statm);
      if (f.size() > 1) p.memory_bytes = to_number<std::uint64_t>(f[1]).value_or(0) * paths_.page_size;
    }
    procs.push_back(std::move(p));
  }
  // Works on a copy, since both lists are drawn from the same `procs`. Only the first n places are
  // sorted, and n is capped so that a short process list is not overrun.
  auto top = [&](auto better) {
    std::vector<ProcessInfo> v = procs;
    std::size_t n = std::min(top_count_, v.size());
    std::partial_sort(v.begin(), v.begin() + std::ptrdiff_t(n), v.end(), better);
    v.resize(n);
    return v;
  };
  s.top_cpu_processes = top([](const ProcessInfo& a, const ProcessInfo& b) {
    return a.cpu_usage_pct != b.cpu_usage_pct ? a.cpu_usage_pct > b.cpu_usage_pct : a.memory_bytes > b.memory_bytes;
  });
  s.top_memory_processes = top([](const ProcessInfo& a, const ProcessInfo& b) {
    return a.memory_bytes != b.memory_bytes ? a.memory_bytes > b.memory_bytes : a.pid < b.pid;
  });
  // Only the names shown are completed: one more file each, not one per process.
  for (auto* list : {&s.top_cpu_processes, &s.top_memory_processes})
    for (auto& p : *list)
      if (p.name.size() >= 15)
        if (auto cmdline = read_file(proc / std::to_string(p.pid) / "cmdline")) p.name = full_process_name(p.name, *cmdline);

  // Comes last because `before` refers into last_. The new reading is the base of the next call.
  last_ = std::move(now);
  return s;
}

}  // namespace quillo::platform
