/*
 * Tells running repairs to stop and tells one listener which step a repair has reached. A quit
 * raises a counter that is never set back; each RepairStop remembers the count at its making and
 * compares, so a later repair is not stopped by an earlier quit.
 */
#include "db/repair/stop.hpp"

#include "db/repair/attempt.hpp"

#include <atomic>
#include <mutex>
#include <utility>

namespace quillo {

namespace {
// Each quit counts one up; a repair whose stop was made before it is stopped.
std::atomic<std::uint64_t> g_quits{0};
std::mutex g_listener_mu;
std::function<void(RepairPhase)> g_listener;
}  // namespace

void stop_repairs() { ++g_quits; }

RepairStop::RepairStop() : quits_(g_quits.load()) {}
RepairStop::RepairStop(std::function<bool()> also) : quits_(g_quits.load()), also_(std::move(also)) {}

// A stop made at count 3 answers true once a quit makes it 4, while one made at 4 still answers
// false. An empty also_ is not called.
bool RepairStop::requested() const { return g_quits.load() != quits_ || (also_ && also_()); }

const char* repair_phase_text(RepairPhase phase) {
  switch (phase) {
    case RepairPhase::NewHeader: return "the repair copies the damaged file with its header written again";
    case RepairPhase::Dump: return "the repair reads the damaged file with sqlite3";
    case RepairPhase::Statements: return "the repair writes what was read into the new file";
    case RepairPhase::PageReader: return "the repair reads rows off the damaged file's pages";
    case RepairPhase::Checks: return "the repair checks the new file";
    case RepairPhase::Sync: return "the repair puts the new file on the disk";
    case RepairPhase::Swap: return "the repair puts the new file in place";
  }
  return "the repair goes on";
}

void set_repair_phase_listener(std::function<void(RepairPhase)> listener) {
  std::lock_guard lock(g_listener_mu);
  g_listener = std::move(listener);
}

namespace repair {
void tell_phase_listener(RepairPhase phase) {
  std::function<void(RepairPhase)> listener;
  {
    std::lock_guard lock(g_listener_mu);
    listener = g_listener;
  }
  // Called on a copy after the lock is released, so a listener may set another without a deadlock.
  if (listener) listener(phase);
}
}  // namespace repair

}  // namespace quillo
