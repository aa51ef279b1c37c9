#pragma once
// Standard base64 (RFC 4648 section 4: "+" and "/", padded with "=").
#include <optional>
#include <string>
#include <string_view>

namespace quillo {

std::string base64_encode(std::string_view bytes);

// Strict: the padding exactly where the length needs it, no stray bits in the last character,
// no white space. On failure `error` says what is wrong and where.
std::optional<std::string> base64_decode(std::string_view text, std::string* error = nullptr);

}  // namespace quillo
