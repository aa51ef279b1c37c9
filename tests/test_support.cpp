#include "test_support.hpp"

#include <cstdlib>
#include <random>

namespace quillo::testing {

TempDir::TempDir() {
  std::random_device rd;
  auto base = std::filesystem::temp_directory_path();
  for (;;) {
    auto candidate = base / ("quillo-test-" + std::to_string(rd()) + std::to_string(rd()));
    if (std::filesystem::create_directory(candidate)) {
      path_ = candidate;
      break;
    }
  }
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::chrono::system_clock::time_point test_instant() {
  using namespace std::chrono;
  return sys_days{year{2025} / January / 2} + hours{3} + minutes{4} + seconds{5};
}

}  // namespace quillo::testing
