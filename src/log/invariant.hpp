#pragma once
// Invariants that must hold whatever the input: a broken one is a fault in this program, not a
// user's mistake, so it stops the process with the place and the rule rather than going on with
// a wrong state. Checked in the sanitizer build (the compiler's __SANITIZE_ADDRESS__) or where
// QUILLO_CHECK_INVARIANTS is defined; in release the condition is not even evaluated.
//
//   QUILLO_INVARIANT(args.size() == declared, "a statement binds one value per parameter");
//   QUILLO_MAIN_THREAD_ONLY();   // first line of a function that touches GTK or WebKit
#include <thread>

namespace quillo::log {

// Writes "invariant broken at FILE:LINE: TEXT (CONDITION)" to stderr and aborts.
[[noreturn]] void invariant_broken(const char* condition, const char* text, const char* file, int line) noexcept;

// The thread the shell runs GTK on, noted once at start-up. Until it is noted (tests without a
// display), every thread counts as the main thread.
void note_main_thread(std::thread::id id);
bool on_main_thread();

}  // namespace quillo::log

#if defined(QUILLO_CHECK_INVARIANTS) || defined(__SANITIZE_ADDRESS__)
#define QUILLO_INVARIANTS_CHECKED 1
#define QUILLO_INVARIANT(condition, text) \
  ((condition) ? (void)0 : ::quillo::log::invariant_broken(#condition, text, __FILE__, __LINE__))
#else
#define QUILLO_INVARIANTS_CHECKED 0
#define QUILLO_INVARIANT(condition, text) ((void)sizeof((condition) ? 1 : 0))
#endif

#define QUILLO_MAIN_THREAD_ONLY() QUILLO_INVARIANT(::quillo::log::on_main_thread(), "main thread only")
