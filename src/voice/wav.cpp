/*
 * Turns float samples into the bytes of a 16-bit mono WAV image. Interleaved channels are averaged
 * into one, whose loudness can be measured, and the encoder writes a header and then converts the
 * samples one by one.
 */
#include "voice/wav.hpp"

#include <cmath>

namespace quillo::voice {

std::vector<float> fold_to_mono(const std::vector<float>& samples, std::uint16_t channels) {
  // A count of 0 also leaves here, so the divisions below never divide by zero.
  if (channels <= 1) return samples;
  std::size_t frames = samples.size() / channels;
  std::vector<float> mono;
  mono.reserve(frames);
  for (std::size_t f = 0; f < frames; ++f) {
    float sum = 0.0f;
    for (std::uint16_t c = 0; c < channels; ++c) sum += samples[f * channels + c];
    mono.push_back(sum / static_cast<float>(channels));
  }
  return mono;
}

float rms_level(const std::vector<float>& mono) {
  if (mono.empty()) return 0.0f;
  float sum = 0.0f;
  for (float s : mono) sum += s * s;
  return std::sqrt(sum / static_cast<float>(mono.size()));
}

std::int16_t pcm16(float sample) {
  // Tested first because fmax and fmin drop a NaN operand: it would come out as -1 and then
  // -32767, a loud click.
  if (std::isnan(sample)) return 0;
  float s = std::fmin(std::fmax(sample, -1.0f), 1.0f) * 32767.0f;
  s = std::fmin(std::fmax(s, -32768.0f), 32767.0f);
  return static_cast<std::int16_t>(std::trunc(s));
}

namespace {
void put32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xff);
}
void put16(std::string& out, std::uint16_t v) {
  out += static_cast<char>(v & 0xff);
  out += static_cast<char>((v >> 8) & 0xff);
}
}  // namespace

std::string encode_wav16(const std::vector<float>& mono, std::uint32_t sample_rate) {
  const auto data_size = static_cast<std::uint32_t>(mono.size() * 2);
  std::string out;
  out.reserve(44 + mono.size() * 2);
  out += "RIFF";
  // This size leaves out its own eight-byte opening: 100 samples give 200 data bytes and 236 here.
  put32(out, 36 + data_size);
  out += "WAVEfmt ";
  put32(out, 16);
  put16(out, 1);
  put16(out, 1);
  put32(out, sample_rate);
  // Bytes per second, at two bytes a sample: 16000 gives 32000.
  put32(out, sample_rate * 2);
  put16(out, 2);
  put16(out, 16);
  out += "data";
  put32(out, data_size);
  for (float s : mono) put16(out, static_cast<std::uint16_t>(pcm16(s)));
  return out;
}

}  // namespace quillo::voice
