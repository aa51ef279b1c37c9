#pragma once
// Child processes started by path with separate arguments (no shell), their output collected
// while they run. Blocking: call on the blocking pool or inside a blocking command.
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "model/error.hpp"

namespace quillo::runtime {

struct ProcessRequest {
  std::string program;
  std::vector<std::string> args;  // without the program itself
  std::optional<std::string> cwd;
  // Written to the child's standard input, which is then closed; none gives it /dev/null.
  std::optional<std::string> input;
  // Files in place of the pipes, for text too large to hold: the child reads its standard input
  // from `input_file` (instead of `input`) and writes its standard output into `output_file`,
  // made or emptied first (`out` then stays empty).
  std::optional<std::string> input_file;
  std::optional<std::string> output_file;
  // The child is killed after this long (the result then fails at Wait).
  std::optional<std::chrono::milliseconds> timeout;
  // Asked while the child runs (a few times a second): true kills it (the result then fails at Wait).
  std::function<bool()> stop;
  // The child is killed by the system when this process ends, however it ends (a quit, a crash,
  // a kill), rather than running on to its own end.
  bool end_with_parent = false;
};

struct ProcessResult {
  enum class Failure { None, Spawn, Input, Wait };
  Failure failure = Failure::None;
  std::string error;  // the system's text when failure is not None
  int status = 0;     // the exit code, or minus the signal that ended it
  std::string out;
  std::string err;
};

ProcessResult run_process(const ProcessRequest& request);

// Starts the program and does not wait for it (it is reaped on the blocking pool). Fails with the
// system's text when it cannot be started.
Status spawn_detached(const std::string& program, const std::vector<std::string>& args);

// The first executable regular file called `name` in the folders of `path_value` (a PATH text).
std::optional<std::string> find_on_path(const std::string& name, const std::optional<std::string>& path_value);

}  // namespace quillo::runtime
