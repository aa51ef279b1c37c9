#include "db/fts.hpp"

#include <algorithm>
#include <cstdint>

#include "model/utf8.hpp"

namespace quillo {

std::vector<std::string> fts_prefix_terms(std::string_view text) {
  std::vector<std::string> terms;
  std::string word;
  auto flush = [&] {
    if (!word.empty()) terms.push_back("\"" + word + "\"*");
    word.clear();
  };
  std::size_t i = 0;
  while (i < text.size()) {
    if (std::size_t ws = unicode_white_space_at(text, i)) {
      flush();
      i += ws;
      continue;
    }
    if (text[i] != '"' && text[i] != '\0') word.push_back(text[i]);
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
