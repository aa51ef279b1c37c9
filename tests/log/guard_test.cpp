/*
 * Checks that guard_boundary turns an escaping exception into a false result and one Error record,
 * and returns true when the callback finishes.
 */
#include "log/guard.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

#include "log/log.hpp"

namespace quillo::log {
namespace {

TEST(Guard, AnExceptionStopsAtTheBoundaryAndIsLogged) {
  Capture cap;
  EXPECT_FALSE(guard_boundary("scheme request", [] { throw std::runtime_error("disk on fire"); }));
  // A thrown int has no what() text, so the record falls back to "unknown exception".
  EXPECT_FALSE(guard_boundary("timer tick", [] { throw 42; }));
  int ran = 0;
  EXPECT_TRUE(guard_boundary("activate", [&] { ++ran; }));
  EXPECT_EQ(ran, 1);

  auto records = cap.records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].level, Level::Error);
  EXPECT_EQ(records[0].field("at"), "\"scheme request\"");
  EXPECT_EQ(records[0].field("error"), "\"disk on fire\"");
  EXPECT_EQ(records[1].field("at"), "\"timer tick\"");
  EXPECT_EQ(records[1].field("error"), "\"unknown exception\"");
}

}  // namespace
}  // namespace quillo::log
