#pragma once
// The guard at every place where C code calls ours (GLib and WebKit callbacks, thread entry
// points): an exception must never unwind into C frames, which would end the process. What
// escapes is logged under the boundary's name; callers answer an internal error themselves,
// never with the exception's text.
#include <string_view>
#include <utility>

namespace quillo::log {

// Logs an exception that reached a boundary; never throws (falls back to stderr).
void boundary_exception(std::string_view where, const char* what) noexcept;

// Runs `work`; true when it returned, false when an exception escaped it (logged).
template <class F>
bool guard_boundary(std::string_view where, F&& work) noexcept {
  try {
    std::forward<F>(work)();
    return true;
  } catch (const std::exception& e) {
    boundary_exception(where, e.what());
  } catch (...) {
    boundary_exception(where, nullptr);
  }
  return false;
}

}  // namespace quillo::log
