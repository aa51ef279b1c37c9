#pragma once
// The pages' text faces, resolved once against the fonts this system has. The style sheet names
// "Inter, system-ui, sans-serif" and "JetBrains Mono, monospace": the engine looks a face the
// system lacks up again, in vain, for every new text style, and system-ui too, which made up a
// third or more of the style work of drawing a screen. The shell hands the pages the same lists
// with the missing faces left out and system-ui named as the desktop's interface family.
#include <functional>
#include <string>
#include <string_view>

namespace quillo::platform {

struct PageFaces {
  std::string text;  // a CSS font-family list
  std::string mono;
};

// `installed` answers whether the system has a family; `ui_family` is the family the desktop's
// interface font is drawn with. A name that is not a plain family name keeps system-ui.
PageFaces resolve_page_faces(const std::function<bool(std::string_view)>& installed, std::string_view ui_family);

// A style sheet of the custom properties on the document's root that the page's style sheet
// reads (its own lists are the fall-back where they are missing).
std::string page_faces_css(const PageFaces& faces);

// Whether fontconfig knows a font of exactly this family.
bool font_family_installed(std::string_view family);

// The family fontconfig draws a name with, aliases ("Sans") and substitutes followed; empty
// when it finds none.
std::string font_family_match(std::string_view family);

}  // namespace quillo::platform
