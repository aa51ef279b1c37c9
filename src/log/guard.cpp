#include "log/guard.hpp"

#include <cstdio>
#include <exception>

#include "log/log.hpp"

namespace quillo::log {

void boundary_exception(std::string_view where, const char* what) noexcept {
  try {
    error("quillo_lib::guard", "an exception reached a C boundary",
          {{"at", where}, {"error", what ? what : "unknown exception"}});
  } catch (...) {
    // The logger itself failed (out of memory, say): say it the plainest way there is.
    std::fprintf(stderr, "quillo: an exception reached %.*s\n", int(where.size()), where.data());
  }
}

}  // namespace quillo::log
