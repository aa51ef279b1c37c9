/*
 * Speaks a text by running piper and returns the WAV file as base64. synthesize checks the text,
 * program and voice before it creates anything, then makes an empty private file for piper to
 * fill, feeds the text through standard input and reads the file back. Once the program has run,
 * every way out removes that file.
 */
#include "voice/tts.hpp"
#include "model/json_forms.hpp"

#include <charconv>
#include <chrono>

#include <fmt/format.h>

#include "model/base64.hpp"
#include "model/utf8.hpp"
#include "model/white_space.hpp"
#include "runtime/process.hpp"
#include "voice/files.hpp"
#include "voice/tempfiles.hpp"

namespace quillo::voice {

namespace fs = std::filesystem;

namespace {

constexpr auto kPiperLimit = std::chrono::minutes(5);

AppError tts_error(std::string_view text) { return AppError::io(fmt::format("[voice-tts] {}", text)); }

}  // namespace

// Fixed format gives the shortest digits that read back as the same float, with a point whatever
// the locale and no exponent: 1.15f becomes "1.15" and 1.0f becomes "1". Even the largest float
// has 39 digits, so 64 characters suffice. to_chars writes no terminator, hence the length from
// r.ptr.
std::string float_text(float value) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  return std::string(buf, r.ptr);
}

Json to_json(const SpeechResult& r) { return answer_json(r); }

Result<SpeechResult> synthesize(const App& app, const std::string& text, const SynthOptions& options) {
  std::string spoken(trim_unicode_white_space(text));
  if (spoken.empty()) return AppError::bad_input("text is required");
  auto program = find_piper_program(app);
  if (!program) return tts_error("piper not installed — run voice_install_piper first");
  // An empty voice name counts as none given and selects the default.
  std::string voice_id = options.voice && !options.voice->empty() ? *options.voice : kDefaultVoice;
  auto voice = find_piper_voice(app, voice_id);
  if (!voice) return tts_error(fmt::format("voice `{}` not installed", voice_id));
  // Larger values make piper speak more slowly; 1.15 is a little slower than the voice's own pace.
  float scale = options.length_scale.value_or(1.15f);

  auto dir = private_temp_dir();
  if (!dir) return tts_error("tmp dir failed: " + dir.error().detail());
  fs::path out = unique_temp_path(*dir, "piper", "wav");
  // Made here (0600, new) so the program writes into a file that is ours alone.
  if (auto made = write_new_file(out, ""); !made) return tts_error("tmp dir failed: " + made.error().detail());

  auto started = std::chrono::steady_clock::now();
  runtime::ProcessRequest request;
  request.program = program->native();
  request.args = {"--model", voice->native(), "--output_file", out.native(), "--length-scale", float_text(scale)};
  // Runs in the program's own folder; a bare name without a parent path uses the temporary folder
  // instead.
  request.cwd = program->has_parent_path() ? program->parent_path().native() : dir->native();
  request.input = spoken;
  request.timeout = kPiperLimit;
  auto run = runtime::run_process(request);

  using F = runtime::ProcessResult::Failure;
  auto cleanup_fail = [&](std::string text) -> Result<SpeechResult> {
    remove_quietly(out);
    return tts_error(text);
  };
  if (run.failure == F::Spawn) return cleanup_fail("spawn piper failed: " + run.error);
  if (run.failure == F::Input) return cleanup_fail("write stdin failed: " + run.error);
  if (run.failure == F::Wait) return cleanup_fail("wait piper failed: " + run.error);
  if (run.status != 0) {
    std::string err = utf8::sanitize(run.err);
    return cleanup_fail(fmt::format("piper exited Some({}): {}", run.status, trim_unicode_white_space(err)));
  }
  auto wav = read_file(out);
  // Removed before the read result is checked, so a failed read leaves no file either.
  remove_quietly(out);
  if (!wav) return tts_error("read wav failed: " + wav.error().detail());

  SpeechResult r;
  r.audio_base64 = base64_encode(*wav);
  // This is the time spent from before the launch to after the encoding, not the playing time of
  // the audio.
  r.duration_ms = static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count());
  return r;
}

}  // namespace quillo::voice
