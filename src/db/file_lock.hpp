#pragma once
// An advisory lock (flock) on a file beside the database, for what must happen in one process at a
// time however many are started: a second instance on another session bus, or a tool. The lock
// ends with the object or the process (a crash included); the file itself stays in place.
#include <chrono>
#include <filesystem>
#include <functional>
#include <utility>

#include "model/error.hpp"

namespace quillo {

class FileLock {
public:
  FileLock() = default;
  FileLock(FileLock&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  FileLock& operator=(FileLock&& o) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock();

  bool held() const { return fd_ >= 0; }

  // Takes it at once, or answers a lock not held when another process (or another open of the
  // file in this one) holds it. Io when the file cannot be made or opened. The descriptor is closed
  // on exec, so a program started from here (or this one started again) does not keep it.
  static Result<FileLock> try_take(const std::filesystem::path& file);
  // Waits until it is free. `on_wait` hears once that another holds it; `give_up` is asked between
  // tries, and a true answer ends the wait with a lock not held.
  static Result<FileLock> take(const std::filesystem::path& file, const std::function<void()>& on_wait,
                               const std::function<bool()>& give_up);

private:
  explicit FileLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

}  // namespace quillo
