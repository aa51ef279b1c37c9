// The recording's way to the engine: mono fold, level, 16-bit samples, the WAV header, base64.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "model/base64.hpp"
#include "voice/wav.hpp"

namespace quillo::testing {
namespace {

// Reads four bytes with the lowest first, starting from the highest: 00 7D 00 00 gives 0x7D00,
// which is 32000.
std::uint32_t wav_u32_at(const std::string& s, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(s[at + i]);
  return v;
}

TEST(VoiceWav, FoldDropsTheRemainderAndAverages) {
  // The first pair averages to (0.5 - 0.5) / 2 = 0, and 0.9 is dropped because its second channel
  // is missing.
  EXPECT_EQ(voice::fold_to_mono({0.5f, -0.5f, 0.9f}, 2), std::vector<float>{0.0f});
  EXPECT_TRUE(voice::fold_to_mono({0.3f}, 2).empty());
  EXPECT_EQ(voice::fold_to_mono({0.25f, 0.75f}, 1), (std::vector<float>{0.25f, 0.75f}));
  EXPECT_EQ(voice::rms_level({}), 0.0f);
  EXPECT_FLOAT_EQ(voice::rms_level({0.5f, -0.5f}), 0.5f);
}

TEST(VoiceWav, SampleMapping) {
  // Values are clamped to the range -1 to 1, scaled by 32767 and cut toward zero: 0.5 gives
  // 16383.5 and so 16383. NaN becomes silence.
  const std::pair<float, std::int16_t> cases[] = {
      {1.0f, 32767}, {-1.0f, -32767}, {0.5f, 16383}, {-0.5f, -16383}, {2.0f, 32767}, {-3.0f, -32767},
      {std::numeric_limits<float>::quiet_NaN(), 0}};
  for (auto [in, out] : cases) EXPECT_EQ(voice::pcm16(in), out) << in;
}

TEST(VoiceWav, HeaderOfOneSecondAt16k) {
  std::vector<float> mono(16000, 0.5f);
  std::string wav = voice::encode_wav16(mono, 16000);
  // 16000 samples of 2 bytes make 32000, plus a 44-byte header. The RIFF size leaves out its own
  // first 8 bytes, hence 32036.
  ASSERT_EQ(wav.size(), 32044u);
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  EXPECT_EQ(wav_u32_at(wav, 4), 32036u);
  EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(wav_u32_at(wav, 16), 16u);
  // Two 16-bit fields are read at once here and at offset 32: the first field is the low half.
  EXPECT_EQ(wav_u32_at(wav, 20), 0x00010001u);  // PCM, one channel
  EXPECT_EQ(wav_u32_at(wav, 24), 16000u);
  EXPECT_EQ(wav_u32_at(wav, 28), 32000u);
  EXPECT_EQ(wav_u32_at(wav, 32), 0x00100002u);  // block align 2, 16 bits
  EXPECT_EQ(wav.substr(36, 4), "data");
  EXPECT_EQ(wav_u32_at(wav, 40), 32000u);
  EXPECT_EQ(static_cast<unsigned char>(wav[44]) | (static_cast<unsigned char>(wav[45]) << 8), 16383);
}

TEST(VoiceWav, Base64RoundTripAndStrictDecoding) {
  for (const std::string& s : std::vector<std::string>{"", "f", "fo", "foo", "foob", std::string("\0\xff\x10", 3)}) {
    EXPECT_EQ(base64_decode(base64_encode(s)), s);
  }
  EXPECT_EQ(base64_encode("foobar"), "Zm9vYmFy");
  // These break the length, the alphabet or the padding. "Zh==" has only its unused low bits
  // wrong: they must be zero, as in "Zg==", which is "f".
  for (const char* bad : {"Zm9", "Zm 9v", "Zm9=v", "Zg=a", "Zh==", "Z===", "Zm9v\n"}) {
    std::string why;
    EXPECT_FALSE(base64_decode(bad, &why)) << bad;
    EXPECT_FALSE(why.empty()) << bad;
  }
}

}  // namespace
}  // namespace quillo::testing
