#include "config/file_scope.hpp"

#include <fmt/format.h>

namespace quillo {

namespace fs = std::filesystem;

Result<fs::path> resolve_scoped_file(const fs::path& root, std::string_view requested) {
  fs::path want(requested);
  if (requested.empty() || !want.is_absolute() || requested.find('\0') != std::string_view::npos)
    return AppError::bad_input("path must be absolute");
  std::error_code ec;
  fs::path base = fs::canonical(root, ec);
  if (ec) return AppError::not_found();
  fs::path real = fs::canonical(want, ec);  // resolves every symlink and "..", fails when missing
  if (ec) return AppError::not_found();

  auto b = base.begin(), r = real.begin();
  for (; b != base.end(); ++b, ++r)
    if (r == real.end() || *r != *b) return AppError::bad_input("path outside the attachments folder");
  if (r == real.end()) return AppError::bad_input("path outside the attachments folder");

  if (!fs::is_regular_file(real, ec)) return AppError::not_found();
  if (real.filename().string().starts_with("db.sqlite")) return AppError::bad_input("the database is not served");
  return real;
}

}  // namespace quillo
