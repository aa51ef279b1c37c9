/*
 * Reports a broken invariant on stderr and aborts, and answers whether the caller runs on the
 * noted main thread.
 */
#include "log/invariant.hpp"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace quillo::log {

namespace {
std::atomic<bool> g_noted{false};
std::thread::id g_main;  // written once, before g_noted is set
}  // namespace

void invariant_broken(const char* condition, const char* text, const char* file, int line) noexcept {
  std::fprintf(stderr, "invariant broken at %s:%d: %s (%s)\n", file, line, text, condition);
  std::fflush(stderr);
  std::abort();
}

void note_main_thread(std::thread::id id) {
  g_main = id;
  g_noted.store(true, std::memory_order_release);
}

// The acquire load pairs with the release store, so a thread that sees g_noted set also sees
// g_main.
bool on_main_thread() {
  return !g_noted.load(std::memory_order_acquire) || std::this_thread::get_id() == g_main;
}

}  // namespace quillo::log
