#include "desktop/tray_figures.hpp"

#include <gtest/gtest.h>

#include "model/utf8.hpp"

namespace quillo {
namespace {

// A text's width as the sum of its characters' widths; the direction isolates take none.
double summed(std::string_view text, double (*char_width)(std::uint32_t)) {
  double n = 0;
  for (std::size_t i = 0; i < text.size();) {
    auto d = utf8::decode(text, i, utf8::Lossy);
    i += d.length;
    if (d.code_point < 0x2066 || d.code_point > 0x2069) n += char_width(d.code_point);
  }
  return n;
}

// As a terminal counts them: East Asian wide characters take two columns.
double columns(std::string_view text) {
  return summed(text, [](std::uint32_t c) -> double {
    bool wide = (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3) ||
                (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFF60) || c >= 0x20000;
    return wide ? 2 : 1;
  });
}

// A proportional face: capitals twice as wide as lower case, and "1" narrower than the other digits.
double proportional(std::string_view text) {
  return summed(text, [](std::uint32_t c) -> double {
    return (c >= 'A' && c <= 'Z') ? 2 : c == '1' || c == 'i' || c == ' ' ? 0.5 : 1;
  });
}

std::string trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

platform::SystemStats busiest(std::string name, float pct = 87.6f) {
  platform::SystemStats s;
  s.top_cpu_processes = {{42, std::move(name), pct, 1 << 20}};
  return s;
}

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
  EXPECT_EQ(tray_figures(s, columns), (TrayFigures{"CPU 12%", "RAM 4.00 GB / 16.0 GB (25%)", "Disk 75.0 GB / 100 GB (75%)",
                                                   "Top: \u2068compiler\u2069 88%"}));

