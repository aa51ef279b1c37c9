#include "runtime/runtime.hpp"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/thread_pool.hpp>

#include "log/guard.hpp"
#include "log/log.hpp"

namespace quillo::runtime {

namespace {

void guarded(const std::function<void()>& work, const char* what) { log::guard_boundary(what, work); }

unsigned cores() { return std::max(1u, std::thread::hardware_concurrency()); }

asio::thread_pool& blocking_pool() {
  static asio::thread_pool* p = new asio::thread_pool(std::max(8u, 2 * cores()));
  return *p;
}

// One thread that only keeps time.
asio::io_context& timer_context() {
  static asio::io_context* ctx = [] {
    auto* c = new asio::io_context(1);
    // Never released: the clock runs for the life of the process.
    static auto* guard = new asio::executor_work_guard<asio::io_context::executor_type>(c->get_executor());
    (void)guard;
    std::thread([c] {
      pthread_setname_np(pthread_self(), "quillo-timers");
      for (;;) {
        try {
          c->run();
          return;
        } catch (...) {
          // A handler only posts to the blocking pool; keep the clock running whatever happens.
        }
      }
    }).detach();
    return c;
  }();
  return *ctx;
}

}  // namespace

namespace {

// The command workers. The one that went idle last takes the next job: a run of calls (Today's
// list read again and again) stays on one core with the database's pages in its caches, where
// waking the longest idle one sent each call to a cold core (at 10,000 tasks a day's list took
// 0.40 to 0.72 ms so, against 0.30 ms with every thread on one core and 0.27 ms of its bare
// statement).
class Workers {
public:
  explicit Workers(unsigned count) {
    for (unsigned i = 0; i < count; ++i) std::thread([this] { run(); }).detach();
  }

  void post(std::function<void()> job) {
    std::lock_guard lock(mu_);
    jobs_.push_back(std::move(job));
    if (idle_.empty()) return;  // a busy worker takes it when its job ends
    Idle* last = idle_.back();
    idle_.pop_back();
    last->woken = true;
    last->cv.notify_one();
  }

  static bool on_one() { return on_worker_; }

private:
  struct Idle {
    std::condition_variable cv;
    bool woken = false;
  };

  void run() {
    on_worker_ = true;
    Idle me;
    std::unique_lock lock(mu_);
    for (;;) {
      if (!jobs_.empty()) {
        std::function<void()> job = std::move(jobs_.front());
        jobs_.pop_front();
        lock.unlock();
        guarded(job, "task");
        job = nullptr;  // what the job holds goes before the next wait
        lock.lock();
        continue;
      }
      me.woken = false;
      idle_.push_back(&me);
      me.cv.wait(lock, [&] { return me.woken; });
    }
  }

  std::mutex mu_;
  std::deque<std::function<void()>> jobs_;
  std::vector<Idle*> idle_;  // the last to go idle at the back
  static thread_local bool on_worker_;
};

thread_local bool Workers::on_worker_ = false;

Workers& workers() {
  // Never destroyed: the workers wait for the life of the process.
  static Workers* w = new Workers(std::max(4u, cores()));
  return *w;
}

}  // namespace

void post(std::function<void()> work) { workers().post(std::move(work)); }

namespace {
std::atomic<std::size_t> g_blocking_jobs{0};
}  // namespace

void post_blocking(std::function<void()> work) {
  g_blocking_jobs.fetch_add(1);
  asio::post(blocking_pool(), [work = std::move(work)]() {
    guarded(work, "blocking task");
    g_blocking_jobs.fetch_sub(1);
  });
}

std::size_t blocking_jobs() { return g_blocking_jobs.load(); }

bool on_worker_thread() { return Workers::on_one(); }
bool on_blocking_thread() { return blocking_pool().get_executor().running_in_this_thread(); }

struct Timer::State {
  explicit State(asio::io_context& ctx) : timer(ctx) {}
  asio::steady_timer timer;
  std::function<void()> work;
  std::chrono::milliseconds period{0};  // 0: one-shot
  std::atomic<bool> cancelled{false};
};

struct TimerAccess {
  using State = Timer::State;
  static Timer make(std::shared_ptr<State> s) {
    Timer t;
    t.state_ = std::move(s);
    return t;
  }

  static Timer start(std::function<void()> work, std::chrono::milliseconds period, std::chrono::milliseconds first) {
    auto s = std::make_shared<State>(timer_context());
    s->work = std::move(work);
    s->period = period;
    arm(s, std::max(first, std::chrono::milliseconds(0)));
    return make(std::move(s));
  }

  // Arms the timer; the pending wait holds only a weak reference for repeating jobs, so dropping
  // every handle ends them.
  static void arm(const std::shared_ptr<State>& s, std::chrono::milliseconds delay) {
    asio::post(timer_context(), [s, delay] {
      if (s->cancelled) return;
      s->timer.expires_after(delay);
      if (s->period.count() == 0) {
        s->timer.async_wait([s](const std::error_code& ec) {
          if (ec || s->cancelled) return;
          post_blocking([s] { s->work(); });
        });
        return;
      }
      std::weak_ptr<State> weak = s;
      s->timer.async_wait([weak](const std::error_code& ec) {
        auto s = weak.lock();
        if (ec || !s || s->cancelled) return;
        post_blocking([s] {
          guarded(s->work, "timed task");
          if (!s->cancelled) arm(s, s->period);
        });
      });
    });
  }
};

void Timer::cancel() {
  if (!state_) return;
  state_->cancelled = true;
  auto s = state_;
  asio::post(timer_context(), [s] { s->timer.cancel(); });
}

bool Timer::active() const { return state_ && !state_->cancelled; }

Timer after(std::chrono::milliseconds delay, std::function<void()> work) {
  return TimerAccess::start(std::move(work), std::chrono::milliseconds(0), delay);
}

Timer every(std::chrono::milliseconds first, std::chrono::milliseconds period, std::function<void()> work) {
  return TimerAccess::start(std::move(work), std::max(period, std::chrono::milliseconds(1)), first);
}

void spawn_thread(std::string name, std::function<void()> work) {
  std::thread([name = std::move(name), work = std::move(work)] {
    pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
    guarded(work, "thread");
  }).detach();
}

}  // namespace quillo::runtime
