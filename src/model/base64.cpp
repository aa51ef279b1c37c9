/*
 * Converts between bytes and base64 text. Encoding takes three bytes at a time from one alphabet
 * table, and decoding uses an inverse table built from it at compile time. Both public decoders
 * run the same template, which either returns the whole output or fills in a Base64Fault;
 * base64_decode then turns that fault into a message.
 */
#include "model/base64.hpp"

#include <array>

#include <fmt/format.h>

namespace quillo {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Each character's six bits; 0x100 marks a character that is not one.
constexpr std::array<std::uint16_t, 256> kSextet = [] {
  // The mark is bit 8, outside the six value bits, so it survives when many entries are OR-ed
  // together.
  std::array<std::uint16_t, 256> t{};
  t.fill(0x100);
  for (std::uint16_t i = 0; i < 64; ++i) t[static_cast<unsigned char>(kAlphabet[i])] = i;
  return t;
}();

template <class Out>
std::optional<Out> decode(std::string_view text, Base64Pad pad_rule, Base64Fault* fault) {
  auto fail = [&](Base64Fault f) -> std::optional<Out> {
    if (fault) *fault = f;
    return std::nullopt;
  };
  // With Absent this stays 0, and an "=" is then reported as a symbol outside the alphabet.
  std::size_t pad = 0;
  if (pad_rule == Base64Pad::Required)
    while (pad < text.size() && text[text.size() - 1 - pad] == '=') ++pad;
  const std::size_t symbols = text.size() - pad;
  const std::size_t rest = symbols % 4;
  // Sized in full before writing through a raw pointer. Six symbols give 3 + 1 = 4 bytes. A rest
  // of 1 adds nothing here and is refused below.
  Out out(symbols / 4 * 3 + (rest == 3 ? 2 : rest == 2 ? 1 : 0), 0);
  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
  auto* o = reinterpret_cast<std::uint8_t*>(out.data());
  std::uint32_t bad = 0;
  // Whole quads: no padding there, and no branch per character.
  for (std::size_t q = 0, n = symbols / 4; q < n; ++q, in += 4, o += 3) {
    const std::uint32_t a = kSextet[in[0]], b = kSextet[in[1]], c = kSextet[in[2]], d = kSextet[in[3]];
    bad |= a | b | c | d;
    // "TWFu" gives 19, 22, 5 and 46, which join to 0x4D616E, the bytes of "Man". Bad symbols spoil
    // v, but then the output is thrown away.
    const std::uint32_t v = a << 18 | b << 12 | c << 6 | d;
    o[0] = static_cast<std::uint8_t>(v >> 16);
    o[1] = static_cast<std::uint8_t>(v >> 8);
    o[2] = static_cast<std::uint8_t>(v);
  }
  std::uint32_t v = 0;
  for (std::size_t k = 0; k < rest; ++k) {
    const std::uint32_t s = kSextet[in[k]];
    bad |= s;
    v = v << 6 | (s & 0x3F);
  }
  // The quick pass knows only that some symbol was bad, so a second pass finds the first one.
  if (bad & 0x100) {
    for (std::size_t i = 0; i < symbols; ++i)
      if (kSextet[static_cast<unsigned char>(text[i])] & 0x100)
        return fail({Base64Fault::Kind::Symbol, i, static_cast<unsigned char>(text[i])});
  }
  // One leftover symbol carries six bits, too few for a byte.
  if (rest == 1) return fail({Base64Fault::Kind::Length, symbols});
  // A rest of 2 needs "==", a rest of 3 needs "=", and whole quads need none, so "TWFu=" is
  // refused.
  const std::size_t want_pad = pad_rule == Base64Pad::Required && rest != 0 ? 4 - rest : 0;
  if (pad != want_pad) return fail({Base64Fault::Kind::Padding, symbols});
  // The bits of the last character that fall outside the bytes must be zero.
  const std::uint32_t stray = rest == 2 ? v & 0xF : rest == 3 ? v & 0x3 : 0;
  // "TWE=" reads, but "TWF=" leaves a stray 1 bit and fails, so no two texts decode to the same
  // bytes.
  if (stray) return fail({Base64Fault::Kind::LastSymbol, symbols - 1, static_cast<unsigned char>(text[symbols - 1])});
  if (rest == 2) o[0] = static_cast<std::uint8_t>(v >> 4);
  if (rest == 3) {
    o[0] = static_cast<std::uint8_t>(v >> 10);
    o[1] = static_cast<std::uint8_t>(v >> 2);
  }
  return out;
}

}  // namespace

std::string base64_encode(std::span<const std::uint8_t> bytes, Base64Pad pad) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t v = bytes[i] << 16 | bytes[i + 1] << 8 | bytes[i + 2];
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  const std::size_t rest = bytes.size() - i;
  if (rest == 0) return out;
  // One or two bytes remain, placed as if zero bytes followed: "M" becomes "TQ==".
  const std::uint32_t v = bytes[i] << 16 | (rest == 2 ? bytes[i + 1] << 8 : 0);
  out += kAlphabet[(v >> 18) & 63];
  out += kAlphabet[(v >> 12) & 63];
  if (rest == 2) out += kAlphabet[(v >> 6) & 63];
  if (pad == Base64Pad::Required) out.append(3 - rest, '=');
  return out;
}

std::string base64_encode(std::string_view bytes, Base64Pad pad) {
  return base64_encode(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), pad);
}

std::optional<std::vector<std::uint8_t>> base64_decode_bytes(std::string_view text, Base64Pad pad, Base64Fault* fault) {
  return decode<std::vector<std::uint8_t>>(text, pad, fault);
}

std::optional<std::string> base64_decode(std::string_view text, std::string* error) {
  Base64Fault fault{};
  auto out = decode<std::string>(text, Base64Pad::Required, &fault);
  if (!out && error) {
    switch (fault.kind) {
      case Base64Fault::Kind::Symbol:
        *error = fmt::format("invalid symbol {} at offset {}", static_cast<int>(fault.symbol), fault.offset);
        break;
      // Reports the length of the whole text, padding included, while fault.offset counts the
      // symbols without it.
      case Base64Fault::Kind::Length: *error = fmt::format("invalid length {}", text.size()); break;
      case Base64Fault::Kind::Padding: *error = fmt::format("invalid padding at offset {}", fault.offset); break;
      case Base64Fault::Kind::LastSymbol: *error = fmt::format("invalid last symbol at offset {}", fault.offset); break;
    }
  }
  return out;
}

}  // namespace quillo
