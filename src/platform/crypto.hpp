#pragma once
// Small cryptographic building blocks over OpenSSL's libcrypto: random bytes, wiping, AES-256-GCM
// with a 12-byte nonce and a 16-byte tag appended to the ciphertext, SHA-256, and the canonical
// reading of stored base64 (credentials, keys).
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/error.hpp"

namespace quillo::platform {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::size_t kAesKeyLen = 32;
inline constexpr std::size_t kGcmNonceLen = 12;
inline constexpr std::size_t kGcmTagLen = 16;

// Fills `out` from the system's cryptographic random source; false when it cannot.
bool random_bytes(std::span<std::uint8_t> out);
// Overwrites memory with zeros by writes the compiler keeps.
void wipe(void* data, std::size_t size);
void wipe(std::string& s);  // the whole capacity
void wipe(Bytes& b);        // the whole capacity

// AES-256-GCM without associated data. `seal` answers ciphertext followed by the tag; `open`
// answers the plaintext, or none when the tag does not match (any change of key, nonce or bytes).
// Both fail only when the cipher cannot be set up.
Result<Bytes> aes_gcm_seal(std::span<const std::uint8_t, kAesKeyLen> key, std::span<const std::uint8_t> nonce,
                           std::span<const std::uint8_t> plaintext);
Result<std::optional<Bytes>> aes_gcm_open(std::span<const std::uint8_t, kAesKeyLen> key,
                                          std::span<const std::uint8_t> nonce, std::span<const std::uint8_t> sealed);

std::array<std::uint8_t, 32> sha256(std::span<const std::uint8_t> data);
// Equal length and equal bytes, every byte pair compared.
bool constant_time_equal(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b);

// Padded standard base64 (model/base64.hpp) in its canonical form only. The failure text names
// the first fault: "Invalid symbol {byte}, offset {offset}.", "Invalid input length: {n}",
// "Invalid last symbol {byte}, offset {offset}." or "Invalid padding".
Result<Bytes> base64_decode_canonical(std::string_view text);

inline std::span<const std::uint8_t> as_bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

}  // namespace quillo::platform
