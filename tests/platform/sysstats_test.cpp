/*
 * Checks the system sampler from its parsers up to its JSON form. The parsers get literal text in
 * the formats of /proc, the mount table, os-release and pci.ids. FixtureMachine then writes such
 * files into a temporary directory and points SysPaths at them, so SystemSampler can be held to
 * exact figures. CPU use is the difference between two readings, so a test refreshes once for a
 * baseline, rewrites the counters and refreshes the same sampler again. Another test samples the
 * real machine and compares it with system calls, and the last one fills SystemStats by hand and
 * compares the serialized text.
 */
#include "platform/sysstats.hpp"

#include <gtest/gtest.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "desktop/system_stats.hpp"
#include "model/json.hpp"
#include "test_support.hpp"

namespace quillo::platform {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// Replaces a file that is already there, which is how a test moves the fixture on between two
// refreshes. The temporary stream closes within the statement, so the sampler finds the whole
// text.
void write(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p) << text;
}

// Reads to the end of the stream without asking for a size, since files under /proc report a size
// of 0.
std::string slurp(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(ProcStat, UsageIsTheBusyShareBetweenTwoReadings) {
  // Columns one and three are busy time and column four is idle. From a to b the total grows from
  // 1000 to 1300 and the busy part from 200 to 400, hence 200/300. Core 0 gains 200 busy ticks and
  // no idle ones, 100%; core 1 gains 100 idle ones, 0%.
  auto a = parse_proc_stat("cpu  100 0 100 700 100 0 0 0 0 0\ncpu0 50 0 50 350 50 0 0 0 0 0\ncpu1 50 0 50 350 50 0 0 0 0 0\nintr 1\n");
  auto b = parse_proc_stat("cpu  200 0 200 800 100 0 0 0 0 0\ncpu0 150 0 150 350 50 0 0 0 0 0\ncpu1 50 0 50 450 50 0 0 0 0 0\n");
  ASSERT_EQ(a.cores.size(), 2u);
  EXPECT_FLOAT_EQ(usage_between(a.all, b.all), 200.0f / 300.0f * 100);
  EXPECT_FLOAT_EQ(usage_between(a.cores[0], b.cores[0]), 100.0f);
  EXPECT_FLOAT_EQ(usage_between(a.cores[1], b.cores[1]), 0.0f);
  EXPECT_FLOAT_EQ(usage_between(b.all, b.all), 0.0f);  // no time passed
  EXPECT_FLOAT_EQ(usage_between(b.all, a.all), 0.0f);  // counters went back (a reset)
}

TEST(MemInfo, UsedIsTotalLessAvailable) {
  // Used is 16000 - 6000 = 10000 kB, so MemFree plays no part when MemAvailable is given; swap is
  // 2000 - 500 = 1500. A kB here is 1024 bytes.
  auto m = parse_meminfo("MemTotal:       16000 kB\nMemFree:  1000 kB\nMemAvailable:   6000 kB\nSwapTotal: 2000 kB\nSwapFree: 500 kB\n");
  EXPECT_EQ(m.total_bytes, 16000u * 1024);
  EXPECT_EQ(m.used_bytes, 10000u * 1024);
  EXPECT_EQ(m.swap_total_bytes, 2000u * 1024);
  EXPECT_EQ(m.swap_used_bytes, 1500u * 1024);
  // Without MemAvailable: free memory and caches count as available.
  auto old = parse_meminfo("MemTotal: 1000 kB\nMemFree: 100 kB\nBuffers: 50 kB\nCached: 250 kB\n");
  // 1000 - (100 + 50 + 250) = 600.
  EXPECT_EQ(old.used_bytes, 600u * 1024);
  EXPECT_EQ(old.swap_total_bytes, 0u);
  EXPECT_EQ(parse_meminfo("").total_bytes, 0u);
}

TEST(CpuInfo, CountsThreadsAndDistinctCores) {
  std::string text;
  // Threads 0 and 1 share core 0, and 2 and 3 share core 1, all in one package. Their clocks
  // alternate between 2000 and 3000 MHz, and the frequency expected is the mean, 2500.
  for (int i = 0; i < 4; ++i)
    text += "processor\t: " + std::to_string(i) + "\nmodel name\t: Test CPU 9000\nphysical id\t: 0\ncore id\t\t: " +
            std::to_string(i / 2) + "\ncpu MHz\t\t: " + (i % 2 ? "3000.0" : "2000.0") + "\n\n";
  auto id = parse_cpuinfo(text);
  EXPECT_EQ(id.brand, "Test CPU 9000");
  EXPECT_EQ(id.logical_cores, 4u);
  EXPECT_EQ(id.physical_cores, 2u);
  EXPECT_EQ(id.frequency_mhz, 2500u);
  // No topology (some ARM kernels): one core per thread.
  auto arm = parse_cpuinfo("processor\t: 0\nBogoMIPS\t: 48\n\nprocessor\t: 1\n\nHardware\t: Board\n");
  EXPECT_EQ(arm.logical_cores, 2u);
  EXPECT_EQ(arm.physical_cores, 2u);
  EXPECT_EQ(arm.brand, "Board");
}

TEST(Mounts, EscapesAndWhichAreDisks) {
  // The kernel writes a blank in a path as the octal escape \040, so that fields can be split at
  // blanks. The proc line is parsed too; sorting out disks is left to is_disk_mount.
  auto m = parse_mounts("/dev/sdb1 /media/my\\040stick vfat rw 0 0\nproc /proc proc rw 0 0\n");
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[0].mount_point, "/media/my stick");
  struct Case {
    MountEntry m;
    bool disk;
  };
  // The file system type alone does not decide: an overlay counts at / but not deeper down, and
  // ext4 on a loop device does not count. Nor does a /dev path, as the zfs pool has none.
  for (const auto& c : std::vector<Case>{
           {{"/dev/nvme0n1p2", "/", "ext4"}, true},
           {{"/dev/sda1", "/boot/efi", "vfat"}, true},
           {{"rpool/home", "/home", "zfs"}, true},
           {{"overlay", "/", "overlay"}, true},
           {{"overlay", "/var/lib/docker/x/merged", "overlay"}, false},
           {{"tmpfs", "/tmp", "tmpfs"}, false},
           {{"/dev/loop3", "/snap/core/1", "squashfs"}, false},
           {{"/dev/loop0", "/mnt/image", "ext4"}, false},
           {{"proc", "/proc", "proc"}, false},
           {{"server:/export", "/mnt/nfs", "nfs4"}, false},
       })
    EXPECT_EQ(is_disk_mount(c.m), c.disk) << c.m.device << " " << c.m.mount_point;
}

