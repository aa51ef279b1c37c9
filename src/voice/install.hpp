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
  std::uint64_t size = 0;  // the exact byte count when it is pinned too; 0 when only the digest is
};

// Where the pieces come from. The app uses the built-in pins; tests register their own (with a
// certificate authority of their own).
struct VoiceSources {
  PinnedDownload whisper_model;
  PinnedDownload whisper_source;  // the source release whisper-cli is built from
  PinnedDownload piper_archive;
  PinnedDownload piper_voice;
  PinnedDownload piper_voice_config;
  std::optional<std::string> ca_file;
  static VoiceSources builtin();
};
VoiceSources voice_sources(const App& app);

// The body, checked against the pin. Texts: "download `{url}`: {error}",
// "download `{url}` HTTP {status}", "download `{url}`: size mismatch ...",
// "download `{url}`: checksum mismatch". A refused body is dropped, never written.
Result<std::string> download_bytes(const App& app, const PinnedDownload& pin);

// Writes `bytes` to "<destination>.part" and renames it into place.
Status write_file_via_part(const std::filesystem::path& destination, std::string_view bytes);

// The programs a whisper-cli build needs, as found on the lookups' PATH.
struct BuildTools {
  std::string cmake;
  std::string cxx;
  std::string cc;
  std::string ninja;  // empty: CMake's default generator (make)
};
// The missing ones by package name ("cmake g++"), or none when a build can run.
std::optional<std::string> missing_build_tools(const App& app, BuildTools* found = nullptr);

// Builds whisper-cli from the pinned source release when it is missing (needs CMake and a
// C/C++ compiler), then fetches the model.
Result<WhisperStatus> install_whisper(const App& app);
Result<PiperStatus> install_piper(const App& app);

std::string sha256_hex(std::string_view bytes);

}  // namespace quillo::voice
