/*
 * Hashes passwords with Argon2 into PHC strings and checks passwords against them. Hashing draws a
 * fresh salt, runs compute() and writes the costs, salt and hash as text. Verifying parses that
 * text back into Argon2Params, runs the same compute() with them and compares the results. The
 * parser is strict: a field that is unknown, repeated, out of order or out of range rejects the
 * whole string.
 */
#include "platform/pin_hash.hpp"

#include <argon2.h>

#include <array>

#include "model/base64.hpp"
#include "platform/crypto.hpp"

namespace quillo::platform {

namespace {

// Empty pieces are kept: "a,,b" gives three, and an empty text gives one. The result therefore has
// at least one element, and its views point into `text`.
std::vector<std::string_view> split(std::string_view text, char sep) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  // Running one step past the last character lets the end of the text close the final piece.
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == sep) {
      out.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return out;
}

// Digits only, no sign, no leading zero, within 32 bits.
std::optional<std::uint32_t> parse_decimal(std::string_view s) {
  // Ten digits are enough for 4294967295 and cannot overflow the 64-bit sum, so the range check
  // can wait until the end: 4294967296 gets through the loop and is refused there.
  if (s.empty() || s.size() > 10 || (s.size() > 1 && s[0] == '0')) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (v > 0xFFFFFFFFu) return std::nullopt;
  return static_cast<std::uint32_t>(v);
}

// Reads a list such as "m=19456,t=2,p=1" in whatever order it comes. A member left out keeps the
// value `out` came with. On failure `out` may be partly filled, so the caller must discard it.
bool parse_params(std::string_view field, Argon2Params& out) {
  if (field.size() > 127) return false;
  bool seen_m = false, seen_t = false, seen_p = false, seen_keyid = false, seen_data = false;
  for (std::string_view member : split(field, ',')) {
    std::size_t eq = member.find('=');
    if (eq == std::string_view::npos || eq == 0) return false;
    std::string_view name = member.substr(0, eq);
    std::string_view value = member.substr(eq + 1);
    auto number = [&](bool& seen, std::uint32_t& into) {
      if (seen) return false;
      seen = true;
      auto v = parse_decimal(value);
      if (!v) return false;
      into = *v;
      return true;
    };
    auto bytes = [&](bool& seen, std::vector<std::uint8_t>& into, std::size_t max) {
      if (seen) return false;
      seen = true;
      auto v = base64_decode_bytes(value, Base64Pad::Absent);
      if (!v || v->size() > max) return false;
      into = std::move(*v);
      return true;
    };
    bool ok = name == "m"       ? number(seen_m, out.m_kib)
              : name == "t"     ? number(seen_t, out.t)
              : name == "p"     ? number(seen_p, out.p)
              : name == "keyid" ? bytes(seen_keyid, out.keyid, 8)
              : name == "data"  ? bytes(seen_data, out.data, 32)
                                : false;
    if (!ok) return false;
  }
  return true;
}

argon2_type library_type(Argon2Variant v) {
  switch (v) {
    case Argon2Variant::D: return Argon2_d;
    case Argon2Variant::I: return Argon2_i;
    case Argon2Variant::Id: break;
  }
  return Argon2_id;
}

// The raw hash of `password` under `params` (salt, data and output length included).
int compute(std::string_view password, const Argon2Params& params, std::vector<std::uint8_t>& out) {
  std::string pwd(password);  // libargon2 takes a mutable pointer
  std::vector<std::uint8_t> salt = params.salt;
  std::vector<std::uint8_t> data = params.data;
  argon2_context ctx{};
  ctx.out = out.data();
  // Argon2 mixes the output length into the hash, so a shorter output is not a prefix of a longer
  // one. The caller must size `out` to the length it wants to compare.
  ctx.outlen = static_cast<std::uint32_t>(out.size());
  ctx.pwd = reinterpret_cast<std::uint8_t*>(pwd.data());
  ctx.pwdlen = static_cast<std::uint32_t>(pwd.size());
  ctx.salt = salt.data();
  ctx.saltlen = static_cast<std::uint32_t>(salt.size());
  ctx.ad = data.empty() ? nullptr : data.data();
  ctx.adlen = static_cast<std::uint32_t>(data.size());
  ctx.t_cost = params.t;
  ctx.m_cost = params.m_kib;
  ctx.lanes = params.p;
  ctx.threads = params.p;
  // Versions are written in decimal in the string: 16 is 0x10 and 19 is 0x13.
  ctx.version = params.version == 16 ? ARGON2_VERSION_10 : ARGON2_VERSION_13;
  ctx.flags = ARGON2_DEFAULT_FLAGS;
  int rc = argon2_ctx(&ctx, library_type(params.variant));
  wipe(pwd);
  return rc;
}

}  // namespace

