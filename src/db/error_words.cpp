/*
 * Turns the text of a database failure into a sentence for the screen. in_user_words passes errors
 * of other kinds through and hands a Db error's detail to db_error_user_words, which tests it
 * against known openings and phrases. For SQLite's own errors the number inside the text picks the
 * sentence. A detail that matches nothing yields no words, and the error then stays as it was.
 */
#include "db/error_words.hpp"

#include <cstdlib>
#include <string_view>

namespace quillo {

namespace {

// Ends with the opening bracket, so the code's digits begin exactly at its size.
constexpr std::string_view kSqlitePrefix = "error returned from database: (";

std::string words_for_code(int primary) {
  switch (primary) {
    case 11:  // SQLITE_CORRUPT
    case 26:  // SQLITE_NOTADB
      return kDamagedFileWords;
    case 13:  // SQLITE_FULL
      return "The disk is full, so this could not be saved. Free some room on the disk, then try again";
    case 5:  // SQLITE_BUSY
    case 6:  // SQLITE_LOCKED
      return "The data file is busy (another program may have it open); try again in a moment";
    case 8:  // SQLITE_READONLY
      return "The data file cannot be written just now (is the disk read-only?); nothing was changed";
    case 10:  // SQLITE_IOERR
    case 14:  // SQLITE_CANTOPEN
    case 15:  // SQLITE_PROTOCOL
      return "The data file could not be read or written (a disk error); try again, and see the log if it goes on";
    case 7:  // SQLITE_NOMEM
      return "Quillo ran short of memory; try again";
    case 19:  // SQLITE_CONSTRAINT
      return "This change does not fit the data already saved, so nothing was changed";
    default:
      return "Quillo could not read or save its data; try again, and see the log if it goes on";
  }
}

}  // namespace

std::optional<std::string> db_error_user_words(const std::string& detail) {
  // atoi stops at the closing bracket, and the low byte of an extended code is its primary code:
  // 2067 & 0xff is 19, the constraint sentence. Text without digits gives 0 and so the default
  // words.
  if (detail.starts_with(kSqlitePrefix)) return words_for_code(std::atoi(detail.c_str() + kSqlitePrefix.size()) & 0xff);
  if (detail.starts_with("error occurred while decoding column"))
    return "Part of the data file holds what this version of Quillo cannot read; see the log for which";
  // Looked for anywhere, since other words may come before it.
  if (detail.find("timed out while waiting") != std::string::npos)
    return "Quillo is busy with other work; try again in a moment";
  if (detail.starts_with("the database is closed") || detail == "database is not open")
    return "The data file is closed: Quillo is quitting or has not finished starting";
  return std::nullopt;
}

AppError in_user_words(const AppError& error) {
  if (error.kind() != AppError::Kind::Db) return error;
  auto words = db_error_user_words(error.detail());
  return words ? AppError::db(std::move(*words)) : error;
}

}  // namespace quillo
