/*
 * Turns the outcome of a repair into the text shown to the user. A rebuilt file goes through
 * recovery_message, which compares the row counts before and after; a repair that failed goes
 * through failed_recovery_message or refused_start_message. Those two build on the same helpers
 * for the reason, for whether a new start will help and for what must be done first. The helpers
 * return pieces of sentences, so their capitals, commas and endings must fit every sentence that
 * takes them in.
 */
#include "db/repair/words.hpp"

#include <algorithm>
#include <string_view>
#include <utility>

#include <fmt/format.h>

namespace quillo {

namespace {

// What the user calls each table's rows; the program's own bookkeeping is not named.
constexpr std::pair<std::string_view, std::string_view> kUserWords[] = {
    {"projects", "Projects"},
    {"tasks", "Tasks"},
    {"recurring_rules", "Recurring tasks"},
    {"sessions", "Focus sessions"},
    {"notes", "Notes"},
    {"note_versions", "Earlier versions of notes"},
    {"note_tags", "Tags on notes"},
    {"note_attachments", "Attachments"},
    {"habits", "Habits"},
    {"habit_checkins", "Habit check-ins"},
    {"keychain_entries", "Vault entries"},
    {"chat_threads", "Chats"},
    {"chat_messages", "Chat messages"},
    {"saved_views", "Saved views"},
    {"skills", "Skills"},
    {"notification_triage", "Notifications in the inbox"},
    {"settings", "Settings"},
};

// How much room the rebuild needs, where, and what to free; or, where that much is free again
// (what filled the disk went), that there is room now.
std::string room_words(const RoomFigures& room) {
  // This test also keeps the unsigned subtraction below from wrapping round. With 310 MB needed
  // and 120 MB free, the user is asked to free 190 MB.
  if (room.free >= room.needed)
    return fmt::format("it needs about {} free in {}, and that much is free again now", megabytes(room.needed),
                       room.folder.string());
  return fmt::format("it needs about {} free in {}, and {} are free. Free at least {} there", megabytes(room.needed),
                     room.folder.string(), megabytes(room.free), megabytes(room.needed - room.free));
}

// Why nothing was put in place, as the middle of a sentence about the damaged file.
std::string why_words(const RepairFailed& failed) {
  // No default case, so a compiler that warns of unhandled enum values can point here when a
  // reason is added. The answers carry no closing full stop, because the callers put their own
  // punctuation after them.
  switch (failed.why) {
    case RepairFailure::ShortOfRoom:
      return "there is not enough free room to rebuild it: " + room_words(failed.room);
    case RepairFailure::DiskFilled:
      return "the disk filled up while Quillo rebuilt it: " + room_words(failed.room);
    case RepairFailure::Stopped:
      return "its repair was stopped by the quit";
    case RepairFailure::ProgramMissing:
      return "the program that reads what is left of it, sqlite3, is not installed (it comes in the package "
             "\"sqlite3\")";
    case RepairFailure::NothingReadable:
      return "Quillo could read nothing from it";
    case RepairFailure::NotRebuilt:
      return "Quillo could not rebuild it from what can still be read (the log says why)";
  }
  return "Quillo could not rebuild it";
}

// Whether the next start repairs the file once the user has done what the words ask, or without
// anything done.
bool next_start_repairs(RepairFailure why) {
  // A reason belongs with the true ones only if a new start can end differently, because both
  // failure messages then promise a repair instead of advising a copy of the file.
  switch (why) {
    case RepairFailure::ShortOfRoom:
    case RepairFailure::DiskFilled:
    case RepairFailure::Stopped:
    case RepairFailure::ProgramMissing:
      return true;
    case RepairFailure::NothingReadable:
    case RepairFailure::NotRebuilt:
      return false;
  }
  return false;
}

// What must be so before the next start can repair it: "once there is room, ", or nothing.
std::string once_words(RepairFailure why) {
  // The comma and space at the end belong to the piece: the callers put "restart Quillo" or "start
  // Quillo again" straight after it, and an empty answer leaves that sentence whole.
  switch (why) {
    case RepairFailure::ShortOfRoom:
    case RepairFailure::DiskFilled:
      return "once there is room, ";
    case RepairFailure::ProgramMissing:
      return "once it is installed, ";
    case RepairFailure::Stopped:
    case RepairFailure::NothingReadable:
    case RepairFailure::NotRebuilt:
      return "";
  }
  return "";
}

}  // namespace

std::string capitalized(std::string text) {
  // Changes only an ASCII letter from a to z. Text that is empty or begins with anything else,
  // such as a digit or a UTF-8 sequence, comes back unchanged.
  if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
  return text;
}

std::string recovery_message(const RecoveryReport& report) {
  std::string text = "Quillo found damage in its data file and rebuilt it from what could still be read.\n";
  if (report.resumed)
    text += "An earlier repair was cut short (Quillo was quit or stopped while it ran); it was done again.\n";
  // What shrank, and apart from it what may have: tables whose earlier count could not be read.
  std::string missing, uncounted;
  // Goes by the list of user words, not by the report, so the lines keep a fixed order and a table
  // without a user word is never mentioned, even if it shrank.
  for (const auto& [table, words] : kUserWords) {
    auto t = std::find_if(report.tables.begin(), report.tables.end(), [&](const TableRows& r) { return r.table == table; });
    if (t == report.tables.end()) continue;
    // Without an earlier count no loss can be worked out, so the table is listed whatever came
    // back, with "none" for zero rows.
    if (!t->before) {
      uncounted += fmt::format("\n{}: {} came back", words, t->after == 0 ? std::string("none") : std::to_string(t->after));
    } else if (t->after < *t->before) {
      // With 120 rows before and 117 after, the line reads "Tasks: 117 of 120 came back". A table
      // with as many rows as before, or more, adds no line.
      missing += fmt::format("\n{}: {} of {} came back", words, t->after, *t->before);
    }
  }
  if (!missing.empty()) text += "\nWhat is missing:" + missing + "\n";
  if (!uncounted.empty())
    text += "\nHow many rows these had before could not be read, so some of them may be missing:" + uncounted + "\n";
  // Said only when both lists are empty: one table with an unknown earlier count is enough to hold
  // this back.
  if (missing.empty() && uncounted.empty())
    text += "\nNothing is missing: everything the damaged file still counted came back.\n";
  if (!report.kept_attachment_files.empty()) {
    text += fmt::format("\nAttachment files that no note names any more were kept in {}:", report.recovered_attachments.string());
    constexpr std::size_t kMostNamed = 10;
    // Names the first ten files and counts the rest, so 14 files give ten names and "and 4 more"
    // and the dialog stays short.
    for (std::size_t i = 0; i < report.kept_attachment_files.size() && i < kMostNamed; ++i)
      text += "\n" + report.kept_attachment_files[i];
    if (report.kept_attachment_files.size() > kMostNamed)
      text += fmt::format("\nand {} more", report.kept_attachment_files.size() - kMostNamed);
    text += "\n";
  }
  text += fmt::format("\nData file: {}\nThe damaged file is kept as: {}\n", report.file.string(), report.kept_as.string());
  text += "\nLook over your recent tasks and notes. Anything missing may still be in a backup copy of the data file.";
  return text;
}

std::string failed_recovery_message(const RepairFailed& failed) {
  std::string text = fmt::format("Quillo found damage in its data file {} but {}.\n\n", failed.file.string(), why_words(failed));
  // The condition and the request become one sentence before the capital is set: "Once there is
  // room, restart Quillo", or just "Restart Quillo" after a stop.
  if (next_start_repairs(failed.why))
    return text + fmt::format(
                      "The damaged file stays in place as it is. {}: it repairs the file at the next start. "
                      "Until then Quillo goes on with the damaged file, and whatever cannot be read from it is missing.",
                      capitalized(once_words(failed.why) + "restart Quillo"));
  return text +
         "Quillo goes on with the damaged file, and whatever cannot be read from it is missing. Quit Quillo and keep a "
         "copy of the file before more is written to it.";
}

std::string refused_start_message(const RepairFailed& failed) {
  const std::string file = failed.file.string(), folder = failed.file.parent_path().string();
  // Here the condition stands in mid-sentence after a colon, so once_words goes in without a
  // capital.
  if (next_start_repairs(failed.why))
    return fmt::format("the database file {} is damaged, and {}. The file was left as it was: {}start Quillo again and it "
                       "repairs the file",
                       file, why_words(failed), once_words(failed.why));
  return fmt::format(
      "the database file {} is too damaged to open, and {}; it was left as it was. "
      "Your data may still be in that file: keep it (copy it somewhere safe first). Then put a copy of your data back "
      "in its place, or move it out of {} to start with an empty database",
      file, why_words(failed), folder);
}

std::string megabytes(std::uint64_t bytes) {
  // A megabyte is a million bytes here. Below ten one decimal is kept: 9400000 gives "9.4 MB" and
  // 310000000 gives "310 MB".
  const double mb = static_cast<double>(bytes) / 1e6;
  return mb < 10 ? fmt::format("{:.1f} MB", mb) : fmt::format("{:.0f} MB", mb);
}

}  // namespace quillo
