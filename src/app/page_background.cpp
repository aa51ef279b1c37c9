/*
 * Keeps one opaque colour as a line of text in a file and turns it to and from that text. Reading
 * parses the first line with the same parser that takes computed styles, and falls back to the
 * first start's colour on failure; writing reports failure to its caller.
 */
#include "app/page_background.hpp"

#include <charconv>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

namespace quillo {

namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// Reads just the first two characters, which must exist, so callers can pass a longer tail:
// "22222b" gives 0x22. "2g" stops after one digit and is refused.
std::optional<std::uint8_t> hex_pair(std::string_view s) {
  unsigned value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + 2, value, 16);
  if (ec != std::errc() || end != s.data() + 2) return std::nullopt;
  return static_cast<std::uint8_t>(value);
}

// Takes whole decimal numbers from 0 to 255 with blanks around them; "50%" and "12.5" leave
// characters unread and are refused.
std::optional<std::uint8_t> channel(std::string_view s) {
  s = trim(s);
  unsigned value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (s.empty() || ec != std::errc() || end != s.data() + s.size() || value > 255) return std::nullopt;
  return static_cast<std::uint8_t>(value);
}

// Keeps empty parts, so "1,2," gives three, the last of which channel refuses.
std::vector<std::string_view> split_commas(std::string_view s) {
  std::vector<std::string_view> parts;
  for (std::size_t at = 0;;) {
    std::size_t comma = s.find(',', at);
    parts.push_back(s.substr(at, comma == std::string_view::npos ? std::string_view::npos : comma - at));
    if (comma == std::string_view::npos) return parts;
    at = comma + 1;
  }
}

}  // namespace

std::optional<PageBackground> parse_page_background(std::string_view text) {
  text = trim(text);
  // The length check guarantees two characters at each of the offsets 1, 3 and 5.
  if (text.size() == 7 && text.front() == '#') {
    auto r = hex_pair(text.substr(1)), g = hex_pair(text.substr(3)), b = hex_pair(text.substr(5));
    if (!r || !g || !b) return std::nullopt;
    return PageBackground{*r, *g, *b};
  }
  std::string_view body;
  bool alpha = false;
  if (text.starts_with("rgb(")) body = text.substr(4);
  else if (text.starts_with("rgba(")) body = text.substr(5), alpha = true;
  else return std::nullopt;
  if (!body.ends_with(')')) return std::nullopt;
  body.remove_suffix(1);
  auto parts = split_commas(body);
  if (parts.size() != (alpha ? 4u : 3u)) return std::nullopt;
  // A see-through page shows whatever is under it: there is no one colour to keep.
  if (alpha && trim(parts[3]) != "1") return std::nullopt;
  // For "rgba(34, 34, 43, 1)" the parts give 34, 34 and 43, the same colour as "#22222b".
  auto r = channel(parts[0]), g = channel(parts[1]), b = channel(parts[2]);
  if (!r || !g || !b) return std::nullopt;
  return PageBackground{*r, *g, *b};
}

std::string page_background_text(PageBackground c) {
  // Room for '#', six digits and the terminator. Padding keeps the length at the seven characters
  // the parser wants: 0, 10, 255 gives "#000aff".
  char out[8];
  std::snprintf(out, sizeof out, "#%02x%02x%02x", c.red, c.green, c.blue);
  return out;
}

PageBackground read_page_background(const std::filesystem::path& data_dir) {
  std::ifstream in(data_dir / kPageBackgroundFile);
  std::string text;
  if (!in || !std::getline(in, text)) return kFirstStartBackground;
  return parse_page_background(text).value_or(kFirstStartBackground);
}

bool write_page_background(const std::filesystem::path& data_dir, PageBackground colour) {
  // Written beside and renamed over, so a start never reads half a colour.
  std::filesystem::path target = data_dir / kPageBackgroundFile;
  // In the same directory as the target, since a rename cannot cross file systems.
  std::filesystem::path temp = data_dir / (std::string(kPageBackgroundFile) + ".new");
  {
    std::ofstream out(temp, std::ios::trunc);
    if (!out) return false;
    out << page_background_text(colour) << '\n';
    // Flushed before the rename so that a failed write shows here, while the old file is still in
    // place.
    if (!out.flush()) return false;
  }
  std::error_code ec;
  std::filesystem::rename(temp, target, ec);
  if (!ec) return true;
  // Reuses `ec` and ignores it: the answer is false whether or not the leftover could be removed.
  std::filesystem::remove(temp, ec);
  return false;
}

}  // namespace quillo