TEST(PidStat, NameMayHoldBlanksAndParentheses) {
  // The name ends at the last closing parenthesis, not the first, or the fields after it would
  // shift. Ticks are user plus system time, 250 + 50.
  auto st = parse_pid_stat("42 (my (odd) name) S 1 42 42 0 -1 4194560 100 0 0 0 250 50 0 0 20 0 1 0 100 1000 10");
  ASSERT_TRUE(st);
  EXPECT_EQ(st->name, "my (odd) name");
  EXPECT_EQ(st->ticks, 300u);
  EXPECT_FALSE(parse_pid_stat("42 (cut"));
  EXPECT_FALSE(parse_pid_stat("42 (short) S 1 2"));
}

TEST(PidStat, ANameTheKernelCutIsTakenWholeFromTheProgram) {
  using namespace std::string_literals;
  // The kernel keeps 15 bytes of a name, so a name of that length may be cut; it is completed when
  // the file name of the program's first argument begins with it. The s suffix keeps the NUL bytes
  // between arguments, where a plain literal would end at the first. An octal escape takes at most
  // three digits, so \0007 is a NUL followed by the character 7.
  const std::tuple<const char*, std::string, const char*> cases[] = {
      {"WebKitWebProces", "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/WebKitWebProcess\0007\00012\0"s, "WebKitWebProcess"},
      {"gnome-shell-cal", "/usr/libexec/gnome-shell-calendar-server\0"s, "gnome-shell-calendar-server"},
      {"short", "/usr/bin/something-else\0"s, "short"},                      // not cut: kept
      {"kworker/u16:3-e", ""s, "kworker/u16:3-e"},                            // a kernel thread has no program
      {"renamed-by-prct", "/usr/bin/python3\0x.py\0"s, "renamed-by-prct"},  // another program: kept
      {"WebKitWebProces", "WebKitWebProces\0"s, "WebKitWebProces"},
  };
  for (const auto& [comm, cmdline, name] : cases) EXPECT_EQ(full_process_name(comm, cmdline), name) << comm;
}