std::optional<Argon2Params> parse_argon2_phc(std::string_view text) {
  if (text.empty() || text[0] != '$') return std::nullopt;
  // Cutting the leading '$' avoids an empty first field.
  // "$argon2id$v=19$m=19456,t=2,p=1$salt$hash" gives five fields, and `i` stands at 3, the salt,
  // once the optional ones are read.
  auto fields = split(text.substr(1), '$');
  for (auto f : fields)
    if (f.empty()) return std::nullopt;
  Argon2Params p;
  std::size_t i = 0;
  if (fields[i] == "argon2id") p.variant = Argon2Variant::Id;
  else if (fields[i] == "argon2i") p.variant = Argon2Variant::I;
  else if (fields[i] == "argon2d") p.variant = Argon2Variant::D;
  else return std::nullopt;
  ++i;
  if (i < fields.size() && fields[i].starts_with("v=")) {
    auto v = parse_decimal(fields[i].substr(2));
    if (!v || (*v != 16 && *v != 19)) return std::nullopt;
    p.version = *v;
    ++i;
  }
  // Unpadded base64 has no '=', which tells a parameter list from a salt that follows directly.
  if (i < fields.size() && fields[i].find('=') != std::string_view::npos) {
    if (!parse_params(fields[i], p)) return std::nullopt;
    ++i;
  }
  // Salt and hash must both be there, and nothing after them.
  if (fields.size() != i + 2) return std::nullopt;
  std::string_view salt_text = fields[i];
  if (salt_text.size() < 4 || salt_text.size() > 64) return std::nullopt;
  auto salt = base64_decode_bytes(salt_text, Base64Pad::Absent);
  auto hash = base64_decode_bytes(fields[i + 1], Base64Pad::Absent);
  if (!salt || salt->size() < 8 || !hash || hash->size() < 10 || hash->size() > 64) return std::nullopt;
  // Argon2 needs at least 8 KiB for each lane, so p=4 requires m to be 32 or more.
  if (p.t < 1 || p.p < 1 || p.p > 0xFFFFFFu || p.m_kib < 8 || static_cast<std::uint64_t>(p.m_kib) < 8ull * p.p)
    return std::nullopt;
  p.salt = std::move(*salt);
  p.hash = std::move(*hash);
  return p;
}

Result<std::string> hash_password_phc(std::string_view password) {
  Argon2Params p;
  p.salt.resize(16);
  if (!random_bytes(p.salt)) return AppError::ai("argon2 hash: the random source failed");
  std::vector<std::uint8_t> out(32);
  int rc = compute(password, p, out);
  if (rc != ARGON2_OK) return AppError::ai(std::string("argon2 hash: ") + argon2_error_message(rc));
  // The prefix is a literal, while compute() ran with the defaults of Argon2Params. The two must
  // change together, or verifying would recompute with other costs and fail. The 16-byte salt
  // takes 22 characters and the 32-byte hash 43.
  return "$argon2id$v=19$m=19456,t=2,p=1$" + base64_encode(p.salt, Base64Pad::Absent) + "$" +
         base64_encode(out, Base64Pad::Absent);
}

// A malformed record, excessive costs, a library error and a wrong password all give false alike.
bool verify_password_phc(std::string_view password, std::string_view stored) {
  auto params = parse_argon2_phc(stored);
  if (!params) return false;
  // The costs come from the stored text, so they are capped before compute() spends the memory and
  // time they ask for.
  if (params->m_kib > kArgon2MaxMemoryKib || params->t > kArgon2MaxPasses || params->p > kArgon2MaxLanes) return false;
  std::vector<std::uint8_t> out(params->hash.size());
  if (compute(password, *params, out) != ARGON2_OK) return false;
  bool same = constant_time_equal(out, params->hash);
  wipe(out);
  return same;
}

}  // namespace quillo::platform
