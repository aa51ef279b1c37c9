/*
 * Builds the CSS font lists for the pages and answers the fontconfig questions behind them.
 * resolve_page_faces() takes the installed check as a function, so the choice of faces itself does
 * not touch fontconfig. Both fontconfig queries start from family_pattern() and free what they get
 * before returning.
 */
#include "platform/fonts.hpp"

#include <fontconfig/fontconfig.h>

#include <algorithm>

namespace quillo::platform {

namespace {

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// Family names that go into the style sheet quoted as they are.
bool plain_family(std::string_view name) {
  return !name.empty() && name.size() <= 64 && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' || c == '.' ||
           c == '_' || c == '-';
  });
}

// Escapes nothing, so the name must have passed plain_family() first.
std::string quoted(std::string_view family) {
  std::string out(1, '"');
  out.append(family);
  out.push_back('"');
  return out;
}

// A pattern asking fontconfig for one family; null when fontconfig cannot be set up.
FcPattern* family_pattern(std::string_view family) {
  if (!FcInit()) return nullptr;
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(std::string(family).c_str()));
  return pattern;
}

}  // namespace

// With neither Inter nor JetBrains Mono installed and " Noto Sans " as the interface family, text
// becomes "Noto Sans", sans-serif and mono becomes monospace. A name with a quote or semicolon
// would break out of the CSS string, so it gives way to system-ui.
PageFaces resolve_page_faces(const std::function<bool(std::string_view)>& installed, std::string_view ui_family) {
  std::string_view ui = trimmed(ui_family);
  std::string system_ui = plain_family(ui) ? quoted(ui) : "system-ui";
  PageFaces faces;
  faces.text = installed("Inter") ? "\"Inter\", " : "";
  faces.text += system_ui;
  faces.text += ", sans-serif";
  faces.mono = installed("JetBrains Mono") ? "\"JetBrains Mono\", monospace" : "monospace";
  return faces;
}

std::string page_faces_css(const PageFaces& faces) {
  return ":root{--quillo-text-face:" + faces.text + ";--quillo-mono-face:" + faces.mono + "}";
}

bool font_family_installed(std::string_view family) {
  FcPattern* pattern = family_pattern(family);
  if (!pattern) return false;
  FcObjectSet* fields = FcObjectSetBuild(FC_FAMILY, nullptr);
  // Listing filters the fonts without substitution, so a missing family gives an empty set rather
  // than its nearest relative.
  FcFontSet* found = FcFontList(nullptr, pattern, fields);
  bool any = found && found->nfont > 0;
  if (found) FcFontSetDestroy(found);
  FcObjectSetDestroy(fields);
  FcPatternDestroy(pattern);
  return any;
}

std::string font_family_match(std::string_view family) {
  FcPattern* pattern = family_pattern(family);
  if (!pattern) return "";
  // Both substitutions must come before FcFontMatch: the first applies the configured aliases, the
  // second fills in defaults for what the pattern leaves open.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  std::string out;
  FcChar8* matched = nullptr;
  // The string belongs to `match`, so it is copied out before the pattern is destroyed.
  if (match && FcPatternGetString(match, FC_FAMILY, 0, &matched) == FcResultMatch && matched)
    out = reinterpret_cast<const char*>(matched);
  if (match) FcPatternDestroy(match);
  FcPatternDestroy(pattern);
  return out;
}

}  // namespace quillo::platform
