#pragma once
// The `sqlite3` program as the rebuild's reader and writer where the library reads the damaged
// file's schema: one child reads what it can into SQL text, a second runs that text into the new
// file. A quit ends the child under way at once.
#include <filesystem>
#include <string>

#include "db/repair/attempt.hpp"
#include "model/error.hpp"

namespace quillo::repair {

// The program given, else `sqlite3` on PATH; missing, the attempt fails ProgramMissing.
Result<std::string> sqlite3_program(const std::string& given, Attempt& attempt);

// What `sqlite3` can read of the damaged file, as SQL in `sql`. Its .recover first; where the
// program's library lacks the page reader that needs (Debian 12's does), its .dump, which on a
// read error goes back over the table from the far end, so rows on both sides of the damage are
// kept. Neither reads the user's ~/.sqliterc.
Status dump_damaged_file(const std::string& program, const std::filesystem::path& damaged, const std::filesystem::path& sql,
                         Attempt& attempt);

// The SQL run by a second `sqlite3` into `fresh`; every statement of it must run (a full disk
// fails the last ones, and the file they leave is no rebuild).
Status run_statements(const std::string& program, const std::filesystem::path& sql, const std::filesystem::path& fresh,
                      Attempt& attempt);

}  // namespace quillo::repair
