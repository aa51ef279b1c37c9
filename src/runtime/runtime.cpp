#include "runtime/runtime.hpp"

#include <algorithm>
#include <exception>
#include <thread>

#include <asio/post.hpp>

#include "log/log.hpp"

namespace quillo::runtime {

asio::thread_pool& pool() {
  // Never destroyed: background loops run for the life of the process, and joining them in a
  // static destructor would hang the exit.
  static asio::thread_pool* p = new asio::thread_pool(std::max(4u, std::thread::hardware_concurrency()));
  return *p;
}

void post(std::function<void()> work) {
  asio::post(pool(), [work = std::move(work)]() {
    try {
      work();
    } catch (const std::exception& e) {
      log::error("quillo_lib::runtime", "task failed with an exception", {{"error", e.what()}});
    } catch (...) {
      log::error("quillo_lib::runtime", "task failed with an unknown exception");
    }
  });
}

bool on_worker_thread() { return pool().get_executor().running_in_this_thread(); }

}  // namespace quillo::runtime
