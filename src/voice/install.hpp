#pragma once
// Installing the speech programs, the model and the voice from pinned downloads: https only
// (redirects too), TLS verified, a size cap, a low-speed abort, and the SHA-256 checked before
// anything is written, unpacked or run. Blocking; failures are the commands' error texts.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/app.hpp"
#include "model/error.hpp"
#include "voice/files.hpp"

namespace quillo::voice {

struct PinnedDownload {
  std::string url;
  std::string sha256;  // lower-case hex; empty means not pinned, which is refused
  std::uint64_t max_bytes = 0;
};

// Where the pieces come from. The app uses the built-in pins; tests register their own (with a
// certificate authority of their own).
struct VoiceSources {
  PinnedDownload whisper_model;
  PinnedDownload piper_archive;
  PinnedDownload piper_voice;
  PinnedDownload piper_voice_config;
  std::optional<std::string> ca_file;
  static VoiceSources builtin();
};
VoiceSources voice_sources(const App& app);

// The body, checked against the pin. Texts: "download `{url}`: {error}",
// "download `{url}` HTTP {status}", "download `{url}`: checksum mismatch".
Result<std::string> download_bytes(const App& app, const PinnedDownload& pin);

// Writes `bytes` to "<destination>.part" and renames it into place.
Status write_file_via_part(const std::filesystem::path& destination, std::string_view bytes);

Result<WhisperStatus> install_whisper(const App& app);
Result<PiperStatus> install_piper(const App& app);

std::string sha256_hex(std::string_view bytes);

}  // namespace quillo::voice
