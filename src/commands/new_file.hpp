#pragma once
// Writing a file that must not exist yet.
#include <filesystem>
#include <string_view>

#include "model/error.hpp"

namespace quillo {

// Creates `path` (never over an existing file, never through a symlink) and writes `bytes`.
// Answers false, writing nothing, when the path exists already; Io with the system's text on a
// failure, after which no file is left behind.
Result<bool> write_new_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace quillo