TEST(OsRelease, QuotedAndBareValues) {
  std::string text = "NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nID=debian\n";
  EXPECT_EQ(os_release_value(text, "PRETTY_NAME"), "Debian GNU/Linux 12 (bookworm)");
  EXPECT_EQ(os_release_value(text, "ID"), "debian");
  EXPECT_EQ(os_release_value(text, "VERSION"), std::nullopt);
}

// Indentation carries the structure: vendors start at the margin, devices have one tab and
// subsystems two. The class section at the end has the same shape but holds no vendors. The
// fixture uses this text as its pci.ids.
constexpr const char* kPciIds =
    "# comment\n10de  NVIDIA Corporation\n\t2484  GA104 [GeForce RTX 3070]\n\t\t1043 8825  Subsystem\n"
    "1002  Advanced Micro Devices, Inc. [AMD/ATI]\n\t73bf  Navi 21 [Radeon RX 6800/6800 XT / 6900 XT]\n"
    "C 03  Display controller\n\t00  VGA compatible controller\n";

TEST(PciIds, VendorAndDeviceNames) {
  auto nv = lookup_pci_ids(kPciIds, "10de", "2484");
  EXPECT_EQ(nv.vendor, "NVIDIA Corporation");
  EXPECT_EQ(nv.device, "GA104 [GeForce RTX 3070]");
  auto unknown_device = lookup_pci_ids(kPciIds, "1002", "ffff");
  EXPECT_EQ(unknown_device.vendor, "Advanced Micro Devices, Inc. [AMD/ATI]");
  EXPECT_FALSE(unknown_device.device);
  EXPECT_FALSE(lookup_pci_ids(kPciIds, "8086", "0001").vendor);
}

// A whole machine as files: two cores, one sensor chip with a fan, an AMD adapter, a root disk
// and a removable stick, two processes.
struct FixtureMachine {
  TempDir dir;
  SysPaths paths;
  fs::path root = dir.path();

