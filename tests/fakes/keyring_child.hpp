#pragma once
// Tests against a real gnome-keyring: each runs in a child copy of the test program inside a
// private session bus of its own, with its own home and a keyring unlocked by a password.
//
//   TEST(Suite, Name) {
//     KEYRING_TEST_BODY();
//     ... runs only in the child, where the Secret Service answers ...
//   }
namespace quillo::testing {

bool in_keyring_child();
// In the parent: runs the current test in the child and checks that it passed there. Skips
// with a message when gnome-keyring-daemon or dbus-run-session is missing.
void run_in_keyring_child();

}  // namespace quillo::testing

#define KEYRING_TEST_BODY()                     \
  if (!::quillo::testing::in_keyring_child()) { \
    ::quillo::testing::run_in_keyring_child();  \
    return;                                     \
  }