  platform::SystemStats bare;
  auto f = tray_figures(bare, columns);
  EXPECT_EQ(f.mem, "RAM 0 B / 0 B (0%)");
  EXPECT_EQ(f.disk, "Disk \u2014");
  EXPECT_EQ(f.top, "Top: \u2014");
}

// The longest figures, in the face's widest digit, after the wider of "RAM" and "Disk".
TEST(TrayFigures, TheWidestLineIsTheLongestFiguresInTheWidestDigit) {
  EXPECT_EQ(widest_figure_line(columns), columns("Disk 0000 MB / 0000 MB (000%)"));
  EXPECT_EQ(widest_figure_line(proportional), proportional("RAM 0000 KB / 0000 KB (000%)"));
}

// A panel cuts a line that is wider than the menu it laid out: the name gives way, never the
// figure after it, and the line keeps within the widest figure line whatever the name.
TEST(TrayFigures, TheTopLineCutsTheNameAndKeepsItsFigureWhole) {
  struct Case {
    std::string name;
    std::string line;  // under `columns`: 29 in all, 19 for the name after "Top: " and " 100%", 18 when cut
  };
  const std::string hebrew = "\u05E9\u05D9\u05E8\u05D5\u05EA";  // five letters
  const std::string han = "\u6F22\u5B57";                       // two wide characters
  for (const auto& c : std::vector<Case>{
           {"compiler", "Top: \u2068compiler\u2069 88%"},
           {"exactly-nineteen-ch", "Top: \u2068exactly-nineteen-ch\u2069 88%"},
           {"exactly-twenty-chars", "Top: \u2068exactly-twenty-cha\u2026\u2069 88%"},
           {"quillo-long-named-multi-threaded-worker", "Top: \u2068quillo-long-named-\u2026\u2069 88%"},
           // Right to left: the name is cut at its own end, and the isolate keeps the figure after it.
           {hebrew + " " + hebrew + " " + hebrew + " " + hebrew, "Top: \u2068" + hebrew + " " + hebrew + " " + hebrew + "\u2026\u2069 88%"},
           // Wide characters take two columns: nine fit, with the ellipsis.
           {han + han + han + han + han + han, "Top: \u2068" + han + han + han + han + "\u6F22\u2026\u2069 88%"},
           {han + "-" + han, "Top: \u2068" + han + "-" + han + "\u2069 88%"},
           {"tab\tand\nnewline", "Top: \u2068tab and newline\u2069 88%"},
           {"bad\xFF" "byte", "Top: \u2068bad\uFFFD" "byte\u2069 88%"},
           // Direction controls of the name's own could reach out of its isolate: they are left out.
           {"Invoice_\u202Efdp.exe\u2069x", "Top: \u2068Invoice_fdp.exex\u2069 88%"},
           {"", "Top: \u2068\u2069 88%"},
       }) {
    EXPECT_EQ(tray_figures(busiest(c.name), columns).top, c.line) << c.name;
  }
}

TEST(TrayFigures, EveryLineKeepsWithinTheWidestWhateverTheFace) {
  const std::string hebrew = "\u05E9\u05D9\u05E8\u05D5\u05EA";
  for (const auto& width : std::vector<TextWidth>{columns, proportional}) {
    double widest = widest_figure_line(width);
    for (const std::string& name : {std::string("WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW"), std::string(60, 'i'),
                                    std::string("quillo-long-named-multi-threaded-worker"), hebrew + hebrew + hebrew + hebrew,
                                    std::string("\u6F22\u5B57\u6F22\u5B57\u6F22\u5B57\u6F22\u5B57\u6F22\u5B57\u6F22\u5B57")}) {
      for (float pct : {0.0f, 7.0f, 100.0f}) {
        auto top = tray_figures(busiest(name, pct), width).top;
        EXPECT_LE(width(top), widest) << name;
        std::string figure = " " + std::to_string(int(pct)) + "%";
        EXPECT_TRUE(top.ends_with("\u2069" + figure)) << top;
      }
    }
    platform::SystemStats big;
    big.cpu.global_usage_pct = 100;
    big.memory = {1023ull << 20, 1023ull << 20, 0, 0};
    big.disks = {{"/dev/sda2", "/", "ext4", 1023ull << 40, 0, false}};
    auto f = tray_figures(big, width);
    for (const auto& line : {f.cpu, f.mem, f.disk}) EXPECT_LE(width(line), widest) << line;
  }
}

// As xfce4-panel does: the menu is laid out once, for the lines it shows as it opens (the last
// ones written), and later lines are drawn in that width. Every later line fits, figure and all.
TEST(TrayFigures, AMenuLaidOutAtOpeningHoldsEveryLaterLine) {
  auto reading = [](std::string name, float cpu, std::uint64_t mem_used, std::uint64_t disk_free) {
    platform::SystemStats s = busiest(std::move(name), cpu);
    s.cpu.global_usage_pct = cpu;
    s.memory = {16ull << 30, mem_used, 0, 0};
    s.disks = {{"/dev/sda2", "/", "ext4", 1ull << 40, disk_free, false}};
    return s;
  };
  const std::vector<platform::SystemStats> readings = {
      reading("sh", 3, 900ull << 20, 1ull << 40),
      reading("quillo-long-named-multi-threaded-worker", 23, 1023ull << 20, 1ull << 30),
      reading("\u6F22\u5B57\u6F22\u5B57\u6F22\u5B57\u6F22\u5B57\u6F22\u5B57\u6F22\u5B57", 100, 15ull << 30, 0),
      reading("\u05E9\u05D9\u05E8\u05D5\u05EA \u05E9\u05D9\u05E8\u05D5\u05EA \u05E9\u05D9\u05E8\u05D5\u05EA", 58, 8ull << 30, 5ull << 37),
  };
  for (const auto& width : std::vector<TextWidth>{columns, proportional}) {
    auto shown = [&](const TrayFigures& f) { return padded_to_widest(f, width); };
    std::vector<TrayFigures> menus = {shown(tray_placeholders())};
    for (const auto& r : readings) menus.push_back(shown(tray_figures(r, width)));
    for (const auto& at_opening : menus) {
      // Only the figure lines here: the fixed items may only make the menu wider.
      double laid_out = 0;
      for (const auto& line : {at_opening.cpu, at_opening.mem, at_opening.disk, at_opening.top})
        laid_out = std::max(laid_out, width(line));
      for (const auto& later : menus)
        for (const auto& line : {later.cpu, later.mem, later.disk, later.top})
          EXPECT_LE(width(trimmed(line)), laid_out) << "\"" << trimmed(line) << "\" in a menu opened on \"" << at_opening.top << "\"";
    }
    // The spaces are all the padding adds: after the words, or before them right to left.
    auto f = tray_figures(readings[1], width);
    auto padded = shown(f);
    EXPECT_EQ(trimmed(padded.top), f.top);
    EXPECT_EQ(trimmed(padded.mem), f.mem);
    auto rtl = padded_to_widest(f, width, true);
    EXPECT_EQ(rtl.top.substr(rtl.top.size() - f.top.size()), f.top);
    EXPECT_EQ(rtl.top.find_first_not_of(' '), rtl.top.size() - f.top.size());
    EXPECT_EQ(width(rtl.top), width(padded.top));
  }
}

}  // namespace
}  // namespace quillo
