/*
 * Ties an exclusive flock to one open descriptor: the object that owns the descriptor owns the
 * lock, and closing it lets go. try_take makes one attempt, and take repeats it every 20 ms until
 * it succeeds, fails or is given up.
 */
#include "db/file_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include <fmt/format.h>

namespace quillo {

FileLock& FileLock::operator=(FileLock&& o) noexcept {
  if (this != &o) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(o.fd_, -1);
  }
  return *this;
}

FileLock::~FileLock() {
  if (fd_ >= 0) ::close(fd_);
}

Result<FileLock> FileLock::try_take(const std::filesystem::path& file) {
  // A symbolic link at this path is refused, not followed.
  int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return AppError::io(fmt::format("could not open the lock file {}: {}", file.string(), std::strerror(errno)));
  int rc;
  do rc = ::flock(fd, LOCK_EX | LOCK_NB);
  while (rc != 0 && errno == EINTR);
  if (rc == 0) return FileLock(fd);
  // Saved first because close may overwrite errno.
  int err = errno;
  ::close(fd);
  if (err == EWOULDBLOCK) return FileLock();
  return AppError::io(fmt::format("could not lock {}: {}", file.string(), std::strerror(err)));
}

Result<FileLock> FileLock::take(const std::filesystem::path& file, const std::function<void()>& on_wait,
                                const std::function<bool()>& give_up) {
  for (bool told = false;;) {
    auto lock = QTRY(try_take(file));
    if (lock.held()) return lock;
    if (!std::exchange(told, true) && on_wait) on_wait();
    // Asked only after a failed try, so a free lock is taken even when give_up would say yes.
    if (give_up && give_up()) return FileLock();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace quillo
