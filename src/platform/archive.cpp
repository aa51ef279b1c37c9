/*
 * Unpacks zip and tar data held in memory, entry by entry in archive order, into a folder that
 * must already exist. Each name goes through safe_entry_name, then `rename`, then safe_entry_name
 * again, and is joined to the canonical root that inside() compares against. An entry that fails a
 * path check is passed over silently, while a failing read or filesystem step ends the run with a
 * tagged error and leaves the entries already written in place.
 */
#include "platform/archive.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include <fmt/format.h>

namespace quillo::platform {

namespace fs = std::filesystem;

namespace {

struct ArchiveDeleter {
  void operator()(archive* a) const { archive_read_free(a); }
};

// Cuts at both kinds of slash and keeps empty parts: "a//b" gives "a", "", "b", and "a/" gives "a"
// and "". normalise() drops the empty ones.
std::vector<std::string> split(std::string_view name) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t end = name.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = name.size();
    parts.emplace_back(name.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// "a/./b/../c" -> "a/c"; none when it climbs above the top.
std::optional<std::string> normalise(std::string_view name) {
  std::vector<std::string> out;
  for (auto& part : split(name)) {
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (out.empty()) return std::nullopt;
      out.pop_back();
      continue;
    }
    out.push_back(part);
  }
  std::string joined;
  for (const auto& p : out) {
    if (!joined.empty()) joined += '/';
    joined += p;
  }
  // A name such as "a/.." or "./" ends as an empty string, not as none, so callers have to test
  // for both.
  return joined;
}

// Compares text only and resolves no links, so both paths must already be canonical or normalised.
// The slash added to the root keeps "/data/app2" from counting as inside "/data/app".
bool inside(const fs::path& root, const fs::path& p) {
  auto r = root.native();
  auto s = p.native();
  if (s == r) return true;
  if (!r.empty() && r.back() != '/') r += '/';
  return s.compare(0, r.size(), r) == 0;
}

}  // namespace

std::optional<std::string> safe_entry_name(std::string_view name) {
  if (name.empty() || name.find('\0') != std::string_view::npos) return std::nullopt;
  if (name.front() == '/' || name.front() == '\\') return std::nullopt;
  if (name.size() >= 2 && name[1] == ':') return std::nullopt;  // a drive prefix
  return normalise(name);
}

Status unpack_archive(std::string_view bytes, const fs::path& target,
                      const std::function<std::string(const std::string&)>& rename, const std::string& tag) {
  auto fail = [&](std::string text) { return AppError::io(fmt::format("{} {}", tag, text)); };
  std::error_code ec;
  // The prefix checks below need this resolved form: if the root were reached through a link,
  // real_parent would not start with it.
  fs::path root = fs::canonical(target, ec);
  if (ec) return fail(fmt::format("mkdir {}: {}", target.native(), ec.message()));

  std::unique_ptr<archive, ArchiveDeleter> a(archive_read_new());
  archive_read_support_format_zip(a.get());
  archive_read_support_format_tar(a.get());
  archive_read_support_filter_gzip(a.get());
  if (archive_read_open_memory(a.get(), bytes.data(), bytes.size()) != ARCHIVE_OK)
    return fail(fmt::format("zip open: {}", archive_error_string(a.get()) ? archive_error_string(a.get()) : "unreadable"));

  for (;;) {
    archive_entry* entry = nullptr;
    int rc = archive_read_next_header(a.get(), &entry);
    if (rc == ARCHIVE_EOF) break;
    // Warnings and retries rank above this limit, so an entry read with a warning is still
    // unpacked; failed and fatal results stop the run.
    if (rc < ARCHIVE_WARN) {
      const char* why = archive_error_string(a.get());
      return fail(fmt::format("zip entry: {}", why ? why : "unreadable"));
    }
    const char* raw = archive_entry_pathname(entry);
    auto name = safe_entry_name(raw ? raw : "");
    if (!name || name->empty()) continue;
    // The top folder goes, then the name is checked again.
    auto mapped = safe_entry_name(rename(*name));
    if (!mapped || mapped->empty()) continue;
    fs::path dest = root / *mapped;
    if (!inside(root, dest)) continue;

    auto type = archive_entry_filetype(entry);
    // A trailing slash marks a folder even when the type does not. It is looked for in the raw
    // name because normalise() has already removed it from the others.
    bool is_dir = type == AE_IFDIR || (raw && (std::string_view(raw).ends_with("/") || std::string_view(raw).ends_with("\\")));
    if (is_dir) {
      fs::create_directories(dest, ec);
      if (ec) return fail(fmt::format("mkdir {}: {}", dest.native(), ec.message()));
      continue;
    }
    if (type != AE_IFREG && type != AE_IFLNK) continue;  // devices, fifos, hard links: skipped

    fs::path parent = dest.parent_path();
    fs::create_directories(parent, ec);
    if (ec) return fail(fmt::format("mkdir {}: {}", parent.native(), ec.message()));
    // A link unpacked earlier must not carry later entries out of the folder.
    fs::path real_parent = fs::canonical(parent, ec);
    if (ec || !inside(root, real_parent)) continue;

    if (type == AE_IFLNK) {
      const char* link = archive_entry_symlink(entry);
      if (!link || !*link || link[0] == '/') continue;
      // The target is judged from the folder the link sits in: for "bin/tool", the link text
      // "../lib/x" is read as "bin/../lib/x", becomes "lib/x" and is accepted, while "../../x"
      // climbs above the top and is skipped.
      auto relative_to_root = (*mapped).find('/') == std::string::npos
                                  ? safe_entry_name(link)
                                  : safe_entry_name(fs::path(*mapped).parent_path().native() + "/" + link);
      if (!relative_to_root || relative_to_root->empty()) continue;
      // symlink() refuses a name that exists, so an earlier file or link has to go first.
      fs::remove(dest, ec);
      if (::symlink(link, dest.c_str()) != 0) return fail(fmt::format("create {}: {}", dest.native(), std::strerror(errno)));
      continue;
    }

    // Never write through a link that is already there.
    ::unlink(dest.c_str());
    // Only the owner's exec bit counts: 0700 and 04755 both become 0755, and 0600 becomes 0644.
    // The mode is set again after the data because open() lets the umask take bits away.
    mode_t mode = (archive_entry_perm(entry) & 0100) ? 0755 : 0644;
    int fd = ::open(dest.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) return fail(fmt::format("create {}: {}", dest.native(), std::strerror(errno)));
    const void* block = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    Status copied;
    for (;;) {
      int r = archive_read_data_block(a.get(), &block, &size, &offset);
      if (r == ARCHIVE_EOF) break;
      if (r < ARCHIVE_WARN) {
        const char* why = archive_error_string(a.get());
        copied = fail(fmt::format("copy {}: {}", dest.native(), why ? why : "unreadable"));
        break;
      }
      // Each block carries its own offset, and a sparse file leaves gaps between blocks, hence the
      // seek before each write.
      if (::lseek(fd, offset, SEEK_SET) < 0 || ::write(fd, block, size) != static_cast<ssize_t>(size)) {
        copied = fail(fmt::format("copy {}: {}", dest.native(), std::strerror(errno)));
        break;
      }
    }
    ::fchmod(fd, mode);
    ::close(fd);
    // A copy failure is held until here so that the descriptor is closed on that path too.
    if (!copied) return copied;
  }
  return {};
}

}  // namespace quillo::platform
