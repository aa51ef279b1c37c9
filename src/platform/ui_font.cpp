/*
 * Cuts a family name out of a font setting and turns a family name into a URL query parameter.
 * Both functions are pure and trim blanks first.
 */
#include "platform/ui_font.hpp"

#include <algorithm>

namespace quillo::platform {

namespace {

bool is_size(std::string_view word) {
  return !word.empty() && std::all_of(word.begin(), word.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

bool plain(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' || c == '.' || c == '_' || c == '-';
}

}  // namespace

std::string ui_font_family(std::string_view gtk_font_name) {
  std::string_view name = trimmed(gtk_font_name);
  // Only the last word is tested: "Noto Sans 11" gives "Noto Sans", while "11" alone has no blank
  // and stays whole.
  if (auto space = name.rfind(' '); space != std::string_view::npos && is_size(name.substr(space + 1)))
    name = trimmed(name.substr(0, space));
  return name.empty() ? "Sans" : std::string(name);
}

std::string ui_font_query(std::string_view family) {
  family = trimmed(family);
  if (family.empty() || family.size() > 64 || !std::all_of(family.begin(), family.end(), plain)) return "";
  std::string out = "f=";
  // The check above leaves the blank as the one character that needs escaping.
  for (char c : family) out += c == ' ' ? std::string("%20") : std::string(1, c);
  return out;
}

}  // namespace quillo::platform
