#pragma once
// Speech synthesis with the local Piper program: the text on its standard input, a fresh WAV file
// in the private temporary folder as its output, read back and deleted. Blocking.
#include <optional>
#include <string>

#include "app/app.hpp"
#include "model/error.hpp"
#include "model/json.hpp"
#include "model/record_description.hpp"

namespace quillo::voice {

struct SynthOptions {
  std::optional<std::string> voice;   // default voice when absent or empty
  std::optional<float> length_scale;  // 1.15 when absent
};

struct SpeechResult {
  std::string audio_base64;
  std::string audio_mime = "audio/wav";
  std::uint64_t duration_ms = 0;
};
Json to_json(const SpeechResult& r);

// Failures are the texts the command answers ("text is required", "[voice-tts] ...").
Result<SpeechResult> synthesize(const App& app, const std::string& text, const SynthOptions& options);

// Plain decimal with the fewest digits that read back as the same float: 1.15, 1, 0.5.
std::string float_text(float value);

}  // namespace quillo::voice

namespace quillo {
QUILLO_DESCRIBE_AS(voice::SpeechResult, PiperSpeechResult, QUILLO_MEMBER(voice::SpeechResult, audio_base64),
                   QUILLO_MEMBER(voice::SpeechResult, audio_mime), QUILLO_MEMBER(voice::SpeechResult, duration_ms));
}  // namespace quillo
