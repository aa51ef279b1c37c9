#include "desktop/tray_figures.hpp"

#include <gtest/gtest.h>

namespace quillo {
namespace {

TEST(FormatBytes, UnitsAndDecimals) {
  struct Case {
    std::uint64_t n;
    const char* text;
  };
  for (const auto& c : std::vector<Case>{{0, "0 B"},
                                         {1023, "1023 B"},
                                         {1024, "1.00 KB"},
                                         {1536, "1.50 KB"},
                                         {10 * 1024, "10.0 KB"},
                                         {1048576, "1.00 MB"},
                                         {250ull << 30, "250 GB"},
                                         {3ull << 50, "3.00 PB"},
                                         {5000ull << 50, "5000 PB"}})
    EXPECT_EQ(format_bytes(c.n), c.text) << c.n;
}

TEST(TrayFigures, LinesFromASnapshot) {
  EXPECT_EQ(tray_placeholders(), (TrayFigures{"CPU \u2026", "RAM \u2026", "Disk \u2026", "Top: \u2026"}));

  platform::SystemStats s;
  s.cpu.global_usage_pct = 12.4f;
  s.memory = {16ull << 30, 4ull << 30, 0, 0};
  s.disks = {{"/dev/sdb1", "/media/stick", "vfat", 8ull << 30, 8ull << 30, true},
             {"/dev/sda2", "/", "ext4", 100ull << 30, 25ull << 30, false}};
  s.top_cpu_processes = {{42, "compiler", 87.6f, 1 << 20}};
  EXPECT_EQ(tray_figures(s), (TrayFigures{"CPU 12%", "RAM 4.00 GB / 16.0 GB (25%)", "Disk 75.0 GB / 100 GB (75%)",
                                          "Top: compiler 88%"}));

  platform::SystemStats bare;
  auto f = tray_figures(bare);
  EXPECT_EQ(f.mem, "RAM 0 B / 0 B (0%)");
  EXPECT_EQ(f.disk, "Disk \u2014");
  EXPECT_EQ(f.top, "Top: \u2014");
}

// Panels cut a long menu line at its end: the name gives way, never the figure after it.
TEST(TrayFigures, ALongProcessNameIsCutAndTheFigureStays) {
  struct Case {
    std::string name;
    std::string line;
  };
  const std::string hebrew = "\u05E9\u05D9\u05E8\u05D5\u05EA";  // five letters, two bytes each
  for (const auto& c : std::vector<Case>{
           {"exactly-twenty-four-char", "Top: exactly-twenty-four-char 88%"},
           {"exactly-twenty-five-chars", "Top: exactly-twenty-five-cha\u2026 88%"},
           {"org.example.VeryLongApplicationName.Helper --type=renderer",
            "Top: org.example.VeryLongApp\u2026 88%"},
           // Cut between characters, never inside one.
           {hebrew + hebrew + hebrew + hebrew + hebrew, "Top: " + hebrew + hebrew + hebrew + hebrew + "\u05E9\u05D9\u05E8\u2026 88%"},
           {"tab\tand\nnewline", "Top: tab and newline 88%"},
           {"bad\xFF" "byte", "Top: bad\uFFFD" "byte 88%"},
       }) {
    platform::SystemStats s;
    s.top_cpu_processes = {{42, c.name, 87.6f, 1 << 20}};
    EXPECT_EQ(tray_figures(s).top, c.line) << c.name;
  }
}

}  // namespace
}  // namespace quillo
