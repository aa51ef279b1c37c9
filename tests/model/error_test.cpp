/*
 * Pins the display, debug and wire texts of the error variants, and checks that QTRY hands a
 * failed step's error back to the caller.
 */
#include <gtest/gtest.h>

#include "model/error.hpp"

using quillo::AppError;

TEST(AppError, DisplayDebugAndWireKindPerVariant) {
  struct Case {
    AppError err;
    const char* display;
    const char* debug;
    const char* kind;
  };
  const Case cases[] = {
      {AppError::not_found(), "not found", "NotFound", "not_found"},
      {AppError::bad_input(""), "bad input: ", "BadInput(\"\")", "bad_input"},
      {AppError::bad_input("end before start"), "bad input: end before start", "BadInput(\"end before start\")",
       "bad_input"},
      {AppError::db("pool timed out while waiting for an open connection"),
       "database error: pool timed out while waiting for an open connection",
       "Db(\"pool timed out while waiting for an open connection\")", "db"},
      {AppError::migrate("x"), "migration error: x", "Migrate(\"x\")", "migrate"},
      {AppError::ai("no key"), "ai error: no key", "Ai(\"no key\")", "ai"},
      {AppError::io("gone"), "io: gone", "Io(\"gone\")", "io"},
      {AppError::keychain("k"), "keychain: k", "Keychain(\"k\")", "keychain"},
      {AppError::net("n"), "network: n", "Net(\"n\")", "net"},
      {AppError::json("j"), "json: j", "Json(\"j\")", "json"},
      {AppError::internal("a: b\nc"), "internal: a: b\nc", "Internal(\"a: b\\nc\")", "internal"},
      {AppError::unsupported("no bus"), "unsupported: no bus", "Unsupported(\"no bus\")", "unsupported"},
  };
  for (const auto& c : cases) {
    // The display form keeps the message as it is, while the debug form quotes and escapes it: the
    // newline in "a: b\nc" becomes a backslash and an n.
    EXPECT_EQ(c.err.to_string(), c.display);
    EXPECT_EQ(c.err.debug(), c.debug);
    EXPECT_STREQ(c.err.wire_kind(), c.kind);
  }
}

namespace {
// Odd input is refused, negative odd numbers included, since their remainder is -1 and not zero.
quillo::Result<int> half(int x) {
  if (x % 2) return AppError::bad_input("odd");
  return x / 2;
}
// Each QTRY either yields the value or returns the error from this function at once, so the second
// half() runs only if the first succeeded.
quillo::Result<int> quarter(int x) {
  int h = QTRY(half(x));
  return QTRY(half(h));
}
}  // namespace

TEST(AppError, TryPropagatesTheFirstError) {
  EXPECT_EQ(quarter(8).value(), 2);
  // 6 halves to 3, which is odd, so the error comes from the second step.
  auto r = quarter(6);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().to_string(), "bad input: odd");
}
