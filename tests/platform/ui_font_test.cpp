/*
 * Checks how a font setting is cut down to its family name, and how that name becomes a query
 * parameter or, if it isn't plain, an empty string.
 */
#include "platform/ui_font.hpp"

#include <gtest/gtest.h>

namespace quillo::platform {
namespace {

TEST(UiFont, TheFamilyIsTheSettingWithoutItsSize) {
  struct Case {
    const char* setting;
    const char* family;
  };
  // A trailing size goes, whole or decimal, and so do the spaces around the name; an empty setting
  // falls back to Sans.
  for (const auto& c : std::vector<Case>{
           {"Cantarell 11", "Cantarell"},
           {"DejaVu Sans 10.5", "DejaVu Sans"},
           {"Noto Sans", "Noto Sans"},
           {"Sans", "Sans"},
           {"  Ubuntu   13  ", "Ubuntu"},
           {"", "Sans"},
       })
    EXPECT_EQ(ui_font_family(c.setting), c.family) << c.setting;
}

TEST(UiFont, OnlyAPlainFamilyNameIsPassedOn) {
  EXPECT_EQ(ui_font_query("DejaVu Sans"), "f=DejaVu%20Sans");
  EXPECT_EQ(ui_font_query("Noto_Sans-UI.2"), "f=Noto_Sans-UI.2");
  for (const char* odd : {"", "Evil\"}body{", "a&w=capture", "Fira%20Sans", "Font\nName", "Schrift\xc3\xa4rt"})
    EXPECT_EQ(ui_font_query(odd), "") << odd;
  // Refused for its length alone: the letter itself is allowed.
  EXPECT_EQ(ui_font_query(std::string(65, 'a')), "");
}

}  // namespace
}  // namespace quillo::platform
