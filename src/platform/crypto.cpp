#include "platform/crypto.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <climits>
#include <memory>

#include <fmt/format.h>

namespace quillo::platform {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int symbol_value(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

std::string encode(std::span<const std::uint8_t> bytes, bool pad) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    std::uint32_t v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  std::size_t rest = bytes.size() - i;
  if (rest == 1) {
    std::uint32_t v = bytes[i] << 16;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    if (pad) out += "==";
  } else if (rest == 2) {
    std::uint32_t v = (bytes[i] << 16) | (bytes[i + 1] << 8);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    if (pad) out += '=';
  }
  return out;
}

// Decodes symbols already known to be in the alphabet; `symbols % 4 != 1`.
Bytes decode_symbols(std::string_view symbols) {
  Bytes out;
  out.reserve(symbols.size() * 3 / 4);
  std::uint32_t acc = 0;
  int bits = 0;
  for (unsigned char c : symbols) {
    acc = (acc << 6) | static_cast<std::uint32_t>(symbol_value(c));
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<std::uint8_t>((acc >> bits) & 0xFF));
    }
  }
  return out;
}

// The bits of the last symbol that fall outside the decoded bytes must be zero.
bool last_symbol_clean(std::string_view symbols) {
  if (symbols.empty()) return true;
  int v = symbol_value(static_cast<unsigned char>(symbols.back()));
  switch (symbols.size() % 4) {
    case 2: return (v & 0x0F) == 0;
    case 3: return (v & 0x03) == 0;
    default: return true;
  }
}

struct CtxDeleter {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};

const char* kCipherFailure = "cipher failure";

}  // namespace

bool random_bytes(std::span<std::uint8_t> out) {
  if (out.empty()) return true;
  if (out.size() > static_cast<std::size_t>(INT_MAX)) return false;
  return RAND_bytes(out.data(), static_cast<int>(out.size())) == 1;
}

void wipe(void* data, std::size_t size) {
  if (data && size) OPENSSL_cleanse(data, size);
}
void wipe(std::string& s) { wipe(s.data(), s.capacity()); }
void wipe(Bytes& b) { wipe(b.data(), b.capacity()); }

Result<Bytes> aes_gcm_seal(std::span<const std::uint8_t, kAesKeyLen> key, std::span<const std::uint8_t> nonce,
                           std::span<const std::uint8_t> plaintext) {
  if (nonce.size() != kGcmNonceLen || plaintext.size() > static_cast<std::size_t>(INT_MAX) - kGcmTagLen)
    return AppError::internal(kCipherFailure);
  std::unique_ptr<EVP_CIPHER_CTX, CtxDeleter> ctx(EVP_CIPHER_CTX_new());
  if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce.data()) != 1)
    return AppError::internal(kCipherFailure);
  // One buffer with room for the tag; encrypted in place.
  Bytes out(plaintext.begin(), plaintext.end());
  out.resize(plaintext.size() + kGcmTagLen);
  int len = 0;
  int total = 0;
  if (!plaintext.empty()) {
    if (EVP_EncryptUpdate(ctx.get(), out.data(), &len, out.data(), static_cast<int>(plaintext.size())) != 1) {
      wipe(out);
      return AppError::internal(kCipherFailure);
    }
    total = len;
  }
  if (EVP_EncryptFinal_ex(ctx.get(), out.data() + total, &len) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kGcmTagLen, out.data() + plaintext.size()) != 1) {
    wipe(out);
    return AppError::internal(kCipherFailure);
  }
  return out;
}

Result<std::optional<Bytes>> aes_gcm_open(std::span<const std::uint8_t, kAesKeyLen> key,
                                          std::span<const std::uint8_t> nonce, std::span<const std::uint8_t> sealed) {
  if (nonce.size() != kGcmNonceLen) return AppError::internal(kCipherFailure);
  if (sealed.size() < kGcmTagLen) return std::optional<Bytes>();
  if (sealed.size() > static_cast<std::size_t>(INT_MAX)) return AppError::internal(kCipherFailure);
  std::unique_ptr<EVP_CIPHER_CTX, CtxDeleter> ctx(EVP_CIPHER_CTX_new());
  if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce.data()) != 1)
    return AppError::internal(kCipherFailure);
  const std::size_t n = sealed.size() - kGcmTagLen;
  // A copy is opened in place; the stored bytes stay as they are.
  Bytes out(sealed.begin(), sealed.begin() + static_cast<std::ptrdiff_t>(n));
  std::array<std::uint8_t, kGcmTagLen> tag{};
  std::copy(sealed.begin() + static_cast<std::ptrdiff_t>(n), sealed.end(), tag.begin());
  int len = 0;
  if (n > 0 && EVP_DecryptUpdate(ctx.get(), out.data(), &len, out.data(), static_cast<int>(n)) != 1) {
    wipe(out);
    return AppError::internal(kCipherFailure);
  }
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kGcmTagLen, tag.data()) != 1) {
    wipe(out);
    return AppError::internal(kCipherFailure);
  }
  // The final step compares the tags (in constant time); a mismatch releases nothing.
  if (EVP_DecryptFinal_ex(ctx.get(), out.data() + n, &len) != 1) {
    wipe(out);
    return std::optional<Bytes>();
  }
  return std::optional<Bytes>(std::move(out));
}

std::array<std::uint8_t, 32> sha256(std::span<const std::uint8_t> data) {
  std::array<std::uint8_t, 32> out{};
  SHA256(data.data(), data.size(), out.data());
  return out;
}

bool constant_time_equal(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  if (a.size() != b.size()) return false;
  if (a.empty()) return true;
  return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string base64_encode(std::span<const std::uint8_t> bytes) { return encode(bytes, true); }
std::string b64_unpadded_encode(std::span<const std::uint8_t> bytes) { return encode(bytes, false); }

Result<Bytes> base64_decode_canonical(std::string_view text) {
  std::size_t pad = 0;
  while (pad < text.size() && text[text.size() - 1 - pad] == '=') ++pad;
  const std::size_t symbols = text.size() - pad;
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    // A "=" counts as padding only in the final run.
    if (i < symbols && symbol_value(c) < 0) return AppError::bad_input(fmt::format("Invalid symbol {}, offset {}.", c, i));
  }
  if (symbols % 4 == 1) return AppError::bad_input(fmt::format("Invalid input length: {}", symbols));
  const std::size_t want_pad = symbols % 4 == 0 ? 0 : 4 - symbols % 4;
  if (pad != want_pad) return AppError::bad_input("Invalid padding");
  std::string_view body = text.substr(0, symbols);
  if (!last_symbol_clean(body)) {
    auto c = static_cast<unsigned char>(body.back());
    return AppError::bad_input(fmt::format("Invalid last symbol {}, offset {}.", c, symbols - 1));
  }
  return decode_symbols(body);
}

std::optional<Bytes> b64_unpadded_decode(std::string_view text) {
  for (char c : text)
    if (symbol_value(static_cast<unsigned char>(c)) < 0) return std::nullopt;
  if (text.size() % 4 == 1 || !last_symbol_clean(text)) return std::nullopt;
  return decode_symbols(text);
}

}  // namespace quillo::platform
