/*
 * Keeps short-lived files in a per-user folder. A caller asks private_temp_dir for the folder,
 * unique_temp_path for a name in it, and then write_new_file to create the file, since the first
 * two create no file. Failed system calls come back as errors carrying the system's text, except
 * in remove_quietly.
 */
#include "voice/tempfiles.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include <fmt/format.h>

namespace quillo::voice {

namespace fs = std::filesystem;

namespace {

AppError sys_error(int err) { return AppError::io(std::strerror(err)); }

}  // namespace

Result<fs::path> private_temp_dir() {
  fs::path dir;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  struct stat st {};
  // The runtime folder is used only if it exists, is a directory and belongs to this user;
  // otherwise the temporary folder serves, with the uid in the name because users may share it.
  if (runtime && *runtime && ::stat(runtime, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid()) {
    dir = fs::path(runtime) / "quillo-voice";
  } else {
    const char* tmp = std::getenv("TMPDIR");
    dir = fs::path(tmp && *tmp ? tmp : "/tmp") / fmt::format("quillo-voice-{}", ::getuid());
  }
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return sys_error(errno);
  // An existing folder is accepted above, so it is examined here. lstat does not follow a link, so
  // a link fails the directory test. Mode 0750 fails too, as 0750 & 077 is 050.
  if (::lstat(dir.c_str(), &st) != 0) return sys_error(errno);
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 077) != 0)
    return AppError::io(fmt::format("{} is not a private folder of this user", dir.native()));
  return dir;
}

fs::path unique_temp_path(const fs::path& dir, std::string_view prefix, std::string_view ext) {
  static std::atomic<unsigned> counter{0};
  auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
                   .count();
  return dir / fmt::format("{}-{}-{}-{}.{}", prefix, ::getpid(), nanos, counter.fetch_add(1), ext);
}

Status write_new_file(const fs::path& path, std::string_view bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return sys_error(errno);
  std::size_t done = 0;
  // A write may take only part: if 60 of 100 bytes go first, the next call starts at byte 60 with
  // 40 left. Empty input skips the loop and leaves an empty file.
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Saved first, because close and unlink may overwrite errno.
      int err = errno;
      ::close(fd);
      ::unlink(path.c_str());
      return sys_error(err);
    }
    done += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) {
    int err = errno;
    ::unlink(path.c_str());
    return sys_error(err);
  }
  return {};
}

Result<std::string> read_file(const fs::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return sys_error(errno);
  std::string out;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      return sys_error(err);
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return out;
}

void remove_quietly(const fs::path& path) {
  std::error_code ec;
  fs::remove(path, ec);
}

}  // namespace quillo::voice
