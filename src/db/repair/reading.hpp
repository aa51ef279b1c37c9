#pragma once
// How the damaged file is read: by the library (through the `sqlite3` program), by the library
// through a copy whose header is written again from its pages, or off its pages by our own reader
// (db/repair/pages.hpp) where its schema is lost.
#include <filesystem>

#include "db/repair/attempt.hpp"
#include "model/error.hpp"

namespace quillo::repair {

enum class Reading { Library, NewHeader, Pages };

Reading how_to_read(const std::filesystem::path& file);
// Whether the library reads the file's schema (that of a file cut short too).
bool schema_readable(const std::filesystem::path& file);
// A copy of the damaged file with its header written again from what its pages show; a quit
// stops the copy.
Status copy_with_new_header(const std::filesystem::path& file, const std::filesystem::path& copy, Attempt& attempt);

}  // namespace quillo::repair
