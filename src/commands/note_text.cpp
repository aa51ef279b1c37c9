#include "commands/note_text.hpp"

#include <glib.h>

#include <algorithm>

#include "db/fts.hpp"

namespace quillo {

namespace {

// The length of the whole white-space run at `i` (possibly zero).
std::size_t white_space_run(std::string_view s, std::size_t i) {
  std::size_t j = i;
  while (j < s.size()) {
    std::size_t n = unicode_white_space_at(s, j);
    if (!n) break;
    j += n;
  }
  return j - i;
}

std::size_t line_end(std::string_view s, std::size_t i) {
  std::size_t nl = s.find('\n', i);
  return nl == std::string_view::npos ? s.size() : nl;
}

// One unchecked item starting at line start `p`; sets `end` to where the match ends.
bool match_item(std::string_view s, std::size_t p, std::string& item, std::size_t& end) {
  if (p >= s.size() || (s[p] != '-' && s[p] != '*')) return false;
  std::size_t i = p + 1;
  i += white_space_run(s, i);
  if (i >= s.size() || s[i] != '[') return false;
  ++i;
  std::size_t box = i < s.size() ? unicode_white_space_at(s, i) : 0;
  if (!box) return false;
  i += box;
  if (i >= s.size() || s[i] != ']') return false;
  std::size_t k = i + 1;
  // The white space before the item is greedy but leaves the item one character that is not a
  // line break: step back over whole white-space characters until one qualifies.
  std::vector<std::size_t> starts;
  std::size_t m = k;
  while (m < s.size()) {
    std::size_t n = unicode_white_space_at(s, m);
    if (!n) break;
    starts.push_back(m);
    m += n;
  }
  std::size_t q = std::string_view::npos;
  if (m < s.size()) {
    q = m;
  } else {
    for (auto it = starts.rbegin(); it != starts.rend(); ++it)
      if (s[*it] != '\n') {
        q = *it;
        break;
      }
  }
  if (q == std::string_view::npos) return false;
  end = line_end(s, q);
  item.assign(s.substr(q, end - q));
  return true;
}

}  // namespace

std::vector<std::string_view> wiki_link_texts(std::string_view s) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i + 1 < s.size()) {
    std::size_t open = s.find("[[", i);
    if (open == std::string_view::npos) break;
    std::size_t close = s.find(']', open + 2);
    if (close == std::string_view::npos) break;
    if (close > open + 2 && close + 1 < s.size() && s[close + 1] == ']') {
      out.push_back(s.substr(open + 2, close - open - 2));
      i = close + 2;
    } else {
      i = open + 1;
    }
  }
  return out;
}

std::vector<std::string> unchecked_todo_items(std::string_view s) {
  std::vector<std::string> out;
  std::size_t p = 0;
  while (p <= s.size()) {
    std::string item;
    std::size_t end = 0;
    std::size_t next = p;
    if (match_item(s, p, item, end)) {
      out.push_back(std::move(item));
      next = end;  // a line break or the end of the text
    }
    std::size_t nl = s.find('\n', next == p ? p : next);
    if (nl == std::string_view::npos) break;
    p = nl + 1;
  }
  return out;
}

std::string unicode_lower(std::string_view text) {
  // Plain ASCII, most titles and links, lowers the same byte by byte.
  if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    std::string out(text);
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
  }
  gchar* lower = g_utf8_strdown(text.data(), static_cast<gssize>(text.size()));
  std::string out = lower ? lower : "";
  g_free(lower);
  return out;
}

}  // namespace quillo
