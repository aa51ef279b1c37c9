/*
 * Carries the state of one rebuild and turns its failures into errors. A step calls begin, asks
 * check_stop as it goes, and passes what went wrong to sqlite_failed or system_failed, which
 * recognise a full disk. Named reasons go through fail, which keeps the first in why_.
 */
#include "db/repair/attempt.hpp"

#include <cerrno>
#include <cstring>
#include <utility>

#include <fmt/format.h>
#include <sqlite3.h>

#include "log/log.hpp"

namespace quillo::repair {

namespace {

bool disk_full_errno(int err) { return err == ENOSPC || err == EDQUOT; }
}  // namespace

Attempt::Attempt(std::filesystem::path file, RepairStop stop) : file_(std::move(file)), stop_(std::move(stop)) {}

// The returned function holds a bare pointer to this Attempt, so it must not outlive it.
std::function<bool()> Attempt::stop_check() const {
  return [this] { return stopped(); };
}

Status Attempt::check_stop() {
  if (!stopped()) return {};
  return fail(RepairFailure::Stopped, "the rebuild was stopped by the quit");
}

void Attempt::begin(RepairPhase phase) {
  log::info(kRepairTarget, repair_phase_text(phase), {{"file", file_.string()}});
  tell_phase_listener(phase);
}

AppError Attempt::fail(RepairFailure why, std::string detail) {
  if (!why_) why_ = why;
  return AppError::io(std::move(detail));
}

AppError Attempt::sqlite_failed(sqlite3* h, int rc, const std::string& what) {
  // Extended codes keep the primary code in their low byte: 778 & 0xff is 10, SQLITE_IOERR.
  const int primary = rc & 0xff;
  const std::string said = fmt::format("{}: ({}) {}", what, rc, h ? sqlite3_errmsg(h) : sqlite3_errstr(rc));
  if (primary == SQLITE_FULL || (primary == SQLITE_IOERR && h && disk_full_errno(sqlite3_system_errno(h))))
    return fail(RepairFailure::DiskFilled, said);
  return AppError::db(said);
}

AppError Attempt::system_failed(int err, const std::string& what) {
  const std::string said = fmt::format("{}: {}", what, std::strerror(err));
  if (disk_full_errno(err)) return fail(RepairFailure::DiskFilled, said);
  return AppError::io(said);
}

}  // namespace quillo::repair
