/*
 * Recognises Unicode white space in UTF-8 text and trims it from both ends, moving by whole
 * characters.
 */
#include "model/white_space.hpp"

#include <algorithm>

#include "model/utf8.hpp"

namespace quillo {

bool is_unicode_white_space(std::uint32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F ||
         cp == 0x3000;
}

std::size_t unicode_white_space_at(std::string_view s, std::size_t i) {
  const auto [cp, len] = utf8::decode(s, i, utf8::Strict);
  return len != 0 && is_unicode_white_space(cp) ? len : 0;
}

std::string_view trim_unicode_white_space(std::string_view s) {
  std::size_t begin = 0;
  while (begin < s.size()) {
    std::size_t ws = unicode_white_space_at(s, begin);
    if (!ws) break;
    begin += ws;
  }
  // From the end: step back over whole characters while they are white space.
  std::size_t end = s.size();
  while (end > begin) {
    // For "a" followed by U+00A0 (two bytes), end is 3 and start is 1; the length 2 equals end -
    // start, so end drops to 1. The max keeps a step from going before begin.
    const std::size_t start = std::max(begin, utf8::floor_boundary(s, end - 1));
    if (unicode_white_space_at(s, start) != end - start) break;
    end = start;
  }
  return s.substr(begin, end - begin);
}

}  // namespace quillo
