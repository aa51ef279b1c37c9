#include "platform/accelerator.hpp"

#include <gtest/gtest.h>

namespace quillo::platform {
namespace {

TEST(Accelerator, ParsesAndShowsThisSystemsKeyNames) {
  struct Case {
    const char* text;
    const char* grab;   // nullptr: refused
    const char* label;
  };
  for (const auto& c : std::vector<Case>{
           {"Super+Shift+B", "<Shift><Super>b", "Super+Shift+B"},
           {"super+shift+n", "<Shift><Super>n", "Super+Shift+N"},
           {"CmdOrCtrl+Shift+P", "<Control><Shift>p", "Ctrl+Shift+P"},
           {"CommandOrControl+Q", "<Control>q", "Ctrl+Q"},
           {"Cmd+Alt+F5", "<Alt><Super>F5", "Super+Alt+F5"},
           {"Ctrl+Space", "<Control>space", "Ctrl+Space"},
           {"Alt+Enter", "<Alt>Return", "Alt+Enter"},
           {"F12", "F12", "F12"},
           {"Shift+7", "<Shift>7", "Shift+7"},
           {"", nullptr, nullptr},
           {"Shift+", nullptr, nullptr},
           {"+B", nullptr, nullptr},
           {"Shift+Shift+B", nullptr, nullptr},
           {"Hyper+B", nullptr, nullptr},
           {"Ctrl+BB", nullptr, nullptr},
           {"Ctrl+F0", nullptr, nullptr},
           {"Ctrl+F25", nullptr, nullptr},
           {"Ctrl+B+C", nullptr, nullptr},
       }) {
    auto a = parse_accelerator(c.text);
    if (!c.grab) {
      EXPECT_FALSE(a) << c.text;
      continue;
    }
    ASSERT_TRUE(a) << c.text;
    EXPECT_EQ(grab_string(*a), c.grab) << c.text;
    EXPECT_EQ(display_label(*a), c.label) << c.text;
  }
}

}  // namespace
}  // namespace quillo::platform
