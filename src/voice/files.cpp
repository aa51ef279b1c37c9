/*
 * Finds the speech programs, the model and the voice by probing a fixed order of places on each
 * call, and turns the results into the two status records. A program is looked for at its
 * environment override, then in the app's own folder below the data directory, then on PATH; piper
 * has one more stop in the user's home. Models and voices are looked for in the app's folders
 * alone. The environment comes through voice_env, so a registered VoiceEnv steers the lookups that
 * read it.
 */
#include "voice/files.hpp"
#include "model/json_forms.hpp"

#include <sys/stat.h>

#include <array>
#include <cstdlib>

#include "model/utf8.hpp"
#include "runtime/process.hpp"

namespace quillo::voice {

namespace fs = std::filesystem;

namespace {

// Keeps an unset variable (nullopt) apart from one set to empty text; the lookups test for
// emptiness themselves.
std::optional<std::string> env_text(const char* name) {
  const char* v = std::getenv(name);
  if (!v) return std::nullopt;
  return std::string(v);
}

// An override counts only when it is valid text naming a regular file.
std::optional<fs::path> override_path(const std::optional<std::string>& value) {
  // A bad override is passed over in silence, and the search goes on to the next place.
  if (!value || value->empty() || !utf8::valid(*value)) return std::nullopt;
  fs::path p(*value);
  if (regular_file_at(p)) return p;
  return std::nullopt;
}

std::optional<fs::path> on_path(const App& app, const char* name) {
  auto found = runtime::find_on_path(name, voice_env(app).path);
  if (!found) return std::nullopt;
  return fs::path(*found);
}

}  // namespace

VoiceEnv VoiceEnv::from_process() {
  return {env_text("QUILLO_WHISPER_BIN"), env_text("QUILLO_PIPER_BIN"), env_text("HOME"), env_text("PATH")};
}

VoiceEnv voice_env(const App& app) {
  // A registered record replaces the process environment as a whole: a field left unset in it is
  // not filled in from the process.
  if (auto registered = app.state<VoiceEnv>()) return *registered;
  return VoiceEnv::from_process();
}

bool regular_file_at(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// For showing only: once bytes were replaced, the text no longer names the file.
std::string display(const fs::path& path) { return utf8::sanitize(path.native()); }

fs::path voice_dir(const App& app) { return app.data_dir / "voice"; }
fs::path whisper_dir(const App& app) { return voice_dir(app) / "whisper"; }
fs::path piper_dir(const App& app) { return voice_dir(app) / "piper"; }

std::optional<fs::path> find_whisper_program(const App& app) {
  if (auto p = override_path(voice_env(app).whisper_bin)) return p;
  fs::path local = whisper_dir(app) / kWhisperProgram;
  if (regular_file_at(local)) return local;
  return on_path(app, kWhisperProgram);
}

std::optional<fs::path> find_whisper_model(const App& app) {
  // In order of preference: with both the default and the tiny model present, the default one is
  // taken.
  static constexpr std::array<const char*, 3> kModels = {kDefaultModel, "ggml-tiny.en.bin", "ggml-small.en.bin"};
  fs::path dir = whisper_dir(app) / "models";
  for (const char* name : kModels) {
    if (regular_file_at(dir / name)) return dir / name;
  }
  return std::nullopt;
}

std::optional<fs::path> find_piper_program(const App& app) {
  VoiceEnv env = voice_env(app);
  if (auto p = override_path(env.piper_bin)) return p;
  fs::path local = piper_dir(app) / kPiperProgram;
  if (regular_file_at(local)) return local;
  // This folder is tried even when PATH does not list it.
  if (env.home && !env.home->empty()) {
    fs::path user = fs::path(*env.home) / ".local" / "bin" / kPiperProgram;
    if (regular_file_at(user)) return user;
  }
  return on_path(app, kPiperProgram);
}

std::optional<fs::path> find_piper_voice(const App& app, const std::string& voice_id) {
  // A voice id is a file name in the voice folder, never a path.
  if (voice_id.empty() || voice_id.find('/') != std::string::npos || voice_id == "." || voice_id == "..")
    return std::nullopt;
  fs::path p = piper_dir(app) / "models" / (voice_id + ".onnx");
  if (regular_file_at(p)) return p;
  return std::nullopt;
}

WhisperStatus whisper_status(const App& app) {
  WhisperStatus s;
  auto bin = find_whisper_program(app);
  auto model = find_whisper_model(app);
  // Both parts are needed. With only one found, its path is still reported while installed stays
  // false.
  s.installed = bin && model;
  if (bin) s.binary_path = display(*bin);
  if (model) {
    s.model_id = model->filename().native();  // the file found, tiny or small as well
    s.model_path = display(*model);
  }
  // The hint hangs on the program alone; a missing model gives none, since install_whisper
  // downloads it.
  if (!bin) {
    s.program_hint =
        "Set up builds whisper.cpp's whisper-cli from its source when CMake and a C/C++ compiler are installed "
        "(sudo apt install cmake g++ make); or put whisper-cli on your PATH or set QUILLO_WHISPER_BIN to its full "
        "path, then check again.";
  }
  return s;
}

PiperStatus piper_status(const App& app) {
  PiperStatus s;
  auto bin = find_piper_program(app);
  auto voice = find_piper_voice(app, kDefaultVoice);
  s.installed = bin && voice;
  if (bin) s.binary_path = display(*bin);
  if (voice) {
    s.voice_id = kDefaultVoice;
    s.voice_path = display(*voice);
  }
  return s;
}

Json to_json(const WhisperStatus& s) { return answer_json(s); }

Json to_json(const PiperStatus& s) { return answer_json(s); }

}  // namespace quillo::voice