  FixtureMachine() {
    write(root / "proc/stat", "cpu  100 0 100 800 0 0 0 0 0 0\ncpu0 50 0 50 400 0 0 0 0 0 0\ncpu1 50 0 50 400 0 0 0 0 0 0\n");
    write(root / "proc/meminfo", "MemTotal: 8000000 kB\nMemAvailable: 2000000 kB\nSwapTotal: 0 kB\nSwapFree: 0 kB\n");
    write(root / "proc/uptime", "93784.52 100.0\n");
    write(root / "proc/loadavg", "0.50 0.25 1.00 1/100 1234\n");
    write(root / "proc/cpuinfo",
          "processor\t: 0\nmodel name\t: Fixture CPU\nphysical id\t: 0\ncore id\t: 0\ncpu MHz\t: 2400.0\n\n"
          "processor\t: 1\nmodel name\t: Fixture CPU\nphysical id\t: 0\ncore id\t: 1\ncpu MHz\t: 2400.0\n\n");
    write(root / "proc/sys/kernel/hostname", "fixture-host\n");
    write(root / "proc/sys/kernel/osrelease", "6.1.0-test\n");
    // The second line repeats the device of /, tmpfs is no disk, and /media/gone gets no answer
    // from paths.space, so two disks are left.
    write(root / "proc/self/mounts",
          "/dev/vda1 / ext4 rw 0 0\n/dev/vda1 /srv/bind ext4 rw 0 0\n/dev/sdb1 /media/stick vfat rw 0 0\n"
          "tmpfs /run tmpfs rw 0 0\n/dev/sdc1 /media/gone ext4 rw 0 0\n");
    write(root / "proc/100/stat", "100 (editor) S 1 100 100 0 -1 0 0 0 0 0 100 0 0 0 20 0 1 0 1 1 500");
    write(root / "proc/100/statm", "1000 500 10 1 0 100 0\n");
    write(root / "proc/200/stat", "200 (compiler) R 1 200 200 0 -1 0 0 0 0 0 500 100 0 0 20 0 1 0 1 1 200");
    write(root / "proc/200/statm", "900 200 10 1 0 100 0\n");
    write(root / "sys/class/hwmon/hwmon0/name", "k10temp\n");
    write(root / "sys/class/hwmon/hwmon0/temp1_input", "45500\n");
    write(root / "sys/class/hwmon/hwmon0/temp1_label", "Tctl\n");
    write(root / "sys/class/hwmon/hwmon0/temp1_crit", "95000\n");
    write(root / "sys/class/hwmon/hwmon0/temp2_input", "38000\n");
    write(root / "sys/class/hwmon/hwmon1/name", "nct6775\n");
    write(root / "sys/class/hwmon/hwmon1/fan2_input", "1200\n");
    write(root / "sys/class/drm/card0/device/vendor", "0x1002\n");
    // Upper-case digits and a 0x prefix, while the list has 73bf: the lookup has to work
    // regardless of both.
    write(root / "sys/class/drm/card0/device/device", "0x73BF\n");
    write(root / "sys/class/drm/card0/device/mem_info_vram_total", std::to_string(16ull << 30) + "\n");
    // A connector and not an adapter, although its name begins with card0; it must not add a third
    // GPU.
    write(root / "sys/class/drm/card0-DP-1/status", "connected\n");
    write(root / "sys/class/drm/card1/device/vendor", "0x8086\n");
    write(root / "sys/class/drm/card1/device/device", "0x9a49\n");
    write(root / "sys/block/vda/removable", "0\n");
    // The flag belongs to the whole disk sdb, while the mount names its partition sdb1, so the
    // sampler has to get from one to the other.
    write(root / "sys/block/sdb/removable", "1\n");
    write(root / "etc/os-release", "PRETTY_NAME=\"Fixture OS 1\"\n");
    write(root / "pci.ids", kPciIds);
    paths.proc = root / "proc";
    paths.sys = root / "sys";
    paths.etc = root / "etc";
    // The first path does not exist, so the search has to go on to the second.
    paths.pci_ids = {root / "missing.ids", root / "pci.ids"};
    paths.ticks_per_sec = 100;
    paths.page_size = 4096;
    // Stands in for asking the file system, as these mount points need not exist on the machine
    // running the test. The two figures are total and available bytes.
    paths.space = [](const std::string& mount) -> std::optional<FsSpace> {
      if (mount == "/") return FsSpace{100ull << 30, 5ull << 30};
      if (mount == "/media/stick") return FsSpace{8ull << 30, 6ull << 30};
      return std::nullopt;  // unreadable: left out
    };
  }
};

