#pragma once
// Reaching the GTK main thread from workers. The shell hands in a way to queue work on its main
// loop; a caller off the main thread queues its work there and waits for the answer, up to a
// time-out. Work still queued when its caller gave up runs later all the same, so it must hold
// only what outlives the call (shared state), never the caller's own objects.
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <thread>

#include "app/window_ops.hpp"
#include "log/guard.hpp"
#include "model/error.hpp"

namespace quillo {

class MainThread {
public:
  using Queue = std::function<void(std::function<void()>)>;

  MainThread(Queue queue, std::thread::id id, std::chrono::milliseconds patience = std::chrono::seconds(5))
      : queue_(std::move(queue)), id_(id), patience_(patience) {}

  bool here() const { return std::this_thread::get_id() == id_; }

  // Runs `work` on the main thread (at once when already there) and answers its result. An
  // exception from it, or a main loop that does not get to it in time, answers an internal error.
  template <class T>
  Result<T> call(std::function<Result<T>()> work) const {
    if (here()) return run(work);
    auto done = std::make_shared<std::promise<Result<T>>>();
    auto answer = done->get_future();
    queue_([done, work = std::move(work)] { done->set_value(run(work)); });
    if (answer.wait_for(patience_) != std::future_status::ready)
      return AppError::internal("the main thread did not answer");
    return answer.get();
  }

private:
  template <class T>
  static Result<T> run(const std::function<Result<T>()>& work) {
    Result<T> out = AppError::internal("a main-thread operation failed unexpectedly");
    log::guard_boundary("main-thread call", [&] { out = work(); });
    return out;
  }

  Queue queue_;
  std::thread::id id_;
  std::chrono::milliseconds patience_;
};

// `window`'s operations may only run on the main thread; the answer may be called from any
// thread, each operation hopping there through `main`.
std::shared_ptr<WindowHandle> window_on_main_thread(std::shared_ptr<WindowHandle> window,
                                                    std::shared_ptr<const MainThread> main);

}  // namespace quillo
