#pragma once
// Standard base64 (RFC 4648 section 4: "+" and "/"), padded with "=" unless said otherwise: the one
// encoder and the one decoder of the app.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillo {

enum class Base64Pad { Required, Absent };

std::string base64_encode(std::span<const std::uint8_t> bytes, Base64Pad pad = Base64Pad::Required);
std::string base64_encode(std::string_view bytes, Base64Pad pad = Base64Pad::Required);

// What is wrong with base64 text, and where. Checked in this order: a character outside the
// alphabet (padding counts only as the final run), a length no bytes have, the padding, stray
// bits in the last character.
struct Base64Fault {
  enum class Kind { Symbol, Length, Padding, LastSymbol };
  Kind kind;
  std::size_t offset = 0;  // Symbol, LastSymbol: the character's; Length: the count of characters
  unsigned char symbol = 0;
};

// Strict: no white space, padding exactly as `pad` says, no stray bits in the last character.
std::optional<std::vector<std::uint8_t>> base64_decode_bytes(std::string_view text,
                                                             Base64Pad pad = Base64Pad::Required,
                                                             Base64Fault* fault = nullptr);

// The same, as text; on failure `error` says what is wrong and where.
std::optional<std::string> base64_decode(std::string_view text, std::string* error = nullptr);

}  // namespace quillo