TEST(Sampler, ReadsAFixtureMachine) {
  FixtureMachine m;
  // The 1 limits each process list to one entry, so with two processes the checks below also show
  // which one ranks first.
  SystemSampler sampler(m.paths, 1);
  sampler.refresh(std::chrono::milliseconds(0));
  // One second later: core 0 fully busy, core 1 idle; the compiler used half a core.
  write(m.root / "proc/stat", "cpu  200 0 100 900 0 0 0 0 0 0\ncpu0 150 0 50 400 0 0 0 0 0 0\ncpu1 50 0 50 500 0 0 0 0 0 0\n");
  // From 600 to 650 ticks, which at 100 ticks a second is half a second of CPU time; the editor's
  // count stays as it was.
  write(m.root / "proc/200/stat", "200 (compiler) R 1 200 200 0 -1 0 0 0 0 0 540 110 0 0 20 0 1 0 1 1 200");
  SystemStats s = sampler.refresh(std::chrono::milliseconds(0));

  EXPECT_EQ(s.os, "Fixture OS 1, Linux 6.1.0-test");
  EXPECT_EQ(s.hostname, "fixture-host");
  EXPECT_EQ(s.uptime_secs, 93784u);
  EXPECT_DOUBLE_EQ(s.load_avg_15m, 1.0);
  EXPECT_EQ(s.cpu.brand, "Fixture CPU");
  EXPECT_EQ(s.cpu.logical_cores, 2u);
  EXPECT_EQ(s.cpu.physical_cores, 2u);
  EXPECT_EQ(s.cpu.frequency_mhz, 2400u);
  // Busy time grew by 100 ticks and idle time by 100, so half of the 200 that passed was busy.
  EXPECT_FLOAT_EQ(s.cpu.global_usage_pct, 50.0f);
  EXPECT_EQ(s.cpu.per_core_usage_pct, (std::vector<float>{100.0f, 0.0f}));
  EXPECT_EQ(s.memory.total_bytes, 8000000ull * 1024);
  EXPECT_EQ(s.memory.used_bytes, 6000000ull * 1024);

  ASSERT_EQ(s.temperatures.size(), 2u);
  EXPECT_EQ(s.temperatures[0].label, "k10temp Tctl");
  EXPECT_FLOAT_EQ(s.temperatures[0].celsius, 45.5f);
  EXPECT_EQ(s.temperatures[0].critical_celsius, 95.0f);
  // temp2 has no label file, so the name of the sensor takes its place.
  EXPECT_EQ(s.temperatures[1].label, "k10temp temp2");
  EXPECT_FALSE(s.temperatures[1].critical_celsius);
  ASSERT_EQ(s.fans.size(), 1u);
  EXPECT_EQ(s.fans[0].label, "nct6775");
  EXPECT_EQ(s.fans[0].rpm, 1200u);

  ASSERT_EQ(s.gpus.size(), 2u);
  EXPECT_EQ(s.gpus[0].vendor, "Advanced Micro Devices, Inc. [AMD/ATI]");
  EXPECT_EQ(s.gpus[0].model, "Navi 21 [Radeon RX 6800/6800 XT / 6900 XT]");
  EXPECT_EQ(s.gpus[0].vram_mb, 16384u);
  EXPECT_EQ(s.gpus[1].vendor, "Intel");  // not in the list: the known vendor's short name
  EXPECT_EQ(s.gpus[1].model, "PCI device 8086:9a49");
  EXPECT_FALSE(s.gpus[1].vram_mb);

  ASSERT_EQ(s.disks.size(), 2u);  // the bind mount once, the unreadable disk left out
  EXPECT_EQ(s.disks[0].name, "/dev/vda1");
  EXPECT_EQ(s.disks[0].mount_point, "/");
  EXPECT_EQ(s.disks[0].total_bytes, 100ull << 30);
  EXPECT_EQ(s.disks[0].available_bytes, 5ull << 30);
  EXPECT_FALSE(s.disks[0].is_removable);
  EXPECT_EQ(s.disks[1].mount_point, "/media/stick");
  EXPECT_TRUE(s.disks[1].is_removable);

  ASSERT_EQ(s.top_cpu_processes.size(), 1u);
  EXPECT_EQ(s.top_cpu_processes[0].name, "compiler");
  EXPECT_GT(s.top_cpu_processes[0].cpu_usage_pct, 0.0f);
  ASSERT_EQ(s.top_memory_processes.size(), 1u);
  EXPECT_EQ(s.top_memory_processes[0].name, "editor");

  EXPECT_EQ(s.top_memory_processes[0].memory_bytes, 500u * 4096);
  // A name the kernel cut at 15 bytes shows whole; a stat line without its resident pages
  // leaves them to statm. The adapters' names stay known once pci.ids has gone.
  fs::remove(m.root / "pci.ids");
  // The line ends right after the two time fields. With 5000 pages from statm this process takes
  // the one memory place from the editor, which has 500.
  write(m.root / "proc/300/stat", "300 (WebKitWebProces) S 1 300 300 0 -1 0 0 0 0 0 10 0");
  write(m.root / "proc/300/statm", "9000 5000 10 1 0 100 0\n");
  // The length is given because the text holds NUL bytes: 40 for the path, one NUL, two digits,
  // one NUL, 44 together. The literal is split because \012 in one piece would be read as a single
  // octal escape.
  write(m.root / "proc/300/cmdline", std::string("/usr/lib/webkit2gtk-4.1/WebKitWebProcess\0" "12\0", 44));
  s = sampler.refresh(std::chrono::milliseconds(0));
  ASSERT_EQ(s.top_memory_processes.size(), 1u);
  EXPECT_EQ(s.top_memory_processes[0].name, "WebKitWebProcess");
  EXPECT_EQ(s.top_memory_processes[0].memory_bytes, 5000u * 4096);
  ASSERT_EQ(s.gpus.size(), 2u);
  EXPECT_EQ(s.gpus[0].model, "Navi 21 [Radeon RX 6800/6800 XT / 6900 XT]");
}

