/*
 * Chooses how a damaged file is read and, where its header is lost, makes a copy with a new one.
 * SQLite is asked for the schema first; only when it shows no table are the pages looked at. A
 * stored header then means reading off the pages, and an inferred one means the copy.
 */
#include "db/repair/reading.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "db/repair/pages.hpp"
#include "db/repair/raw_file.hpp"
#include "log/log.hpp"

namespace quillo::repair {

namespace fs = std::filesystem;

namespace {

// What the copy writes between two looks at the quit.
constexpr std::size_t kCopyChunk = 8u << 20;

// Closes its descriptor on every path.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// `bytes` at `offset` of `fd`, whole, or the failure.
Status write_all(int fd, const char* bytes, std::size_t size, off_t offset, const fs::path& path, Attempt& attempt) {
  // pwrite may take fewer bytes than asked, so the rest goes out from where it stopped.
  while (size > 0) {
    ssize_t put = ::pwrite(fd, bytes, size, offset);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return attempt.system_failed(errno, "could not write " + path.string());
    bytes += put;
    size -= static_cast<std::size_t>(put);
    offset += put;
  }
  return {};
}

}  // namespace

bool schema_readable(const fs::path& file) {
  RawFile f(file, true);
  if (!f.handle()) return false;
  (void)f.exec("PRAGMA writable_schema = ON");
  auto n = f.scalar("SELECT COUNT(*) FROM sqlite_schema WHERE type = 'table'");
  // A schema that reads but lists no table counts as unreadable, just as a failed query does.
  return n && *n > 0;
}

Reading how_to_read(const fs::path& file) {
  if (schema_readable(file)) return Reading::Library;
  auto pages = pages::PageFile::open(file);
  // Without pages to look at, the library's way is what remains.
  if (!pages) return Reading::Library;
  if (!pages->stored_header()) return pages->inferred_header() ? Reading::NewHeader : Reading::Library;
  return Reading::Pages;
}

Status copy_with_new_header(const fs::path& file, const fs::path& copy, Attempt& attempt) {
  auto pages = QTRY(pages::PageFile::open(file));
  pages.stop_when(attempt.stop_check());
  auto header = pages.inferred_header();
  // Asked before the missing header is judged, so that a quit during the search is told as a quit
  // and not as pages that fit no size.
  QTRY(attempt.check_stop());
  if (!header) return AppError::io("no page size fits its pages");
  Fd in{::open(file.c_str(), O_RDONLY | O_CLOEXEC)};
  if (in.fd < 0) return attempt.system_failed(errno, "could not open " + file.string());
  Fd out{::open(copy.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600)};
  if (out.fd < 0) return attempt.system_failed(errno, "could not make " + copy.string());
  std::vector<char> chunk(kCopyChunk);
  for (off_t at = 0;;) {
    QTRY(attempt.check_stop());
    ssize_t got = ::pread(in.fd, chunk.data(), chunk.size(), at);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return attempt.system_failed(errno, "could not read " + file.string());
    // A file of 20 MiB is read as 8, 8 and 4 MiB at offsets 0, 8 and 16 MiB; the next read gets 0
    // bytes and ends the loop.
    if (got == 0) break;
    QTRY(write_all(out.fd, chunk.data(), static_cast<std::size_t>(got), at, copy, attempt));
    at += got;
  }
  // Written after the loop, because the first chunk puts the damaged header at offset 0 and would
  // cover the new one.
  const std::string bytes = pages::header_bytes(*header);
  QTRY(write_all(out.fd, bytes.data(), bytes.size(), 0, copy, attempt));
  // Closed by hand since close can report a failed write, which the destructor would drop. The -1
  // set on both paths keeps the destructor from closing the number again.
  if (::close(out.fd) != 0) {
    out.fd = -1;
    return attempt.system_failed(errno, "could not write " + copy.string());
  }
  out.fd = -1;
  log::warn(kRepairTarget, "the damaged file's header was written again from its pages, in a copy",
            {{"page_size", static_cast<std::int64_t>(header->page_size)}, {"pages", static_cast<std::int64_t>(header->page_count)},
             {"encoding", static_cast<std::int64_t>(header->text_encoding)}});
  return {};
}

}  // namespace quillo::repair
