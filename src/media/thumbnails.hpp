#pragma once
// Small PNG thumbnails of image attachments (gdk-pixbuf; no display needed).
#include <filesystem>

#include "model/error.hpp"

namespace quillo {

// The longest side of a thumbnail, in pixels.
inline constexpr int kThumbnailSize = 128;

// Decodes the PNG, JPEG, GIF, WebP or SVG image at `source` (decided from its bytes, not its name)
// and writes it, scaled down to fit kThumbnailSize and turned as its camera recorded, as a PNG at
// `target`. Other formats, and images of more than 100 million pixels, are refused; nothing is
// left at `target` after a failure.
Status write_thumbnail(const std::filesystem::path& source, const std::filesystem::path& target);

}  // namespace quillo