TEST(Sampler, AMachineWithoutSensorsOrAdaptersGivesEmptyLists) {
  FixtureMachine m;
  fs::remove_all(m.root / "sys/class");
  fs::remove(m.root / "proc/sys/kernel/hostname");
  SystemStats s = SystemSampler(m.paths).refresh(std::chrono::milliseconds(0));
  EXPECT_TRUE(s.temperatures.empty());
  EXPECT_TRUE(s.fans.empty());
  EXPECT_TRUE(s.gpus.empty());
  EXPECT_FALSE(s.hostname);
  Json j = system_stats_json(s);
  // Lists without entries are written as [] and not as null, unlike the single missing value
  // hostname.
  EXPECT_EQ(j["temperatures"], Json::array());
  EXPECT_EQ(j["gpus"], Json::array());
  EXPECT_EQ(j["fans"], Json::array());
  EXPECT_TRUE(j["hostname"].is_null());
}

// A second reader of /proc/meminfo, so that the test does not check parse_meminfo against itself.
// The rest of each line is taken as the unit, which also works for lines that have none. A key
// that is not found gives 0.
std::uint64_t meminfo_kb(const std::string& key) {
  std::istringstream in(slurp("/proc/meminfo"));
  std::string k;
  std::uint64_t v = 0;
  std::string unit;
  while (in >> k >> v) {
    std::getline(in, unit);
    if (k == key + ":") return v;
  }
  return 0;
}

