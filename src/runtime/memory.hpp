#pragma once
// Handing freed memory back to the system after a large message. glibc keeps what a large message
// freed (its heaps only shrink from the top, and after one large block is freed it serves the
// next from the heap rather than from its own pages), so one 100 MiB upload would leave the
// process that much bigger for good.
#include <cstddef>
#include <cstdint>

namespace quillo::runtime {

// A message (asked or answered) of at least this many bytes is large.
inline constexpr std::size_t kLargeMessageBytes = std::size_t(1) << 20;

// Called first thing in the process, before any thread starts: the allocator keeps two heaps
// for all threads instead of one per busy thread (each keeping what its thread freed), and every
// block of a mebibyte or more gets pages of its own, given back when it is freed (else, once a
// large answer was freed, the allocator would serve the next ones from its heaps and keep them).
// Measured here: 40 % less private memory after every screen had been shown, at no visible cost.
void keep_allocator_compact();

// Called once a message of `bytes` has been handled and its buffers freed: for a large one, the
// allocator is asked (malloc_trim) on the blocking pool to return its free pages; one request
// waits at a time, however many large messages end together.
void release_memory_after(std::size_t bytes);

// How many times the allocator has been asked so far (for tests).
std::uint64_t memory_releases();

}  // namespace quillo::runtime
