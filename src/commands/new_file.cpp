/*
 * Creates a file and writes all the bytes into it, removing it again if that fails.
 */
#include "commands/new_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quillo {

Result<bool> write_new_file(const std::filesystem::path& path, std::string_view bytes) {
  // O_EXCL makes the existence check and the creation one step, so two callers cannot both create
  // the same path.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0 && errno == EEXIST) return false;
  if (fd < 0) return AppError::io(std::strerror(errno));
  std::size_t done = 0;
  int failure = 0;
  while (done < bytes.size() && !failure) {
    // A write may take only part of the bytes, so the loop continues from done. A result of 0
    // becomes EIO, which ends the loop.
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) failure = n < 0 ? errno : EIO;
    else done += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0 && !failure) failure = errno;
  if (failure) {
    ::unlink(path.c_str());
    return AppError::io(std::strerror(failure));
  }
  return true;
}

}  // namespace quillo
