#pragma once
// What stops a repair under way: a quit (a quit signal, the repair window closed, the program's
// own quit). The rebuild then ends at its next step and leaves "db.sqlite" the damaged file as it
// was; once the rebuilt file is complete (see db/repair/swap.hpp) it is put in place instead.
#include <cstdint>
#include <functional>

namespace quillo {

// Stops every repair whose RepairStop was made before it.
void stop_repairs();

// The stop of one repair: a quit since it was made, or `also` (for a start, a quit heard while it
// waited) answering true.
class RepairStop {
public:
  RepairStop();
  explicit RepairStop(std::function<bool()> also);
  bool requested() const;

private:
  std::uint64_t quits_;
  std::function<bool()> also_;
};

// The steps of a rebuild, each logged as it begins.
enum class RepairPhase {
  NewHeader,   // a copy of the damaged file made, its header written again from its pages
  Dump,        // `sqlite3` reads the damaged file into SQL text
  Statements,  // `sqlite3` runs that text into the new file
  PageReader,  // our own reader copies rows off the damaged file's pages
  Checks,      // the new file's text mended, its search indexes made again, its schema and integrity checked
  Sync,        // the new file put on the disk
  Swap,        // the damaged file kept aside and the new one put in its place
};
// The step's line in the log.
const char* repair_phase_text(RepairPhase phase);
// Tests hear each step as it begins, on the rebuilding thread (an empty listener: none).
void set_repair_phase_listener(std::function<void(RepairPhase)> listener);

}  // namespace quillo
