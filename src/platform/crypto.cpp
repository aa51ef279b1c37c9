/*
 * Wraps libcrypto calls and turns their return codes into bools, Results and optionals.
 * aes_gcm_seal and aes_gcm_open mirror each other: one puts the tag after the ciphertext, the
 * other splits it off again, so the nonce is not part of the output and the caller has to keep it.
 * Both work in a buffer of their own and wipe it before leaving on a failed cipher step.
 */
#include "platform/crypto.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <climits>
#include <memory>

#include <fmt/format.h>

#include "model/base64.hpp"

namespace quillo::platform {

namespace {

struct CtxDeleter {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};

const char* kCipherFailure = "cipher failure";

}  // namespace

bool random_bytes(std::span<std::uint8_t> out) {
  if (out.empty()) return true;
  // RAND_bytes takes an int length, so a larger request is refused instead of being cut down. On
  // false the buffer must not be used as random data.
  if (out.size() > static_cast<std::size_t>(INT_MAX)) return false;
  return RAND_bytes(out.data(), static_cast<int>(out.size())) == 1;
}

void wipe(void* data, std::size_t size) {
  if (data && size) OPENSSL_cleanse(data, size);
}
// Works on the capacity so that bytes left behind by a longer earlier value are cleared too. The
// size does not change: the string then holds zeros.
void wipe(std::string& s) { wipe(s.data(), s.capacity()); }
void wipe(Bytes& b) { wipe(b.data(), b.capacity()); }

// The caller must give a fresh nonce for each message under one key, since GCM loses its
// protection when a pair is repeated. Five bytes of plaintext give 21 bytes of output; an empty
// plaintext gives the 16-byte tag alone.
Result<Bytes> aes_gcm_seal(std::span<const std::uint8_t, kAesKeyLen> key, std::span<const std::uint8_t> nonce,
                           std::span<const std::uint8_t> plaintext) {
  // The tag's length is taken off the limit so that the whole output still fits an int.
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
  // The tag exists only after the final step, so the order of these two calls matters.
  if (EVP_EncryptFinal_ex(ctx.get(), out.data() + total, &len) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kGcmTagLen, out.data() + plaintext.size()) != 1) {
    wipe(out);
    return AppError::internal(kCipherFailure);
  }
  return out;
}

// An error means the cipher could not run; an empty optional means the input is too short to hold
// a tag or did not verify. Exactly 16 bytes that verify give a present but empty plaintext, so
// callers must test the optional and not the size.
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
  // OpenSSL takes the expected tag through a non-const pointer, so it gets a copy and not the
  // caller's bytes.
  std::array<std::uint8_t, kGcmTagLen> tag{};
  std::copy(sealed.begin() + static_cast<std::ptrdiff_t>(n), sealed.end(), tag.begin());
  int len = 0;
  // What this writes is not yet verified; `out` may be handed over only after the final step
  // succeeds.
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

// Only a difference in length returns early, so the time taken can tell the length but not where
// the bytes differ.
bool constant_time_equal(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  if (a.size() != b.size()) return false;
  if (a.empty()) return true;
  return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

Result<Bytes> base64_decode_canonical(std::string_view text) {
  Base64Fault fault{};
  auto bytes = base64_decode_bytes(text, Base64Pad::Required, &fault);
  if (bytes) return std::move(*bytes);
  switch (fault.kind) {
    case Base64Fault::Kind::Symbol:
      return AppError::bad_input(fmt::format("Invalid symbol {}, offset {}.", fault.symbol, fault.offset));
    // For this kind of fault `offset` carries the input length, not a position.
    case Base64Fault::Kind::Length: return AppError::bad_input(fmt::format("Invalid input length: {}", fault.offset));
    case Base64Fault::Kind::Padding: return AppError::bad_input("Invalid padding");
    case Base64Fault::Kind::LastSymbol:
      return AppError::bad_input(fmt::format("Invalid last symbol {}, offset {}.", fault.symbol, fault.offset));
  }
  // Each case above returns, so this is reached only for a kind that the switch does not name.
  return AppError::bad_input("Invalid padding");
}

}  // namespace quillo::platform
