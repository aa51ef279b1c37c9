#pragma once
// The tray menu's four live figure lines, written from a machine snapshot and laid out for a
// panel that may lay its menu out once, when it opens, and keep that width while the figures
// change under it.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/sysstats.hpp"

namespace quillo {

struct TrayFigures {
  std::string cpu;   // "CPU 12%"
  std::string mem;   // "RAM 6.20 GB / 15.6 GB (40%)"
  std::string disk;  // the root disk (else the first): "Disk 120 GB / 250 GB (48%)"
  std::string top;   // the busiest process, its name isolated and cut to the line's width: "Top: firefox 23%"
  bool operator==(const TrayFigures&) const = default;
};

// How wide a text is drawn in the menu's font: any unit, the same for every call.
using TextWidth = std::function<double(std::string_view)>;

// The widest a figure line can be: its longest figures written with the font's widest digit and unit.
double widest_figure_line(const TextWidth& width);

// Before the first reading each line ends in an ellipsis instead of its figure.
TrayFigures tray_placeholders();
// The lines of one reading, none wider than widest_figure_line: a process name that would make the
// "Top:" line wider is cut, with an ellipsis, so that the figure after it always shows whole.
TrayFigures tray_figures(const platform::SystemStats& s, const TextWidth& width);
// The lines with spaces after them, up to a little beyond widest_figure_line: a menu laid out for
// them, whatever they showed, is wide enough for any later figures. On a desktop that reads right to
// left the spaces go before the words, which then keep to the right as the menu's other items do.
TrayFigures padded_to_widest(TrayFigures f, const TextWidth& width, bool right_to_left = false);

// Bytes as the system screen writes them: "512 B", "1.50 KB", "250 GB".
std::string format_bytes(std::uint64_t n);

}  // namespace quillo
