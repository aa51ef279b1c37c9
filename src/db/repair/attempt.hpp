#pragma once
// One rebuild under way, as its steps see it: whether a quit stopped it, the step it is at, and
// why it failed, as the closed set of db/repair/outcome.hpp (the first reason a step names is the
// one; a step that fails for no reason of that set leaves it NotRebuilt).
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "db/repair/outcome.hpp"
#include "db/repair/stop.hpp"
#include "model/error.hpp"

struct sqlite3;

namespace quillo::repair {

// The log's target of everything the repair says.
inline constexpr const char* kRepairTarget = "quillo_lib::db::repair";

class Attempt {
public:
  Attempt(std::filesystem::path file, RepairStop stop);
  Attempt(const Attempt&) = delete;
  Attempt& operator=(const Attempt&) = delete;

  // The damaged file, and the folder the rebuild writes into beside it.
  const std::filesystem::path& file() const { return file_; }
  std::filesystem::path folder() const { return file_.parent_path(); }

  bool stopped() const { return stop_.requested(); }
  // For what runs long on its own (a child process, the page reader): asked as it goes.
  std::function<bool()> stop_check() const;
  // Stopped: the error that hands the stop up.
  Status check_stop();
  void begin(RepairPhase phase);

  // A step failed for this reason.
  AppError fail(RepairFailure why, std::string detail);
  // A statement of a connection of the rebuild failed with `rc`: a full disk is that reason.
  AppError sqlite_failed(sqlite3* h, int rc, const std::string& what);
  // A call to the system failed with `err`: a full disk (or quota) is that reason.
  AppError system_failed(int err, const std::string& what);
  std::optional<RepairFailure> why() const { return why_; }

  RoomFigures room;  // the room check's figures

private:
  std::filesystem::path file_;
  RepairStop stop_;
  std::optional<RepairFailure> why_;
};

// Hands a step to the listener tests set (set_repair_phase_listener).
void tell_phase_listener(RepairPhase phase);

}  // namespace quillo::repair
