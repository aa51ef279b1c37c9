#pragma once
// Where the speech programs, the speech-to-text model and the voice live, how each is found, and
// the two status records. Lookups never fail and never create folders; nothing is cached.
#include <filesystem>
#include <optional>
#include <string>

#include "app/app.hpp"
#include "model/json.hpp"
#include "model/record_description.hpp"

namespace quillo::voice {

inline constexpr const char* kLogTarget = "quillo_lib::commands::voice";
inline constexpr const char* kWhisperProgram = "whisper-cli";
inline constexpr const char* kPiperProgram = "piper";
inline constexpr const char* kDefaultModel = "ggml-base.en.bin";
inline constexpr const char* kDefaultVoice = "en_US-lessac-medium";

// What the lookups read of the environment. The app reads the process's; tests register their own.
struct VoiceEnv {
  std::optional<std::string> whisper_bin;  // QUILLO_WHISPER_BIN
  std::optional<std::string> piper_bin;    // QUILLO_PIPER_BIN
  std::optional<std::string> home;         // HOME
  std::optional<std::string> path;         // PATH
  static VoiceEnv from_process();
};
VoiceEnv voice_env(const App& app);

std::filesystem::path voice_dir(const App& app);
std::filesystem::path whisper_dir(const App& app);
std::filesystem::path piper_dir(const App& app);

std::optional<std::filesystem::path> find_whisper_program(const App& app);
std::optional<std::filesystem::path> find_whisper_model(const App& app);
std::optional<std::filesystem::path> find_piper_program(const App& app);
std::optional<std::filesystem::path> find_piper_voice(const App& app, const std::string& voice_id);

// A regular file (links followed).
bool regular_file_at(const std::filesystem::path& path);

struct WhisperStatus {
  bool installed = false;
  std::optional<std::string> binary_path;
  std::optional<std::string> model_id;
  std::optional<std::string> model_path;
  // How to provide the program when it is missing (it is not downloadable for Linux).
  std::optional<std::string> program_hint;
};

struct PiperStatus {
  bool installed = false;
  std::optional<std::string> binary_path;
  std::optional<std::string> voice_id;
  std::optional<std::string> voice_path;
};

WhisperStatus whisper_status(const App& app);
PiperStatus piper_status(const App& app);
Json to_json(const WhisperStatus& s);
Json to_json(const PiperStatus& s);

// The path as text, with anything that is not UTF-8 replaced.
std::string display(const std::filesystem::path& path);

}  // namespace quillo::voice

namespace quillo {
QUILLO_DESCRIBE_AS(voice::WhisperStatus, WhisperStatus, QUILLO_MEMBER(voice::WhisperStatus, installed),
                   QUILLO_MEMBER(voice::WhisperStatus, binary_path), QUILLO_MEMBER(voice::WhisperStatus, model_id),
                   QUILLO_MEMBER(voice::WhisperStatus, model_path), QUILLO_MEMBER(voice::WhisperStatus, program_hint));
QUILLO_DESCRIBE_AS(voice::PiperStatus, PiperStatus, QUILLO_MEMBER(voice::PiperStatus, installed),
                   QUILLO_MEMBER(voice::PiperStatus, binary_path), QUILLO_MEMBER(voice::PiperStatus, voice_id),
                   QUILLO_MEMBER(voice::PiperStatus, voice_path));
}  // namespace quillo
