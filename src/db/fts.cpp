#include "db/fts.hpp"

#include <cstdint>

namespace quillo {

bool is_unicode_white_space(std::uint32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F ||
         cp == 0x3000;
}

namespace {

// Length in bytes of the white-space character starting at `i`, or 0 when there is none there.
// Bytes that are not well-formed UTF-8 count as one non-space character each.
std::size_t white_space_at(std::string_view s, std::size_t i) {
  auto c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) return is_unicode_white_space(c) ? 1 : 0;
  std::size_t len = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
  if (len == 0 || i + len > s.size()) return 0;
  std::uint32_t cp = c & (0xFF >> (len + 1));
  for (std::size_t k = 1; k < len; ++k) {
    auto cc = static_cast<unsigned char>(s[i + k]);
    if ((cc & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (cc & 0x3F);
  }
  return is_unicode_white_space(cp) ? len : 0;
}

}  // namespace

std::vector<std::string> fts_prefix_terms(std::string_view text) {
  std::vector<std::string> terms;
  std::string word;
  auto flush = [&] {
    if (!word.empty()) terms.push_back("\"" + word + "\"*");
    word.clear();
  };
  std::size_t i = 0;
  while (i < text.size()) {
    if (std::size_t ws = white_space_at(text, i)) {
      flush();
      i += ws;
      continue;
    }
    if (text[i] != '"') word.push_back(text[i]);
    ++i;
  }
  flush();
  return terms;
}

std::string fts_match_text(std::string_view query) {
  std::string out;
  for (const auto& term : fts_prefix_terms(query)) {
    if (!out.empty()) out.push_back(' ');
    out += term;
  }
  return out;
}

}  // namespace quillo
