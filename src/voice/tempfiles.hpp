#pragma once
// Audio on its way to and from the speech programs lives in a folder only this user can enter:
// $XDG_RUNTIME_DIR/quillo-voice, else quillo-voice-<uid> in the temporary folder. Files are
// created new (never through a name that already exists) and readable by this user alone.
#include <filesystem>
#include <string>
#include <string_view>

#include "model/error.hpp"

namespace quillo::voice {

// Creates the folder when missing; refuses one that is a link, not ours, or open to others.
Result<std::filesystem::path> private_temp_dir();

// A name that no other call of this process uses: "<prefix>-<pid>-<nanoseconds>-<n>.<ext>".
std::filesystem::path unique_temp_path(const std::filesystem::path& dir, std::string_view prefix, std::string_view ext);

// Creates `path` (0600, failing when it exists) and writes `bytes`; nothing is left on failure.
Status write_new_file(const std::filesystem::path& path, std::string_view bytes);

// The whole file; Io with the system's text on failure.
Result<std::string> read_file(const std::filesystem::path& path);

// Removes the file when present; failures are ignored.
void remove_quietly(const std::filesystem::path& path);

}  // namespace quillo::voice
