#pragma once
// Which local files the page may load through the file scheme: regular files below one folder
// (the attachments), after every symlink is resolved.
#include <filesystem>
#include <string_view>

#include "model/error.hpp"

namespace quillo {

// `requested` is an absolute path. Answers its canonical form when it names an existing regular
// file strictly inside `root` (also canonicalised) that is not the database; otherwise an error.
Result<std::filesystem::path> resolve_scoped_file(const std::filesystem::path& root, std::string_view requested);

}  // namespace quillo
