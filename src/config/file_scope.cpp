/*
 * Decides whether a requested path may be served from the given root folder, and opens it. The
 * path is resolved and checked first; the open then repeats the type and link checks on the
 * descriptor, which stays bound to one file whatever happens to the name.
 */
#include "config/file_scope.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

  // Compared part by part rather than as text, so "/data/files2/x" does not pass for a path below
  // "/data/files". A path equal to the root runs out together with it and is refused after the
  // loop.
  auto b = base.begin(), r = real.begin();
  for (; b != base.end(); ++b, ++r)
    if (r == real.end() || *r != *b) return AppError::bad_input("path outside the attachments folder");
  if (r == real.end()) return AppError::bad_input("path outside the attachments folder");

  struct stat st {};
  if (::stat(real.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return AppError::not_found();
  if (st.st_nlink != 1) return AppError::bad_input("a file with more than one link is not served");
  if (real.filename().string().starts_with("db.sqlite")) return AppError::bad_input("the database is not served");
  return real;
}

ScopedFile::~ScopedFile() {
  if (fd_ >= 0) ::close(fd_);
}

Result<ScopedFile> open_scoped_file(const fs::path& root, std::string_view requested) {
  fs::path real = QTRY(resolve_scoped_file(root, requested));
  // O_NONBLOCK keeps the open from waiting for a writer if the name has become a FIFO.
  int fd = ::open(real.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return AppError::not_found();
  // Owns the descriptor from here, so the early returns below close it.
  ScopedFile file(fd, real, 0);
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return AppError::not_found();
  if (st.st_nlink != 1) return AppError::bad_input("a file with more than one link is not served");
  // Reads block as usual from here on.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  // The size comes from the opened file, and release() leaves the first object with -1, so the
  // descriptor is closed once.
  return ScopedFile(file.release(), std::move(real), static_cast<std::uint64_t>(st.st_size));
}

}  // namespace quillo
