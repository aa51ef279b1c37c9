#pragma once
// What the updater needs of the running process: the program file it was started from and a way
// to start that file anew in its place. The shell registers it (`app.manage<ProcessControl>`);
// tests register their own.
#include <filesystem>

#include "model/error.hpp"

namespace quillo {

class ProcessControl {
public:
  virtual ~ProcessControl() = default;
  // Resolved when the process started, so an update that replaced the file still names it.
  virtual std::filesystem::path executable() const = 0;
  // Replaces this process with a fresh start of executable(); returns only when that failed.
  virtual Status restart() = 0;
};

}  // namespace quillo
