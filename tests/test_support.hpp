#pragma once
// Shared fixture: a real SQLite file in a fresh temporary folder, a recording event sink and a
// fixed clock.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "app/app.hpp"

namespace quillo::testing {

// A fresh temporary folder, removed at the end of the test.
class TempDir {
public:
  TempDir();
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }

private:
  std::filesystem::path path_;
};

// 2025-01-02T03:04:05Z, a fixed instant for tests that need one.
std::chrono::system_clock::time_point test_instant();

}  // namespace quillo::testing
