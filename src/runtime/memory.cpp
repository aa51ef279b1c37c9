#include "runtime/memory.hpp"

#include <malloc.h>

#include <atomic>

#include "runtime/runtime.hpp"

namespace quillo::runtime {

namespace {
std::atomic<bool> g_queued{false};
std::atomic<std::uint64_t> g_releases{0};
}  // namespace

void release_memory_after(std::size_t bytes) {
  if (bytes < kLargeMessageBytes) return;
  if (g_queued.exchange(true)) return;
  post_blocking([] {
    // Cleared first: a large message that ends while this runs asks again.
    g_queued.store(false);
    malloc_trim(0);
    g_releases.fetch_add(1);
  });
}

std::uint64_t memory_releases() { return g_releases.load(); }

void keep_allocator_compact() {
  mallopt(M_ARENA_MAX, 2);
  mallopt(M_MMAP_THRESHOLD, static_cast<int>(kLargeMessageBytes));
}

}  // namespace quillo::runtime
