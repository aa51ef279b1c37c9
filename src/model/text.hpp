#pragma once
// Small text helpers shared by parsers of outside text (manifests, program output, replies).

#include <string_view>

namespace quillo {

// `s` without the ASCII white space (space, tab, CR, LF, FF, VT) at either end.
inline std::string_view trim_space(std::string_view s) {
  constexpr std::string_view kSpace = " \t\r\n\f\v";
  auto b = s.find_first_not_of(kSpace);
  if (b == std::string_view::npos) return {};
  return s.substr(b, s.find_last_not_of(kSpace) - b + 1);
}

}  // namespace quillo