// This machine, read twice: every figure there is must be believable.
TEST(Sampler, ThisMachineIsPlausible) {
  SystemSampler sampler;
  sampler.refresh();
  SystemStats s = sampler.refresh();

  EXPECT_FALSE(s.os.empty());
  char host[256] = {};
  ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
  EXPECT_EQ(s.hostname.value_or(""), host);
  EXPECT_GT(s.uptime_secs, 0u);
  EXPECT_GE(s.load_avg_1m, 0.0);

  EXPECT_GE(s.cpu.logical_cores, 1u);
  EXPECT_LE(s.cpu.physical_cores, s.cpu.logical_cores);
  EXPECT_EQ(s.cpu.per_core_usage_pct.size(), std::size_t(sysconf(_SC_NPROCESSORS_ONLN)));
  EXPECT_GE(s.cpu.global_usage_pct, 0.0f);
  EXPECT_LE(s.cpu.global_usage_pct, 100.0f);
  for (float core : s.cpu.per_core_usage_pct) {
    EXPECT_GE(core, 0.0f);
    EXPECT_LE(core, 100.0f);
  }

  EXPECT_EQ(s.memory.total_bytes, meminfo_kb("MemTotal") * 1024);
  EXPECT_GT(s.memory.used_bytes, 0u);
  EXPECT_LE(s.memory.used_bytes, s.memory.total_bytes);
  EXPECT_EQ(s.memory.swap_total_bytes, meminfo_kb("SwapTotal") * 1024);
  EXPECT_LE(s.memory.swap_used_bytes, s.memory.swap_total_bytes);

  for (const auto& d : s.disks) {
    struct statvfs v {};
    ASSERT_EQ(statvfs(d.mount_point.c_str(), &v), 0) << d.mount_point;
    EXPECT_EQ(d.total_bytes, std::uint64_t(v.f_blocks) * v.f_frsize) << d.mount_point;
    // Free space moves while other programs write; it must be in the same place.
    double avail = double(v.f_bavail) * v.f_frsize;
    // The margin is the larger of 1% and 64 MiB: about 1 GiB where 100 GiB are free, but 64 MiB
    // where 1 GiB is, since 1% of that would be just 10 MiB.
    EXPECT_NEAR(double(d.available_bytes), avail, std::max(avail * 0.01, 64.0 * 1024 * 1024)) << d.mount_point;
  }
  for (const auto& t : s.temperatures) {
    EXPECT_GT(t.celsius, -50.0f) << t.label;
    EXPECT_LT(t.celsius, 150.0f) << t.label;
  }

  ASSERT_FALSE(s.top_memory_processes.empty());
  for (std::size_t i = 1; i < s.top_memory_processes.size(); ++i)
    EXPECT_GE(s.top_memory_processes[i - 1].memory_bytes, s.top_memory_processes[i].memory_bytes);
  // This list may be empty, when no process used CPU time between the readings; the loop then does
  // nothing.
  for (std::size_t i = 1; i < s.top_cpu_processes.size(); ++i)
    EXPECT_GE(s.top_cpu_processes[i - 1].cpu_usage_pct, s.top_cpu_processes[i].cpu_usage_pct);
  for (const auto& p : s.top_memory_processes) EXPECT_FALSE(p.name.empty());
}

TEST(SystemStatsJson, MembersInOrderShortFloatsAndNulls) {
  SystemStats s;
  s.os = "Linux";
  s.uptime_secs = 59;
  s.load_avg_1m = 2.0;
  s.load_avg_5m = 0.5;
  s.load_avg_15m = std::numeric_limits<double>::quiet_NaN();
  // Infinity here and the NaN above have no form in JSON and must come out as null. The float 0.1f
  // must print as 0.1, not with the digits that widening it to double would show.
  s.cpu = {"CPU", 1, 2, 0.1f, {12.5f, std::numeric_limits<float>::infinity()}, 2400};
  s.memory = {100, 50, 0, 0};
  s.temperatures = {{"t", 85.0f, std::nullopt}};
  s.gpus = {{"AMD", "Navi", 8192}, {"Intel", "UHD", std::nullopt}};
  s.disks = {{"/dev/sda1", "/", "ext4", 1000, 50, false}};
  s.top_cpu_processes = {{7, "p", 33.3f, 4096}};
  EXPECT_EQ(dump_json(system_stats_json(s)),
            R"({"os":"Linux","hostname":null,"uptime_secs":59,"load_avg_1m":2.0,"load_avg_5m":0.5,"load_avg_15m":null,)"
            R"("cpu":{"brand":"CPU","physical_cores":1,"logical_cores":2,"global_usage_pct":0.1,)"
            R"("per_core_usage_pct":[12.5,null],"frequency_mhz":2400},)"
            R"("memory":{"total_bytes":100,"used_bytes":50,"swap_total_bytes":0,"swap_used_bytes":0},)"
            R"("temperatures":[{"label":"t","celsius":85.0,"critical_celsius":null}],)"
            R"("gpus":[{"vendor":"AMD","model":"Navi","vram_mb":8192},{"vendor":"Intel","model":"UHD","vram_mb":null}],)"
            R"("fans":[],"disks":[{"name":"/dev/sda1","mount_point":"/","file_system":"ext4","total_bytes":1000,)"
            R"("available_bytes":50,"is_removable":false}],)"
            R"("top_cpu_processes":[{"pid":7,"name":"p","cpu_usage_pct":33.3,"memory_bytes":4096}],"top_memory_processes":[]})");
}

}  // namespace
}  // namespace quillo::platform
