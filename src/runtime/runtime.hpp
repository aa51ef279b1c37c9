#pragma once
// The process's threads. Three rooms, so that commands always find a worker:
// - the command pool (`post`): command calls and short work only, max(4, cores) threads;
// - the blocking pool (`post_blocking`): work that waits on the network, a child process or a
//   long database job, with its own, larger set of threads;
// - the timer thread (`after`, `every`): one thread that only keeps time and hands each due
//   job to the blocking pool, so a slow job never delays another's clock;
// and `spawn_thread` for a loop that runs for the life of the process (a monitor, a watcher).
// Everything is made on first use and lives until the process ends (there is no shutdown step).
#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace quillo::runtime {

// Runs `work` on a command worker. An exception escaping it is logged and swallowed, so one
// faulty task never takes a worker (or the process) down.
void post(std::function<void()> work);

// Runs `work` on the blocking pool, with the same guard.
void post_blocking(std::function<void()> work);

// How many jobs handed to the blocking pool have not ended yet: at 0, whatever an earlier call or
// timer started there has run to its end (a test's sign that nothing more will follow).
std::size_t blocking_jobs();

// True on one of the command pool's own threads; blocking helpers refuse to run there.
bool on_worker_thread();
// True on one of the blocking pool's threads.
bool on_blocking_thread();

// A scheduled job; cancelling it (or dropping every copy of the handle) stops further runs.
// A run already handed to the blocking pool still completes.
class Timer {
public:
  Timer() = default;
  void cancel();
  bool active() const;

private:
  friend struct TimerAccess;
  struct State;
  std::shared_ptr<State> state_;
};

// Runs `work` once on the blocking pool after `delay`. Keep the handle to cancel it; dropping it
// does not cancel a one-shot job.
Timer after(std::chrono::milliseconds delay, std::function<void()> work);

// Runs `work` on the blocking pool after `first`, then every `period` after each run ends (runs
// never overlap). `period` is at least 1 ms. Runs until the handle is cancelled.
Timer every(std::chrono::milliseconds first, std::chrono::milliseconds period, std::function<void()> work);

// Starts a named thread of its own for a loop that lives as long as the process; an exception
// escaping `work` is logged. The thread is detached.
void spawn_thread(std::string name, std::function<void()> work);

}  // namespace quillo::runtime
