/*
 * Runs the sqlite3 command-line program as a child process, first to turn a damaged database into
 * SQL text and then to run that text into a new file. sqlite3_program picks the executable,
 * dump_damaged_file writes the text and run_statements reads it back in, so they belong in that
 * order. The text file on disk is what carries the rows from one child to the next. Every child
 * gets its timeout and stop check from run_sqlite3, and after each one the attempt is asked about
 * a stop before the child's result is judged.
 */
#include "db/repair/sqlite3_program.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>

#include <fmt/format.h>

#include "db/repair/room.hpp"
#include "log/log.hpp"
#include "runtime/process.hpp"

namespace quillo::repair {

namespace fs = std::filesystem;

namespace {

// Counts for each child on its own, so a .recover followed by a .dump may take up to twice this.
constexpr std::chrono::minutes kRecoverTimeout{10};
// How .dump ends: whole, or after a read error (its ROLLBACK then becomes a COMMIT of what it read).
constexpr std::string_view kDumpEnd = "COMMIT;\n";
// Its length is also how much of the text's end is read: 27 bytes, more than the 8 of kDumpEnd, so
// one read can show either ending.
constexpr std::string_view kGaveUp = "ROLLBACK; -- due to errors\n";

runtime::ProcessResult run_sqlite3(runtime::ProcessRequest request, Attempt& attempt) {
  request.timeout = kRecoverTimeout;
  request.stop = attempt.stop_check();
  request.end_with_parent = true;
  return runtime::run_process(request);
}

// The last bytes of a file, as many as asked (fewer where it is shorter).
std::string tail_of(const fs::path& path, std::size_t count) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  // An empty tail matches neither ending, so commit_what_was_read takes a file it cannot open or
  // measure for one cut off.
  if (!f) return {};
  std::string tail;
  if (std::fseek(f, 0, SEEK_END) == 0) {
    long size = std::ftell(f);
    // For a count of 27, a file of 1000 bytes is read from offset 973 and one of 20 bytes from 0.
    long from = size > static_cast<long>(count) ? size - static_cast<long>(count) : 0;
    if (size >= 0 && std::fseek(f, from, SEEK_SET) == 0) {
      tail.resize(static_cast<std::size_t>(size - from));
      // Shortened to what fread really gave, so zero bytes left by the first resize never pass for
      // text.
      tail.resize(std::fread(tail.data(), 1, tail.size(), f));
    }
  }
  std::fclose(f);
  return tail;
}

// The ROLLBACK that .dump ends with after a read error becomes a COMMIT of what it did read; a
// text that ends neither way was cut off (a full disk).
Status commit_what_was_read(const fs::path& sql, Attempt& attempt) {
  const std::string tail = tail_of(sql, kGaveUp.size());
  if (tail.ends_with(kDumpEnd)) return {};
  if (!tail.ends_with(kGaveUp)) {
    if (disk_nearly_full(attempt.folder()))
      return attempt.fail(RepairFailure::DiskFilled, "the text read from the damaged file was cut off: the disk is full");
    return AppError::io("the text read from the damaged file was cut off");
  }
  std::error_code ec;
  // A text of 1027 bytes is cut to 1000 and, with the new ending, comes to 1008. Left with its
  // ROLLBACK, it would undo every row when run.
  fs::resize_file(sql, fs::file_size(sql, ec) - kGaveUp.size(), ec);
  if (ec) return AppError::io(fmt::format("could not finish {}: {}", sql.string(), ec.message()));
  std::FILE* out = std::fopen(sql.c_str(), "ab");
  if (!out) return attempt.system_failed(errno, "could not finish " + sql.string());
  bool wrote = std::fputs(std::string(kDumpEnd).c_str(), out) >= 0;
  // Kept before fclose, which may change errno. The close is checked as well, because buffered
  // bytes may reach the disk only then and a full disk may first show there.
  int err = errno;
  if (std::fclose(out) != 0 || !wrote) return attempt.system_failed(wrote ? errno : err, "could not finish " + sql.string());
  return {};
}

// A line of `sqlite3`'s complaints that ends in SQLite's code of a full disk: "… (13)".
bool says_disk_full(const std::string& line) { return line.ends_with("(13)"); }

}  // namespace

Result<std::string> sqlite3_program(const std::string& given, Attempt& attempt) {
  // A program named by the caller is taken as it is, with no look at PATH and no check that it
  // exists.
  if (!given.empty()) return given;
  const char* path = std::getenv("PATH");
  auto found = runtime::find_on_path("sqlite3", path ? std::optional<std::string>(path) : std::nullopt);
  if (!found) return attempt.fail(RepairFailure::ProgramMissing, "the program sqlite3 is missing (it comes in the package \"sqlite3\")");
  return *found;
}

