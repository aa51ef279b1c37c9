#include "media/thumbnails.hpp"

#include <cstring>
#include <memory>
#include <string>

#include <gdk-pixbuf/gdk-pixbuf.h>

namespace quillo {

namespace {

struct Unref {
  void operator()(gpointer p) const { g_object_unref(p); }
};
using PixbufPtr = std::unique_ptr<GdkPixbuf, Unref>;

std::string take_message(GError* error) {
  std::string text = error && error->message ? error->message : "unknown error";
  if (error) g_error_free(error);
  return text;
}

bool allowed_format(const char* name) {
  for (const char* ok : {"png", "jpeg", "gif", "webp", "svg"})
    if (name && std::strcmp(name, ok) == 0) return true;
  return false;
}

}  // namespace

Status write_thumbnail(const std::filesystem::path& source, const std::filesystem::path& target) {
  int width = 0, height = 0;
  GdkPixbufFormat* format = gdk_pixbuf_get_file_info(source.c_str(), &width, &height);
  if (!format) return AppError::bad_input("not an image");
  gchar* name = gdk_pixbuf_format_get_name(format);
  bool allowed = allowed_format(name);
  g_free(name);
  if (!allowed) return AppError::bad_input("image format not thumbnailed");
  // Decoding a huge image would take the memory of many; its size is known before decoding.
  if (width <= 0 || height <= 0 || static_cast<long long>(width) * height > 100'000'000LL)
    return AppError::bad_input("image too large to thumbnail");

  GError* error = nullptr;
  // Small images keep their size; larger ones are scaled while decoding where the format allows.
  PixbufPtr loaded(width <= kThumbnailSize && height <= kThumbnailSize
                       ? gdk_pixbuf_new_from_file(source.c_str(), &error)
                       : gdk_pixbuf_new_from_file_at_scale(source.c_str(), kThumbnailSize, kThumbnailSize, TRUE, &error));
  if (!loaded) return AppError::io(take_message(error));
  PixbufPtr turned(gdk_pixbuf_apply_embedded_orientation(loaded.get()));
  GdkPixbuf* image = turned ? turned.get() : loaded.get();

  std::error_code ec;
  std::filesystem::create_directories(target.parent_path(), ec);
  if (ec) return AppError::io(ec.message());
  // Written beside and renamed, so a reader never sees half a file.
  auto partial = target;
  partial += ".part";
  if (!gdk_pixbuf_save(image, partial.c_str(), "png", &error, nullptr)) {
    std::filesystem::remove(partial, ec);
    return AppError::io(take_message(error));
  }
  std::filesystem::rename(partial, target, ec);
  if (ec) {
    std::filesystem::remove(partial, ec);
    return AppError::io(ec.message());
  }
  return {};
}

}  // namespace quillo
