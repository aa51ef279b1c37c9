#include "desktop/tray_figures.hpp"

#include <fmt/format.h>

#include <cmath>

#include "model/utf8.hpp"

namespace quillo {

namespace {

std::uint64_t pct(std::uint64_t part, std::uint64_t whole) {
  return whole == 0 ? 0 : std::uint64_t(std::llround(100.0 * double(part) / double(whole)));
}

// A process name kept short enough that the line's figure after it stays in sight: panels cut a
// long menu line at its end. Cut between characters, with an ellipsis; control characters
// (a name is whatever a process calls itself) become spaces.
std::string short_process_name(std::string_view name) {
  std::string out;
  std::size_t chars = 0;
  for (std::size_t i = 0; i < name.size();) {
    auto d = utf8::decode(name, i, utf8::Lossy);
    if (chars == kTopNameChars - 1 && utf8::char_count(name.substr(i)) > 1) {
      out += "\u2026";
      return out;
    }
    bool control = d.code_point < 0x20 || d.code_point == 0x7F || (d.code_point >= 0x80 && d.code_point < 0xA0);
    if (control) out += ' ';
    else utf8::append(out, d.code_point);
    i += d.length;
    ++chars;
  }
  return out;
}

}  // namespace

std::string format_bytes(std::uint64_t n) {
  if (n < 1024) return fmt::format("{} B", n);
  static const char* kUnits[] = {"KB", "MB", "GB", "TB", "PB"};
  double v = double(n) / 1024;
  int unit = 0;
  while (v >= 1024 && unit < 4) v /= 1024, ++unit;
  int decimals = v >= 100 ? 0 : v >= 10 ? 1 : 2;
  return fmt::format("{:.{}f} {}", v, decimals, kUnits[unit]);
}

TrayFigures tray_placeholders() { return {"CPU \u2026", "RAM \u2026", "Disk \u2026", "Top: \u2026"}; }

TrayFigures tray_figures(const platform::SystemStats& s) {
  TrayFigures f;
  f.cpu = fmt::format("CPU {}%", std::llround(std::isfinite(s.cpu.global_usage_pct) ? s.cpu.global_usage_pct : 0.0f));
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
  if (!s.top_cpu_processes.empty()) {
    const auto& p = s.top_cpu_processes.front();
    f.top = fmt::format("Top: {} {}%", short_process_name(p.name), std::llround(std::isfinite(p.cpu_usage_pct) ? p.cpu_usage_pct : 0.0f));
  } else {
    f.top = "Top: \u2014";
  }
  return f;
}

}  // namespace quillo
