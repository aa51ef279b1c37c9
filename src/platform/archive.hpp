#pragma once
// Unpacking a downloaded archive (zip, tar, tar.gz) held in memory into a folder, through
// libarchive. Nothing can land outside the folder: names are checked after `rename` has had its
// say, every parent must resolve inside the folder, links pointing out and special files are
// skipped, modes are masked to 0755 (no setuid, the exec bit kept).
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "model/error.hpp"

namespace quillo::platform {

// The entry's name as a safe relative path ("a/b"), or none when it is absolute, climbs above
// the top with "..", or holds a NUL.
std::optional<std::string> safe_entry_name(std::string_view name);


// `rename` maps a safe name to the path to write (empty: skip the entry). Failures are Io with
// the text of the step that failed, prefixed as given.
Status unpack_archive(std::string_view bytes, const std::filesystem::path& target,
                      const std::function<std::string(const std::string& safe_name)>& rename,
                      const std::string& tag);

}  // namespace quillo::platform