Status dump_damaged_file(const std::string& program, const fs::path& damaged, const fs::path& sql, Attempt& attempt) {
  auto run = [&](const char* command) {
    runtime::ProcessRequest read;
    read.program = program;
    // The damaged file is opened read-only, so reading it leaves it as it was for the fallback or
    // a later attempt.
    read.args = {"-batch", "-readonly", "-init", "/dev/null", damaged.string(), command};
    read.output_file = sql.string();
    return run_sqlite3(std::move(read), attempt);
  };
  std::error_code ec;
  auto recovered = run(".recover");
  // Asked before the result is looked at: a child ended by a quit would otherwise count as a
  // failed .recover, and .dump would be started after the quit.
  QTRY(attempt.check_stop());
  if (recovered.failure == runtime::ProcessResult::Failure::None && recovered.status == 0 && fs::file_size(sql, ec) > 0)
    return {};
  log::info(kRepairTarget, "recovery by pages is not available; reading the tables instead",
            {{"status", recovered.status}, {"stderr", recovered.err}});
  auto dumped = run(".dump");
  QTRY(attempt.check_stop());
  // A nonzero exit status alone does not end the attempt here, since .dump may meet damage and
  // still have written rows worth keeping. What it wrote decides.
  if (dumped.failure != runtime::ProcessResult::Failure::None)
    return AppError::io(fmt::format("{} did not run: {}", program, dumped.error));
  if (fs::file_size(sql, ec) == 0 || ec)
    return attempt.fail(disk_nearly_full(attempt.folder()) ? RepairFailure::DiskFilled : RepairFailure::NothingReadable,
                        fmt::format("{} read nothing (exit status {}): {}", program, dumped.status, dumped.err));
  if (!dumped.err.empty()) log::warn(kRepairTarget, "the damaged file was read with complaints", {{"stderr", dumped.err}});
  return commit_what_was_read(sql, attempt);
}

Status run_statements(const std::string& program, const fs::path& sql, const fs::path& fresh, Attempt& attempt) {
  runtime::ProcessRequest write;
  write.program = program;
  write.args = {"-batch", "-init", "/dev/null", fresh.string()};
  write.input_file = sql.string();
  auto wrote = run_sqlite3(std::move(write), attempt);
  QTRY(attempt.check_stop());
  if (wrote.failure != runtime::ProcessResult::Failure::None)
    return AppError::io(fmt::format("{} did not write the recovered file: {}", program, wrote.error));
  // A damaged row its table's checks refuse (a value read as NULL) is left out, and the counts
  // say so; any other failure (a full disk, a failing one, text cut off) fails the rebuild.
  std::size_t refused = 0;
  std::string failed;
  bool full = false;
  // Takes the complaints line by line. A last line without a newline ends at the text's end, which
  // puts the next start past the size and ends the loop.
  for (std::size_t at = 0; at < wrote.err.size();) {
    std::size_t end = wrote.err.find('\n', at);
    if (end == std::string::npos) end = wrote.err.size();
    std::string line = wrote.err.substr(at, end - at);
    at = end + 1;
    if (line.empty()) continue;
    if (line.find("constraint failed") != std::string::npos) {
      ++refused;
      continue;
    }
    // Gathered over all the lines, because only the first failure is kept for the message and the
    // full disk may be named in a later one.
    full = full || says_disk_full(line);
    if (failed.empty()) failed = line;
  }
  if (refused) log::warn(kRepairTarget, "damaged rows the tables' checks refuse were left out", {{"rows", static_cast<std::int64_t>(refused)}});
  // Refused rows alone can make the exit status nonzero, so that status counts only when none were
  // refused. Two "constraint failed" lines with status 1 pass; one other line fails the rebuild
  // even with status 0.
  if (!failed.empty() || (wrote.status != 0 && !refused)) {
    log::warn(kRepairTarget, "statements of the rebuild failed", {{"status", wrote.status}, {"stderr", wrote.err}});
    std::string detail = fmt::format("statements of the rebuild failed ({})",
                                     failed.empty() ? "exit status " + std::to_string(wrote.status) : failed);
    if (full || disk_nearly_full(attempt.folder())) return attempt.fail(RepairFailure::DiskFilled, std::move(detail));
    return AppError::io(std::move(detail));
  }
  std::error_code ec;
  // A clean exit does not prove that a database was written, so the file itself is looked for.
  if (!fs::is_regular_file(fresh, ec)) return AppError::io(fmt::format("{} made no recovered file", program));
  return {};
}

}  // namespace quillo::repair
