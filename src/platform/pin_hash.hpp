#pragma once
// Argon2 password hashes in the PHC string form ("$argon2id$v=19$m=19456,t=2,p=1$salt$hash"),
// computed by libargon2. The PHC text is parsed here: libargon2's own reader takes a hash without
// "v=" as the old version and refuses the optional members.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/error.hpp"

namespace quillo::platform {

enum class Argon2Variant { D, I, Id };

struct Argon2Params {
  Argon2Variant variant = Argon2Variant::Id;
  std::uint32_t version = 19;
  std::uint32_t m_kib = 19456;
  std::uint32_t t = 2;
  std::uint32_t p = 1;
  std::vector<std::uint8_t> keyid;
  std::vector<std::uint8_t> data;
  std::vector<std::uint8_t> salt;
  std::vector<std::uint8_t> hash;
};

// What a stored hash may ask for before it is refused unheard: a string from the database must
// not make a check take minutes or gigabytes.
inline constexpr std::uint32_t kArgon2MaxMemoryKib = 65536;
inline constexpr std::uint32_t kArgon2MaxPasses = 10;
inline constexpr std::uint32_t kArgon2MaxLanes = 8;

// A well-formed Argon2 PHC string with settings Argon2 accepts; none otherwise. The caps above
// are not applied here.
std::optional<Argon2Params> parse_argon2_phc(std::string_view text);

// Argon2id, version 19, m=19456 KiB, t=2, p=1, 16 random salt bytes, 32 output bytes: 97
// characters. Fails (Ai, "argon2 hash: ...") when the library or the random source does.
Result<std::string> hash_password_phc(std::string_view password);

// True exactly when `stored` parses, stays within the caps and its hash is that of `password`
// (compared in constant time). Never fails.
bool verify_password_phc(std::string_view password, std::string_view stored);

}  // namespace quillo::platform
