#pragma once
// The database's windows and its close at quit (database_windows.cpp).
#include <sys/types.h>

#include <chrono>
#include <memory>

#include "app/app.hpp"
#include "wiring/database_care.hpp"

namespace quillo::shell {

struct Shell;

// The dialog that tells of a damaged file, registered as the app's DatabaseRepairNotice.
void register_repair_notice(Shell& shell);
// SIGTERM, SIGINT and SIGHUP quit as the tray's Quit does.
void quit_on_signals(Shell& shell);
// Every quit (window closed, tray Quit, a signal): each page first sends the edits it holds and
// the quit waits for their saves (at most kQuitFlushWait); then the file is left whole, while the
// windows and the web processes are still up, and the main loop ends. A process that watches the
// windows (a test driver, a session ending) may end this one as soon as they go.
void quit_app(Shell& shell);
inline constexpr std::chrono::milliseconds kQuitFlushWait{2000};

inline constexpr const char* kUpgradeWindowTitle = "Quillo is upgrading its data";
inline constexpr const char* kUpgradeWindowText =
    "Quillo is upgrading your data for this version. This can take a minute; Quillo opens as soon as it is done.";
inline constexpr const char* kRepairWindowTitle = "Quillo is repairing its data file";
inline constexpr const char* kRepairWindowText =
    "Quillo found damage in its data file and is rebuilding it from what can still be read. The damaged file "
    "stays in place until the rebuilt one is complete. Closing this window quits Quillo; its next start repairs "
    "the file.";
// Work that has not finished by then gets its window.
inline constexpr std::chrono::milliseconds kUpgradeNoticeDelay{700};

enum class ProgressPurpose { Upgrade, Repair };

// The small window of a long upgrade or repair: shown by a child process of this program
// (started with --upgrade-notice, or --repair-notice and this process's id), since this one's
// main thread may be waiting meanwhile, and closed when the work is over. A repair's window has a
// bar, and closing it quits this process as a quit signal does.
class ProgressWindow {
public:
  explicit ProgressWindow(ProgressPurpose purpose);
  ~ProgressWindow();
  void starting();                 // from the working thread, as the work begins
  void progress(double fraction);  // from 0 to 1
  void finished();                 // once the work is over, whatever its outcome

private:
  struct State;
  ProgressPurpose purpose_;
  std::shared_ptr<State> state_;
};

// The child's side: shows the window until its standard input ends. Answers the exit code.
// `parent` is the process a closed repair window quits.
int run_progress_window(ProgressPurpose purpose, pid_t parent = 0);

}  // namespace quillo::shell
