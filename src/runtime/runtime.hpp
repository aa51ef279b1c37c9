#pragma once
// The process-wide worker pool: every command task and every background task runs here. It is
// made on first use and lives until the process ends (there is no shutdown step).
#include <functional>

#include <asio/any_io_executor.hpp>
#include <asio/thread_pool.hpp>

namespace quillo::runtime {

asio::thread_pool& pool();
inline asio::thread_pool::executor_type executor() { return pool().get_executor(); }

// Runs `work` on a worker. An exception escaping it is logged and swallowed, so one faulty
// task never takes a worker (or the process) down.
void post(std::function<void()> work);

// True on one of the pool's own threads; blocking helpers refuse to run there.
bool on_worker_thread();

}  // namespace quillo::runtime
