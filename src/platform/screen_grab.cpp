/*
 * Copies a rectangle of the X root window into packed RGB bytes and encodes them as PNG in memory.
 * The wanted area is first clipped to the root window, then each pixel is split by the image's own
 * colour masks, and the rows go to the encoder. Failures come back as AppError, and the returned
 * size is that of the clipped area.
 */
#include "platform/screen_grab.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <png.h>

#include <algorithm>
#include <memory>

namespace quillo::platform {

namespace {

// The lowest set bit's place and the mask's width, to read one colour out of a pixel.
struct Channel {
  int shift = 0;
  unsigned long max = 0;
  explicit Channel(unsigned long mask) {
    if (!mask) return;
    while (!(mask & 1)) mask >>= 1, ++shift;
    max = mask;
  }
  std::uint8_t of(unsigned long pixel) const {
    // Scales a channel of whatever width to 0..255. Mask 0xF800 gives shift 11 and max 31, so a
    // field of 16 becomes 16 * 255 / 31 = 131. An empty mask leaves max at 0 and reads as 0, which
    // avoids a division by zero.
    return max ? static_cast<std::uint8_t>(((pixel >> shift) & max) * 255 / max) : 0;
  }
};

}  // namespace

Result<std::string> encode_png_rgb(const std::string& rgb, std::uint32_t width, std::uint32_t height) {
  if (width == 0 || height == 0 || rgb.size() != std::size_t(width) * height * 3)
    return AppError::internal("screen capture: the image has no pixels");
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = PNG_FORMAT_RGB;
  png_alloc_size_t size = 0;
  // With no buffer, libpng just reports the size needed; the second call writes, and `size` then
  // holds the bytes in use.
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgb.data(), 0, nullptr))
    return AppError::internal(std::string("screen capture: PNG encoding failed: ") + image.message);
  std::string out(size, '\0');
  if (!png_image_write_to_memory(&image, out.data(), &size, 0, rgb.data(), 0, nullptr))
    return AppError::internal(std::string("screen capture: PNG encoding failed: ") + image.message);
  out.resize(size);
  return out;
}

Result<PngImage> grab_root_area_png(std::int32_t x, std::int32_t y, std::uint32_t width, std::uint32_t height) {
  std::unique_ptr<Display, int (*)(Display*)> display(XOpenDisplay(nullptr), XCloseDisplay);
  if (!display) return AppError::unsupported("screen capture: no X display");
  if (width == 0 || height == 0) return AppError::internal("screen capture: the display has no size");
  Window root = DefaultRootWindow(display.get());
  // An area outside the root window is an X error, which would end the process: keep inside.
  XWindowAttributes attrs{};
  if (!XGetWindowAttributes(display.get(), root, &attrs)) return AppError::internal("screen capture: no root window");
  // 64-bit sums keep x + width from overflowing. With x = -10 and width 100 the area becomes 0 to
  // 90, so 90 pixels wide.
  std::int64_t x0 = std::max<std::int64_t>(0, x), y0 = std::max<std::int64_t>(0, y);
  std::int64_t x1 = std::min<std::int64_t>(attrs.width, std::int64_t(x) + width);
  std::int64_t y1 = std::min<std::int64_t>(attrs.height, std::int64_t(y) + height);
  if (x1 <= x0 || y1 <= y0) return AppError::internal("screen capture: the display is outside the screen");
  x = std::int32_t(x0), y = std::int32_t(y0), width = std::uint32_t(x1 - x0), height = std::uint32_t(y1 - y0);
  XImage* raw = XGetImage(display.get(), root, x, y, width, height, AllPlanes, ZPixmap);
  if (!raw) return AppError::internal("screen capture: the screen could not be read");
  // XDestroyImage is a macro, not a function.
  auto destroy = [](XImage* i) { XDestroyImage(i); };
  std::unique_ptr<XImage, decltype(destroy)> image(raw, destroy);
  Channel red(image->red_mask), green(image->green_mask), blue(image->blue_mask);
  std::string rgb(std::size_t(width) * height * 3, '\0');
  std::size_t at = 0;
  for (std::uint32_t row = 0; row < height; ++row)
    for (std::uint32_t col = 0; col < width; ++col) {
      unsigned long pixel = XGetPixel(image.get(), int(col), int(row));
      rgb[at++] = char(red.of(pixel));
      rgb[at++] = char(green.of(pixel));
      rgb[at++] = char(blue.of(pixel));
    }
  PngImage out;
  out.bytes = QTRY(encode_png_rgb(rgb, width, height));
  out.width = width;
  out.height = height;
  return out;
}

}  // namespace quillo::platform
