#include "model/base64.hpp"

#include <gtest/gtest.h>

namespace quillo {
namespace {

using Kind = Base64Fault::Kind;

// The one decoder, padded and unpadded: what decodes, and the first fault of what does not.
TEST(Base64, DecodesBothFormsAndNamesTheFirstFault) {
  struct Case {
    std::string text;
    Base64Pad pad;
    std::optional<std::string> bytes;
    Kind kind = Kind::Symbol;
    std::size_t offset = 0;
  } cases[] = {
      {"Zm9vYmE=", Base64Pad::Required, "fooba"},
      {"Zm9vYg==", Base64Pad::Required, "foob"},
      {"Zm9vYmE", Base64Pad::Absent, "fooba"},
      {"Zm9vYg", Base64Pad::Absent, "foob"},
      {"", Base64Pad::Absent, ""},
      {"Zm9vYg", Base64Pad::Required, std::nullopt, Kind::Padding, 6},
      {"Zm9vYg==", Base64Pad::Absent, std::nullopt, Kind::Symbol, 6},
      {"Zm9vY", Base64Pad::Absent, std::nullopt, Kind::Length, 5},
      {"Zm9vYh==", Base64Pad::Required, std::nullopt, Kind::LastSymbol, 5},
      {"Zm9vYmF", Base64Pad::Absent, std::nullopt, Kind::LastSymbol, 6},
      // A bad character before a bad length is the one named, wherever it stands.
      {"Zm9v Zm9", Base64Pad::Required, std::nullopt, Kind::Symbol, 4},
      {"Zm9vZm9-", Base64Pad::Required, std::nullopt, Kind::Symbol, 7},
  };
  for (const auto& c : cases) {
    Base64Fault fault{Kind::Symbol, 999, 0};
    auto out = base64_decode_bytes(c.text, c.pad, &fault);
    if (c.bytes) {
      ASSERT_TRUE(out) << c.text;
      EXPECT_EQ(std::string(out->begin(), out->end()), *c.bytes) << c.text;
      continue;
    }
    EXPECT_FALSE(out) << c.text;
    EXPECT_EQ(fault.kind, c.kind) << c.text;
    EXPECT_EQ(fault.offset, c.offset) << c.text;
  }
  // Every length of every byte value, both ways, through the fast quads and each tail.
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<char>(255 - i));
  for (std::size_t n = 0; n <= bytes.size(); n += 1 + n / 16) {
    const std::string_view part(bytes.data(), n);
    for (Base64Pad pad : {Base64Pad::Required, Base64Pad::Absent}) {
      auto back = base64_decode_bytes(base64_encode(part, pad), pad);
      ASSERT_TRUE(back) << n;
      EXPECT_EQ(std::string(back->begin(), back->end()), part) << n;
    }
  }
}

}  // namespace
}  // namespace quillo
