#include <cstdio>
#include <cstdlib>

#include "shell/shell.hpp"

int main(int argc, char** argv) {
  const int status = quillo::shell::run(argc, argv);
  // The database is closed by now, but worker and timer threads may still be winding down; the
  // destructors of statics that a normal return runs would pull their tables and strings from
  // under them. Nothing else is left to write but the buffered output.
  std::fflush(nullptr);
  std::_Exit(status);
}
