#pragma once
// Speech to text: the local whisper-cli program with a model when both are found, else the
// OpenAI transcription endpoint with the stored OpenAI key. A local run that fails never goes
// to the cloud. Failures are texts beginning "[voice-stt] ". Blocking.
#include <optional>
#include <string>
#include <string_view>

#include "app/app.hpp"
#include "model/error.hpp"
#include "model/json.hpp"
#include "model/record_description.hpp"

namespace quillo::voice {

struct TranscribeResult {
  std::string text;
  std::string provider;  // "whisper-cpp" or "openai-whisper"
};
Json to_json(const TranscribeResult& r);

// "wav", "webm", "mp3", ... by what the MIME type contains; "m4a" when nothing matches.
std::string audio_extension_for_mime(std::string_view mime);

// `audio_base64` is the audio file's bytes in standard base64 (blank ends allowed).
Result<TranscribeResult> transcribe_audio(const App& app, std::string_view audio_base64, const std::string& mime,
                                          const std::optional<std::string>& language);

}  // namespace quillo::voice

namespace quillo {
QUILLO_DESCRIBE_AS(voice::TranscribeResult, TranscribeResult, QUILLO_MEMBER(voice::TranscribeResult, text),
                   QUILLO_MEMBER(voice::TranscribeResult, provider));
}  // namespace quillo
