#include "desktop/tray_figures.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "model/utf8.hpp"

namespace quillo {

namespace {

constexpr const char* kEllipsis = "\u2026";
// The process name takes its direction from its own letters, apart from the words and the figure
// around it: a Hebrew name would otherwise carry the figure to its left.
constexpr const char* kIsolate = "\u2068";
constexpr const char* kEndIsolate = "\u2069";
constexpr const char* kUnits[] = {"KB", "MB", "GB", "TB", "PB"};

std::uint64_t pct(std::uint64_t part, std::uint64_t whole) {
  return whole == 0 ? 0 : std::uint64_t(std::llround(100.0 * double(part) / double(whole)));
}

long long whole_percent(float v) { return std::llround(std::isfinite(v) ? v : 0.0f); }

// A name is whatever a process calls itself: control characters become spaces, and the
// characters that open or close a direction of their own (which could reach past the isolate
// around the name) are left out.
std::vector<std::uint32_t> name_characters(std::string_view name) {
  std::vector<std::uint32_t> out;
  for (std::size_t i = 0; i < name.size();) {
    auto d = utf8::decode(name, i, utf8::Lossy);
    i += d.length;
    std::uint32_t c = d.code_point;
    if ((c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069)) continue;
    bool control = c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0);
    out.push_back(control ? ' ' : c);
  }
  return out;
}

std::string top_line(const std::vector<std::uint32_t>& name, std::size_t chars, std::string_view figure) {
  std::string line = "Top: ";
  line += kIsolate;
  for (std::size_t i = 0; i < chars; ++i) utf8::append(line, name[i]);
  if (chars < name.size()) line += kEllipsis;
  line += kEndIsolate;
  line += ' ';
  line += figure;
  return line;
}

// The font's widest digit, so that "ddd%" is as wide as any percentage.
std::string widest_digit(const TextWidth& width) {
  char best = '0';
  for (char d = '1'; d <= '9'; ++d)
    if (width(std::string(1, d)) > width(std::string(1, best))) best = d;
  return std::string(1, best);
}

}  // namespace

std::string format_bytes(std::uint64_t n) {
  if (n < 1024) return fmt::format("{} B", n);
  double v = double(n) / 1024;
  int unit = 0;
  while (v >= 1024 && unit < 4) v /= 1024, ++unit;
  int decimals = v >= 100 ? 0 : v >= 10 ? 1 : 2;
  return fmt::format("{:.{}f} {}", v, decimals, kUnits[unit]);
}

double widest_figure_line(const TextWidth& width) {
  // format_bytes writes at most four digits before a unit of two letters.
  std::string d = widest_digit(width);
  std::string amount = d + d + d + d;
  double widest = width("CPU " + d + d + d + "%");
  for (const char* what : {"RAM", "Disk"})
    for (const char* unit : kUnits)
      widest = std::max(widest, width(fmt::format("{} {} {} / {} {} ({}%)", what, amount, unit, amount, unit, d + d + d)));
  return widest;
}

TrayFigures tray_placeholders() { return {"CPU \u2026", "RAM \u2026", "Disk \u2026", "Top: \u2026"}; }

TrayFigures tray_figures(const platform::SystemStats& s, const TextWidth& width) {
  TrayFigures f;
  f.cpu = fmt::format("CPU {}%", whole_percent(s.cpu.global_usage_pct));
  const auto& m = s.memory;
  f.mem = fmt::format("RAM {} / {} ({}%)", format_bytes(m.used_bytes), format_bytes(m.total_bytes),
                      pct(m.used_bytes, m.total_bytes));
  const platform::DiskInfo* disk = nullptr;
  for (const auto& d : s.disks)
    if (d.mount_point == "/") disk = &d;
  if (!disk && !s.disks.empty()) disk = &s.disks.front();
  if (disk) {
    std::uint64_t used = disk->total_bytes - disk->available_bytes;
    f.disk = fmt::format("Disk {} / {} ({}%)", format_bytes(used), format_bytes(disk->total_bytes),
                         pct(used, disk->total_bytes));
  } else {
    f.disk = "Disk \u2014";
  }
  if (s.top_cpu_processes.empty()) {
    f.top = "Top: \u2014";
    return f;
  }
  const auto& p = s.top_cpu_processes.front();
  auto name = name_characters(p.name);
  // The cut is made for the widest figure, so that the name keeps its length as the figure changes.
  double room = widest_figure_line(width);
  std::string d = widest_digit(width);
  std::string widest_percent = d + d + d + "%";
  auto fits = [&](std::size_t chars) { return width(top_line(name, chars, widest_percent)) <= room; };
  std::size_t chars = name.size();
  if (!fits(chars)) {
    // The longest start of the name that fits with its ellipsis (none at all, at worst).
    std::size_t lo = 0, hi = name.empty() ? 0 : name.size() - 1;
    while (lo < hi) {
      std::size_t mid = (lo + hi + 1) / 2;
      if (fits(mid)) lo = mid;
      else hi = mid - 1;
    }
    chars = lo;
    // "word …" reads as a cut no better than "word…".
    while (chars > 0 && name[chars - 1] == ' ') --chars;
  }
  f.top = top_line(name, chars, fmt::format("{}%", whole_percent(p.cpu_usage_pct)));
  return f;
}

TrayFigures padded_to_widest(TrayFigures f, const TextWidth& width, bool right_to_left) {
  // Two spaces more, for a panel whose text comes out a little wider than ours.
  double space = width(" ");
  double target = widest_figure_line(width) + 2 * space;
  for (std::string* line : {&f.cpu, &f.mem, &f.disk, &f.top}) {
    if (space <= 0) break;
    double short_by = target - width(*line);
    if (short_by <= 0) continue;
    std::string spaces(std::size_t(std::ceil(short_by / space)), ' ');
    *line = right_to_left ? spaces + *line : *line + spaces;
  }
  return f;
}

}  // namespace quillo
