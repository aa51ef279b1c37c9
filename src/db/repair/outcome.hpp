#pragma once
// How a repair of "db.sqlite" ended: a closed set that the start, the start's check and the
// dialogs read. What the user is told comes from it (db/repair/words.hpp), never from the text of
// an error.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace quillo {

struct TableRows {
  std::string table;
  std::optional<std::int64_t> before;  // what the damaged file still reported; none when it could not say
  std::int64_t after = 0;              // what the rebuilt file holds
};

// A rebuilt file put in place.
struct RecoveryReport {
  std::filesystem::path file;     // the rebuilt "db.sqlite"
  std::filesystem::path kept_as;  // the damaged file, under its dated name
  std::vector<TableRows> tables;  // by table name
  bool resumed = false;           // an earlier run's rebuild was found unfinished and done again (or put in place)
  // Attachment files no row names any more, moved into the folder below rather than removed.
  std::filesystem::path recovered_attachments;
  std::vector<std::string> kept_attachment_files;
};

// Why no rebuilt file was put in place. Each leaves "db.sqlite" the damaged file as it was.
enum class RepairFailure {
  ShortOfRoom,      // weighed before anything was written, the free room beside the file is short
  DiskFilled,       // the disk filled while the rebuild wrote
  Stopped,          // a quit stopped it
  ProgramMissing,   // the `sqlite3` program that reads the damaged file is not installed
  NothingReadable,  // nothing could be read from the damaged file
  NotRebuilt,       // any other step failed, or the rebuilt file failed a check
};

// The free room a rebuild needs beside the file, and what is free there.
struct RoomFigures {
  std::filesystem::path folder;
  std::uint64_t needed = 0;
  std::uint64_t free = 0;
};

struct RepairFailed {
  RepairFailure why = RepairFailure::NotRebuilt;
  std::filesystem::path file;
  RoomFigures room;    // ShortOfRoom and DiskFilled
  std::string detail;  // what went wrong, for the log
};

using RepairOutcome = std::variant<RecoveryReport, RepairFailed>;

}  // namespace quillo
