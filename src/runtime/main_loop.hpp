#pragma once
// Work for the thread that runs the process's GLib main loop (GTK's and WebKit's, in the shell).
#include <functional>

namespace quillo::runtime {

// Runs `work` on the main thread: at once when called there, otherwise queued to the default
// main context for its loop to run in turn. Never on the calling thread when that is another one,
// also while no loop runs: before the main loop starts and once it has ended (a quit), when
// work queued from then on is never run, as the process is ending. An exception escaping `work`
// is logged.
void post_to_main_loop(std::function<void()> work);

}  // namespace quillo::runtime
