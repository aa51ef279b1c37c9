#include "platform/fonts.hpp"

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <set>

namespace quillo::platform {
namespace {

TEST(PageFaces, LeaveOutMissingFacesAndNameTheInterfaceFamily) {
  struct Case {
    std::set<std::string> installed;
    const char* ui_family;
    const char* text;
    const char* mono;
  };
  for (const auto& c : std::vector<Case>{
           {{}, "DejaVu Sans", "\"DejaVu Sans\", sans-serif", "monospace"},
           {{"Inter", "JetBrains Mono"}, "Cantarell", "\"Inter\", \"Cantarell\", sans-serif",
            "\"JetBrains Mono\", monospace"},
           {{"Inter"}, " Noto Sans ", "\"Inter\", \"Noto Sans\", sans-serif", "monospace"},
           // Names that are not plain family names are not written into the style sheet.
           {{}, "", "system-ui, sans-serif", "monospace"},
           {{}, "Evil\"; } body { display: none", "system-ui, sans-serif", "monospace"},
           {{}, "Cantarell,Sans", "system-ui, sans-serif", "monospace"},
           {{}, "Line\nbreak", "system-ui, sans-serif", "monospace"},
       }) {
    auto installed = [&](std::string_view f) { return c.installed.count(std::string(f)) > 0; };
    PageFaces faces = resolve_page_faces(installed, c.ui_family);
    EXPECT_EQ(faces.text, c.text) << c.ui_family;
    EXPECT_EQ(faces.mono, c.mono) << c.ui_family;
  }
  EXPECT_EQ(page_faces_css({"\"Inter\", sans-serif", "monospace"}),
            ":root{--quillo-text-face:\"Inter\", sans-serif;--quillo-mono-face:monospace}");
}

// The test machines carry DejaVu (fonts-dejavu-core) and no face of the name below.
TEST(PageFaces, AskFontconfig) {
  EXPECT_TRUE(font_family_installed("DejaVu Sans"));
  EXPECT_FALSE(font_family_installed("No Such Face Anywhere"));
  // An alias and a missing face both come out as a face the system has.
  EXPECT_TRUE(font_family_installed(font_family_match("Sans")));
  EXPECT_TRUE(font_family_installed(font_family_match("No Such Face Anywhere")));
  // fontconfig's own set-up is freed only here; the leak checker would count it otherwise.
  FcFini();
}

}  // namespace
}  // namespace quillo::platform
