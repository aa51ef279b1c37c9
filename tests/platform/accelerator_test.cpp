/*
 * Takes key combinations as text through parse_accelerator and checks the two strings made from
 * the result: the GTK-style one used to grab the key and the label shown to people. Text that
 * parses must give both exactly, and text that doesn't must be refused whole, not cut down to a
 * usable part. Several spellings and any letter case of a name lead to one output form.
 */
#include "platform/accelerator.hpp"

#include <gtest/gtest.h>

namespace quillo::platform {
namespace {

TEST(Accelerator, ParsesAndShowsThisSystemsKeyNames) {
  // The two outputs differ in more than brackets. Super+Shift+B is grabbed as <Shift><Super>b,
  // with Super last and a small letter, but labelled with Super first and a capital. CmdOrCtrl
  // comes out as Control here, while Cmd alone is Super.
  struct Case {
    const char* text;
    const char* grab;   // nullptr: refused
    const char* label;
  };
  // Ranges are tight: F24 passes but F0 and F25 don't, and Digit and Numpad take exactly one
  // digit. Blanks around a token are trimmed, so the middle of "Ctrl+ +B" is empty and refused,
  // like the missing ends of "Shift+" and "+B". A repeated modifier or a second key is refused
  // too, but a key without a modifier is accepted, as F12 shows. Number pad keys keep names of
  // their own: Ctrl+= grabs equal, NumpadEqual grabs KP_Equal.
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
           // Every key the settings recorder writes, under the name it writes.
           {"CmdOrCtrl+Shift+Backslash", "<Control><Shift>backslash", "Ctrl+Shift+\\"},
           {"CmdOrCtrl+Semicolon", "<Control>semicolon", "Ctrl+;"},
           {"Alt+Quote", "<Alt>apostrophe", "Alt+'"},
           {"CmdOrCtrl+Backquote", "<Control>grave", "Ctrl+`"},
           {"CmdOrCtrl+Alt+Equal", "<Control><Alt>equal", "Ctrl+Alt+="},
           {"CmdOrCtrl+BracketLeft", "<Control>bracketleft", "Ctrl+["},
           {"Shift+BracketRight", "<Shift>bracketright", "Shift+]"},
           {"CmdOrCtrl+Minus", "<Control>minus", "Ctrl+-"},
           {"CmdOrCtrl+Period", "<Control>period", "Ctrl+."},
           {"CmdOrCtrl+Comma", "<Control>comma", "Ctrl+,"},
           {"CmdOrCtrl+Slash", "<Control>slash", "Ctrl+/"},
           {"CmdOrCtrl+Numpad0", "<Control>KP_0", "Ctrl+Num 0"},
           {"Alt+Numpad9", "<Alt>KP_9", "Alt+Num 9"},
           {"CmdOrCtrl+NumpadAdd", "<Control>KP_Add", "Ctrl+Num +"},
           {"CmdOrCtrl+NumpadSubtract", "<Control>KP_Subtract", "Ctrl+Num -"},
           {"CmdOrCtrl+NumpadMultiply", "<Control>KP_Multiply", "Ctrl+Num *"},
           {"CmdOrCtrl+NumpadDivide", "<Control>KP_Divide", "Ctrl+Num /"},
           {"CmdOrCtrl+NumpadDecimal", "<Control>KP_Decimal", "Ctrl+Num ."},
           {"Shift+NumpadEnter", "<Shift>KP_Enter", "Shift+Num Enter"},
           {"CmdOrCtrl+NumpadEqual", "<Control>KP_Equal", "Ctrl+Num ="},
           {"CmdOrCtrl+Up", "<Control>Up", "Ctrl+Up"},
           {"CmdOrCtrl+PageDown", "<Control>Page_Down", "Ctrl+Page Down"},
           {"CmdOrCtrl+Shift+F24", "<Control><Shift>F24", "Ctrl+Shift+F24"},
           {"Ctrl+KeyC", "<Control>c", "Ctrl+C"},
           {"Ctrl+Digit5", "<Control>5", "Ctrl+5"},
           {"Ctrl+=", "<Control>equal", "Ctrl+="},
           {"Ctrl+[", "<Control>bracketleft", "Ctrl+["},
           {"VolumeUp", "XF86AudioRaiseVolume", "Volume Up"},
           {"MediaPlayPause", "XF86AudioPlay", "Play"},
           // The two other spellings of CmdOrCtrl, and blanks around tokens.
           {"CmdOrControl+Shift+C", "<Control><Shift>c", "Ctrl+Shift+C"},
           {"CommandOrCtrl+Shift+C", "<Control><Shift>c", "Ctrl+Shift+C"},
           {"COMMANDORCTRL+K", "<Control>k", "Ctrl+K"},
           {" Ctrl + Shift + Space ", "<Control><Shift>space", "Ctrl+Shift+Space"},
           {"Ctrl +\tB", "<Control>b", "Ctrl+B"},
           {"", nullptr, nullptr},
           {"Ctrl+ +B", nullptr, nullptr},
           {"Ctrl+KeyCC", nullptr, nullptr},
           {"Ctrl+Numpad10", nullptr, nullptr},
           {"Ctrl+Digit", nullptr, nullptr},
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
    // A refused row has neither a parsed value nor a label to compare, so it ends here.
    if (!c.grab) {
      EXPECT_FALSE(a) << c.text;
      continue;
    }
    ASSERT_TRUE(a) << c.text;
    // Key names such as Return, Page_Down and KP_Add are X keysym names, where letter case
    // matters, so they have to match exactly.
    EXPECT_EQ(grab_string(*a), c.grab) << c.text;
    EXPECT_EQ(display_label(*a), c.label) << c.text;
  }
}

}  // namespace
}  // namespace quillo::platform
