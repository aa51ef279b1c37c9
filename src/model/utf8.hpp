#pragma once
// The back end's one UTF-8 decoder. Well-formed means: no overlong forms, no surrogates
// (U+D800..U+DFFF), nothing above U+10FFFF and no sequence cut short. Text from the database, the
// page, the log and request paths is checked, repaired or escaped through these functions only.
// Header only, so that the build's asset tool can use it too.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillo::utf8 {

// What a reader does with bytes that start no well-formed character: Strict reads no character
// there (length 0); Lossy reads U+FFFD for the one byte, so every byte moves a reader on.
enum class Reading { Strict, Lossy };
inline constexpr Reading Strict = Reading::Strict;
inline constexpr Reading Lossy = Reading::Lossy;

// One character read from the front of some bytes.
struct Decoded {
  std::uint32_t code_point = 0;
  std::size_t length = 0;  // bytes taken; 0 when the bytes do not start with a well-formed character
};

namespace detail {
// The character at p, or why there is none: `bad` bytes form the faulty sequence (the lead byte
// and the continuation bytes before the one that does not fit), 0 when the bytes end inside it.
struct Read {
  std::uint32_t code_point = 0;
  std::size_t length = 0;
  std::size_t bad = 1;
};
inline Read read(const unsigned char* p, std::size_t n) {
  const unsigned char c = p[0];
  if (c < 0x80) return {c, 1, 0};
  std::size_t len;
  std::uint32_t cp, min;
  if (c >= 0xC2 && c <= 0xDF) len = 2, cp = c & 0x1Fu, min = 0x80;
  else if (c >= 0xE0 && c <= 0xEF) len = 3, cp = c & 0x0Fu, min = 0x800;
  else if (c >= 0xF0 && c <= 0xF4) len = 4, cp = c & 0x07u, min = 0x10000;
  else return {};
  std::size_t k = 1;
  for (; k < len && k < n; ++k) {
    if ((p[k] & 0xC0) != 0x80) return {0, 0, k};
    cp = (cp << 6) | (p[k] & 0x3Fu);
  }
  if (k < len) return {0, 0, 0};
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {};
  return {cp, len, 0};
}
}  // namespace detail

inline constexpr std::uint32_t kReplacementCharacter = 0xFFFD;

// Decodes the character that starts at p (n >= 1 bytes available).
inline Decoded decode(const unsigned char* p, std::size_t n, Reading reading = Strict) {
  const detail::Read r = detail::read(p, n);
  if (r.length == 0 && reading == Lossy) return {kReplacementCharacter, 1};
  return {r.code_point, r.length};
}

// Decodes the character that starts at byte `i` of `s` (i < s.size()).
inline Decoded decode(std::string_view s, std::size_t i, Reading reading = Strict) {
  return decode(reinterpret_cast<const unsigned char*>(s.data()) + i, s.size() - i, reading);
}

// Where a text first stops being well-formed: the byte index, and how many bytes the faulty
// sequence holds: one for a byte that starts no character, an overlong form, a surrogate or a
// code point past U+10FFFF; the bytes before the first one that does not continue a character;
// 0 when the text ends inside a character.
struct Fault {
  std::size_t index = 0;
  std::size_t length = 0;
};
inline std::optional<Fault> first_fault(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  for (std::size_t i = 0; i < s.size();) {
    if (p[i] < 0x80) {
      ++i;
      continue;
    }
    const detail::Read r = detail::read(p + i, s.size() - i);
    if (r.length == 0) return Fault{i, r.bad};
    i += r.length;
  }
  return std::nullopt;
}

// Whether the whole text is well-formed.
inline bool valid(std::string_view s) { return !first_fault(s); }

// U+FFFD, which stands for each byte that starts no well-formed character.
inline constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// The text with each byte that starts no well-formed character replaced by U+FFFD.
inline std::string sanitize(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    std::size_t len = decode(s, i).length;
    if (len == 0) {
      out.append(kReplacement);
      ++i;
    } else {
      out.append(s.substr(i, len));
      i += len;
    }
  }
  return out;
}

// Appends the UTF-8 form of a code point (at most U+10FFFF, not a surrogate).
inline void append(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// How many characters the text holds, counting each byte that is not a continuation byte.
inline std::size_t char_count(std::string_view s) {
  std::size_t n = 0;
  for (char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

// The last character boundary at or before byte `index`: it steps back over continuation
// bytes. The text's end where `index` is at or past it.
inline std::size_t floor_boundary(std::string_view s, std::size_t index) {
  if (index >= s.size()) return s.size();
  while (index > 0 && (static_cast<unsigned char>(s[index]) & 0xC0) == 0x80) --index;
  return index;
}

// The longest start of `s` of at most `max_bytes` bytes that cuts no character.
inline std::string_view prefix(std::string_view s, std::size_t max_bytes) {
  return s.substr(0, floor_boundary(s, max_bytes));
}

// A value repeated in an error or a log line: at most `max_bytes` bytes, cut before a character
// rather than inside it, with "…" after a cut. A page can send a name of a megabyte; its error
// need not hold it.
inline constexpr std::size_t kEchoBytes = 64;
inline std::string echo(std::string_view s, std::size_t max_bytes = kEchoBytes) {
  if (s.size() <= max_bytes) return std::string(s);
  std::string out(prefix(s, max_bytes));
  out += "\xE2\x80\xA6";
  return out;
}

}  // namespace quillo::utf8
