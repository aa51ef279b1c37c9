/*
 * Connects the page to speech recognition, speech synthesis, the installation of both engines and
 * the microphone. Dictation takes two calls: voice_record_start begins a recording in the shared
 * RecorderState, and voice_record_stop_transcribe takes it out, checks it, folds it to mono and
 * encodes it as WAV. From there it follows the same path as audio sent by the page, through
 * voice::transcribe_audio. Synthesis reads its text and its options in two separate steps.
 */
#include "commands/voice.hpp"

#include <fmt/format.h>

#include "ipc/args_reader.hpp"
#include "ipc/table.hpp"
#include "log/log.hpp"
#include "model/json_forms.hpp"
#include "model/base64.hpp"
#include "platform/audio.hpp"
#include "runtime/process.hpp"
#include "voice/files.hpp"
#include "voice/install.hpp"
#include "voice/recorder.hpp"
#include "voice/stt.hpp"
#include "voice/tts.hpp"
#include "voice/wav.hpp"

namespace quillo {

struct InputDeviceInfo {
  std::string name;
  bool is_default = false;
};
QUILLO_DESCRIBE(InputDeviceInfo, QUILLO_MEMBER(InputDeviceInfo, name), QUILLO_MEMBER(InputDeviceInfo, is_default));
struct LanguageArgs {
  OptStr language;
};
QUILLO_DESCRIBE_CALL(LanguageArgs, QUILLO_ARG(LanguageArgs, language, "language"));
struct TranscribeArgs {
  std::string audio_base64;
  std::string mime_type;
  OptStr language;
};
QUILLO_DESCRIBE_CALL(TranscribeArgs, QUILLO_ARG(TranscribeArgs, audio_base64, "audioBase64"),
                     QUILLO_ARG(TranscribeArgs, mime_type, "mimeType"), QUILLO_ARG(TranscribeArgs, language, "language"));
// `opts` is read by read_synth_options, which refuses its members one by one.
struct SynthesizeArgs {
  std::string text;
  ReadByHand<std::optional<PiperSynthOptions>> opts;
};
QUILLO_DESCRIBE_CALL(SynthesizeArgs, QUILLO_ARG(SynthesizeArgs, text, "text"), QUILLO_ARG(SynthesizeArgs, opts, "opts"));

namespace {

// Lowest RMS level of the mono signal that is still transcribed. The test is a strict less-than:
// 0.004 is refused, exactly 0.005 passes.
constexpr float kSilenceLevel = 0.005f;

AppError command_stt_error(std::string text) { return AppError::io("[voice-stt] " + text); }

std::shared_ptr<platform::AudioInput> audio_input(const CallContext& ctx) {
  return required_state<platform::AudioInput>(ctx, "audio");
}

Result<Json> voice_check_whisper(CallContext& ctx, const Json&) { return voice::to_json(voice::whisper_status(ctx.app)); }
Result<Json> voice_check_piper(CallContext& ctx, const Json&) { return voice::to_json(voice::piper_status(ctx.app)); }

Result<Json> voice_record_start(CallContext& ctx, const Json&) {
  auto state = required_state<voice::RecorderState>(ctx, "recorder");
  return answer_json(QTRY(voice::start_recording(ctx.app, *state, audio_input(ctx))));
}

Result<Json> voice_list_input_devices(CallContext& ctx, const Json&) {
  auto input = audio_input(ctx);
  // Stays empty when the system reports no default input; the list is then still returned, with no
  // device marked as default.
  std::optional<std::string> default_name;
  if (auto d = input->default_input()) default_name = d->name;
  auto devices = input->input_devices();
  if (!devices) return command_stt_error("list input devices: " + devices.error().detail());
  std::vector<InputDeviceInfo> out;
  // Devices are compared with the default by name, the same text the page is given.
  for (const auto& d : *devices) out.push_back({d.name, default_name && *default_name == d.name});
  return answer_json(out);
}

Result<Json> voice_record_stop_transcribe(CallContext& ctx, const Json& args) {
  // Read before the recording is stopped, so arguments that cannot be read leave the recording
  // running.
  auto language = read_call_args<LanguageArgs>(ctx, args).language;
  auto state = required_state<voice::RecorderState>(ctx, "recorder");
  auto taken = QTRY(voice::stop_recording(*state));
  // A capped recording is refused as a whole instead of being transcribed up to the cut. The limit
  // is kept in seconds and shown in whole minutes, so 300 would read as 5.
  if (taken.capped) {
    return command_stt_error(fmt::format("the recording reached the {}-minute limit and was stopped — dictate in shorter parts",
                                 voice::kMaxRecordingSeconds / 60));
  }
  // Tested ahead of the level, so a capture with no data gets the hint about permission and not
  // the one about a muted microphone.
  if (taken.samples.empty()) return command_stt_error("captured 0 samples — check mic permission");
  auto mono = voice::fold_to_mono(taken.samples, taken.channels);
  taken.samples = {};
  float level = voice::rms_level(mono);
  // Counted on the mono samples, since interleaved stereo would give twice the time: 48000 mono
  // samples at 16000 per second are 3 seconds. The maximum with 1 avoids a division by zero if the
  // rate is reported as 0.
  float duration = static_cast<float>(mono.size()) / static_cast<float>(std::max<std::uint32_t>(taken.sample_rate, 1));
  // Logged ahead of the silence test, so a refused capture still leaves its figures in the log.
  log::info(voice::kLogTarget, fmt::format("[voice-stt] capture: samples={} duration={:.2f}s sample_rate={} rms={:.5f}",
                                           mono.size(), duration, taken.sample_rate, level));
  if (level < kSilenceLevel) {
    return command_stt_error(fmt::format(
        "mic captured near-silence (rms {:.4f}). The microphone may be muted, turned down or not the one you speak "
        "into — check your desktop's sound settings (click \"Open Mic Settings\" in Settings → Integrations for a "
        "one-click jump) or choose another microphone there.",
        level));
  }
  // transcribe_audio takes base64 text, the form in which the page sends its own audio, so the
  // capture is put into that form too. The WAV is written with the rate of the capture; nothing is
  // resampled here.
  std::string b64 = base64_encode(voice::encode_wav16(mono, taken.sample_rate));
  mono = {};
  auto result = QTRY(voice::transcribe_audio(ctx.app, b64, "audio/wav", language));
  return voice::to_json(result);
}

Result<Json> voice_transcribe(CallContext& ctx, const Json& args) {
  auto [audio, mime, language] = read_call_args<TranscribeArgs>(ctx, args);
  auto result = QTRY(voice::transcribe_audio(ctx.app, audio, mime, language));
  return voice::to_json(result);
}

// Members that are absent or null keep the defaults of SynthOptions, and a null opts keeps them
// all. {"voice": null, "length_scale": 1.2} changes the length scale alone. Members with other
// names are ignored.
voice::SynthOptions read_synth_options(const CallContext& ctx, const Json& args) {
  voice::SynthOptions options;
  Json opts = ArgsReader(ctx, args).json_value("opts");
  if (opts.is_null()) return options;
  if (!opts.is_object()) throw ArgError(invalid_args_message(ctx.command, "opts", "expected an object or null"));
  try {
    if (auto it = opts.find("voice"); it != opts.end() && !it->is_null()) options.voice = read_json<std::string>(*it);
    if (auto it = opts.find("length_scale"); it != opts.end() && !it->is_null())
      options.length_scale = read_json<float>(*it);
  } catch (const JsonReadError& e) {
    // Turned into an ArgError so that the message names the command and the argument, as it does
    // when opts is not an object.
    throw ArgError(invalid_args_message(ctx.command, "opts", e.what()));
  }
  return options;
}

Result<Json> voice_synthesize(CallContext& ctx, const Json& args) {
  auto text = read_call_args<SynthesizeArgs>(ctx, args).text;
  // A second pass over the same args: the first one yields the text, and opts is left to
  // read_synth_options.
  auto options = read_synth_options(ctx, args);
  return voice::to_json(QTRY(voice::synthesize(ctx.app, text, options)));
}

Result<Json> voice_install_whisper(CallContext& ctx, const Json&) {
  return voice::to_json(QTRY(voice::install_whisper(ctx.app)));
}

Result<Json> voice_install_piper(CallContext& ctx, const Json&) { return voice::to_json(QTRY(voice::install_piper(ctx.app))); }

// Asks the system for nothing and answers null, so a page that calls it before recording simply
// carries on.
Result<Json> voice_request_mic_permission(CallContext&, const Json&) { return Json(); }

// The desktop's sound settings: GNOME's panel, else the PulseAudio mixer.
Result<Json> voice_open_mic_settings(CallContext& ctx, const Json&) {
  auto path = voice::voice_env(ctx.app).path;
  struct Candidate {
    const char* program;
    std::vector<std::string> args;
  };
  // In order of preference; the arguments are meant to open the sound page of the one and a given
  // tab of the other.
  const Candidate candidates[] = {{"gnome-control-center", {"sound"}}, {"pavucontrol", {"--tab=4"}}};
  for (const auto& c : candidates) {
    auto found = runtime::find_on_path(c.program, path);
    if (!found) continue;
    // The first program found decides the outcome. If it fails to start, that error is returned
    // and the next candidate is not tried. Success means the program was started; it runs detached
    // and its exit is not awaited.
    if (auto started = runtime::spawn_detached(*found, c.args); !started)
      return AppError::io("open privacy pane: " + started.error().detail());
    return Json();
  }
  return AppError::io("open privacy pane: no sound settings program found (install gnome-control-center or pavucontrol)");
}

}  // namespace

// Commands that record, list devices, install an engine, transcribe or synthesise run as Blocking,
// while the two status checks run as Task.
void register_voice_commands(CommandTable& t) {
  t.add("voice_check_piper", RunMode::Task, voice_check_piper).takes().answers<voice::PiperStatus>();
  t.add("voice_install_piper", RunMode::Blocking, voice_install_piper).takes().answers<voice::PiperStatus>();
  t.add("voice_synthesize", RunMode::Blocking, voice_synthesize).takes<SynthesizeArgs>().answers<voice::SpeechResult>();
  t.add("voice_transcribe", RunMode::Blocking, voice_transcribe).takes<TranscribeArgs>().answers<voice::TranscribeResult>();
  t.add("voice_record_start", RunMode::Blocking, voice_record_start).takes().answers<voice::RecordingStarted>();
  t.add("voice_record_stop_transcribe", RunMode::Blocking, voice_record_stop_transcribe).takes<LanguageArgs>().answers<voice::TranscribeResult>();
  t.add("voice_check_whisper", RunMode::Task, voice_check_whisper).takes().answers<voice::WhisperStatus>();
  t.add("voice_install_whisper", RunMode::Blocking, voice_install_whisper).takes().answers<voice::WhisperStatus>();
  t.add("voice_list_input_devices", RunMode::Blocking, voice_list_input_devices).takes().answers<std::vector<InputDeviceInfo>>();
  t.add("voice_open_mic_settings", RunMode::Blocking, voice_open_mic_settings).takes().answers<std::nullptr_t>();
  t.add("voice_request_mic_permission", RunMode::Task, voice_request_mic_permission).takes().answers<std::nullptr_t>();
}

}  // namespace quillo
