#pragma once
// Which local files the page may load through the file scheme: regular files below one folder
// (the attachments), after every symlink is resolved, with no second name anywhere (one hard
// link), so nothing outside can be reached through a link made inside.
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <utility>

#include "model/error.hpp"

namespace quillo {

// `requested` is an absolute path. Answers its canonical form when it names an existing regular
// file strictly inside `root` (also canonicalised) that is not the database and has one link;
// otherwise an error.
Result<std::filesystem::path> resolve_scoped_file(const std::filesystem::path& root, std::string_view requested);

// An open file descriptor; closed with the object.
class ScopedFile {
public:
  ScopedFile(int fd, std::filesystem::path path, std::uint64_t size) : fd_(fd), path_(std::move(path)), size_(size) {}
  ScopedFile(ScopedFile&& o) noexcept : fd_(std::exchange(o.fd_, -1)), path_(std::move(o.path_)), size_(o.size_) {}
  ScopedFile& operator=(ScopedFile&&) = delete;
  ~ScopedFile();

  int fd() const { return fd_; }
  // Hands the descriptor over; the caller closes it.
  int release() { return std::exchange(fd_, -1); }
  const std::filesystem::path& path() const { return path_; }
  std::uint64_t size() const { return size_; }

private:
  int fd_;
  std::filesystem::path path_;
  std::uint64_t size_;
};

// resolve_scoped_file, then opens the file without following a link and checks again what was
// opened (a regular file with one link), so a file swapped between the check and the open is
// never served.
Result<ScopedFile> open_scoped_file(const std::filesystem::path& root, std::string_view requested);

}  // namespace quillo
