#pragma once
// The tray menu's four live figure lines, written from a machine snapshot.
#include <cstdint>
#include <string>

#include "platform/sysstats.hpp"

namespace quillo {

struct TrayFigures {
  std::string cpu;   // "CPU 12%"
  std::string mem;   // "RAM 6.20 GB / 15.6 GB (40%)"
  std::string disk;  // the root disk (else the first): "Disk 120 GB / 250 GB (48%)"
  std::string top;   // the busiest process, its name cut to kTopNameChars: "Top: firefox 23%"
  bool operator==(const TrayFigures&) const = default;
};

// The longest process name the "Top:" line shows, in characters, its ellipsis included.
inline constexpr std::size_t kTopNameChars = 24;

// Before the first reading each line ends in an ellipsis instead of its figure.
TrayFigures tray_placeholders();
TrayFigures tray_figures(const platform::SystemStats& s);

// Bytes as the system screen writes them: "512 B", "1.50 KB", "250 GB".
std::string format_bytes(std::uint64_t n);

}  // namespace quillo
