#pragma once
// Tests that need a time zone run in a child copy of the test binary with TZ set (never setenv in
// a process whose threads may be reading the zone). The parent test names the child's tests; the
// child's tests skip themselves when run anywhere else.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <string>

#include "test_support.hpp"

namespace quillo::testing {

// Runs the tests matching `filter` in a child with TZ=`tz`; expects them all to pass.
inline void expect_child_passes(const std::string& tz, const std::string& filter) {
  int status = -1;
  std::string out = run_in_zone(tz, filter, &status);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
  EXPECT_NE(out.find("[  PASSED  ]"), std::string::npos) << out;
  EXPECT_EQ(out.find("[  PASSED  ] 0 tests"), std::string::npos) << out;
  EXPECT_EQ(out.find("[  SKIPPED ]"), std::string::npos) << out;
}

}  // namespace quillo::testing
