#pragma once
// A rectangle of the X root window (the whole screen of DISPLAY) as a PNG image.
#include <cstdint>
#include <string>

#include "model/error.hpp"

namespace quillo::platform {

struct PngImage {
  std::string bytes;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// Opens its own connection to the display, so any thread may call it.
Result<PngImage> grab_root_area_png(std::int32_t x, std::int32_t y, std::uint32_t width, std::uint32_t height);

// RGB rows (3 bytes a pixel, no padding) to PNG.
Result<std::string> encode_png_rgb(const std::string& rgb, std::uint32_t width, std::uint32_t height);

}  // namespace quillo::platform
