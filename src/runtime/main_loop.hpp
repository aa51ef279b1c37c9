#pragma once
// Work for the thread that runs the process's GLib main loop (GTK's and WebKit's, in the shell).
#include <functional>

namespace quillo::runtime {

// Runs `work` on the main thread: at once when called there, otherwise queued on the default main
// context for its loop. Never on a calling thread that is another one, not even while no loop
// runs: before the main loop starts, or once a quit has ended it (work queued then never runs, as
// the process is ending). An exception escaping `work` is logged.
void post_to_main_loop(std::function<void()> work);

}  // namespace quillo::runtime
