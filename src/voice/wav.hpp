#pragma once
// The recording's way to the speech-to-text engine: one channel, a level, a 16-bit PCM WAV image.
#include <cstdint>
#include <string>
#include <vector>

namespace quillo::voice {

// Each frame of `channels` samples becomes its mean; a trailing part frame is dropped.
std::vector<float> fold_to_mono(const std::vector<float>& samples, std::uint16_t channels);
// Root mean square, 0 for no samples.
float rms_level(const std::vector<float>& mono);
// One sample as signed 16 bits: clamped to [-1, 1], scaled by 32767, truncated; NaN gives 0.
std::int16_t pcm16(float sample);
// The 44-byte canonical header followed by the samples, mono, little-endian.
std::string encode_wav16(const std::vector<float>& mono, std::uint32_t sample_rate);

}  // namespace quillo::voice
