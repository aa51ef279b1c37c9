#pragma once
// Unicode white space: what a blank name or title is made of.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quillo {

// The characters with the Unicode White_Space property.
bool is_unicode_white_space(std::uint32_t code_point);
// Length in bytes of the white-space character that starts at byte `i` of `s`, or 0 when none
// starts there. Bytes that are not well-formed UTF-8 count as one non-space character each.
std::size_t unicode_white_space_at(std::string_view s, std::size_t i);
// `s` without Unicode white space at either end.
std::string_view trim_unicode_white_space(std::string_view s);
// Nothing but Unicode white space (or nothing at all).
inline bool unicode_blank(std::string_view s) { return trim_unicode_white_space(s).empty(); }

}  // namespace quillo
