#include "voice/install.hpp"

#include <fcntl.h>
#include <unistd.h>
#include <openssl/evp.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include <fmt/format.h>

#include "log/log.hpp"
#include "net/http.hpp"
#include "platform/archive.hpp"

namespace quillo::voice {

namespace fs = std::filesystem;

namespace {

constexpr const char* kPiperRelease = "2023.11.14-2";
#if defined(__aarch64__)
constexpr const char* kPiperArchive = "piper_linux_aarch64.tar.gz";
#else
constexpr const char* kPiperArchive = "piper_linux_x86_64.tar.gz";
#endif

AppError text_error(std::string text) { return AppError::io(std::move(text)); }

std::mutex& whisper_install_mu() {
  static std::mutex mu;
  return mu;
}
std::mutex& piper_install_mu() {
  static std::mutex mu;
  return mu;
}

}  // namespace

VoiceSources VoiceSources::builtin() {
  VoiceSources s;
  s.whisper_model = {"https://huggingface.co/ggerganov/whisper.cpp/resolve/main/ggml-base.en.bin",
                     "a03779c86df3323075f5e796cb2ce5029f00ec8869eee3fdfb897afe36c6d002", 200ull << 20};
  s.piper_archive = {fmt::format("https://github.com/rhasspy/piper/releases/download/{}/{}", kPiperRelease, kPiperArchive),
                     "", 100ull << 20};
  std::string voice_base = "https://huggingface.co/rhasspy/piper-voices/resolve/main/en/en_US/lessac/medium";
  s.piper_voice = {fmt::format("{}/{}.onnx", voice_base, kDefaultVoice), "", 150ull << 20};
  s.piper_voice_config = {fmt::format("{}/{}.onnx.json", voice_base, kDefaultVoice), "", 1ull << 20};
  return s;
}

VoiceSources voice_sources(const App& app) {
  if (auto registered = app.state<VoiceSources>()) return *registered;
  return VoiceSources::builtin();
}

std::string sha256_hex(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &len, EVP_sha256(), nullptr);
  std::string out;
  for (unsigned i = 0; i < len; ++i) out += fmt::format("{:02x}", digest[i]);
  return out;
}

Result<std::string> download_bytes(const App& app, const PinnedDownload& pin) {
  // Nothing unchecked is fetched, let alone unpacked or run.
  if (pin.sha256.empty())
    return text_error(fmt::format("download `{}`: no checksum is pinned for this file, so it is not downloaded", pin.url));
  net::Options options;
  options.follow_redirects = true;
  options.https_only = true;
  options.ca_file = voice_sources(app).ca_file.value_or("");
  options.max_body_bytes = pin.max_bytes;
  options.low_speed_bytes = 1024;
  options.low_speed_time = std::chrono::seconds(30);
  net::Client http(options);
  auto response = http.send({.method = "GET", .url = pin.url, .headers = {{"User-Agent", "quillo/1.0"}}, .body = {}});
  if (!response) return text_error(fmt::format("download `{}`: {}", pin.url, response.error().detail()));
  if (!net::is_success(response->status))
    return text_error(fmt::format("download `{}` HTTP {}", pin.url, net::status_text(response->status)));
  if (sha256_hex(response->body) != pin.sha256)
    return text_error(fmt::format("download `{}`: checksum mismatch", pin.url));
  return std::move(response->body);
}

Status write_file_via_part(const fs::path& destination, std::string_view bytes) {
  std::string leaf = destination.filename().native();
  fs::path part = destination.parent_path() / ((leaf.empty() ? std::string("tmp") : leaf) + ".part");
  int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return text_error(fmt::format("[voice-tts] write {}: {}", display(part), std::strerror(errno)));
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int err = errno;
      ::close(fd);
      return text_error(fmt::format("[voice-tts] write {}: {}", display(part), std::strerror(err)));
    }
    done += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) return text_error(fmt::format("[voice-tts] write {}: {}", display(part), std::strerror(errno)));
  if (::rename(part.c_str(), destination.c_str()) != 0)
    return text_error(fmt::format("[voice-tts] rename {}: {}", display(destination), std::strerror(errno)));
  return {};
}

Result<WhisperStatus> install_whisper(const App& app) {
  std::lock_guard lock(whisper_install_mu());
  auto status = whisper_status(app);
  if (status.installed) return status;
  // No build of the program is published for Linux: the status says how to provide it.
  fs::path models = whisper_dir(app) / "models";
  fs::path model = models / kDefaultModel;
  if (!regular_file_at(model)) {
    auto pin = voice_sources(app).whisper_model;
    log::info(kLogTarget, fmt::format("[voice-stt] downloading whisper model from {}", pin.url));
    auto bytes = QTRY(download_bytes(app, pin));
    std::error_code ec;
    fs::create_directories(models, ec);
    if (ec) return text_error(fmt::format("[voice-stt] mkdir models: {}", ec.message()));
    QTRY(write_file_via_part(model, bytes));
  }
  return whisper_status(app);
}

Result<PiperStatus> install_piper(const App& app) {
  std::lock_guard lock(piper_install_mu());
  auto status = piper_status(app);
  if (status.installed) return status;
  VoiceSources sources = voice_sources(app);
  fs::path dir = piper_dir(app);
  fs::path models = dir / "models";
  auto make_models = [&]() -> Status {
    std::error_code ec;
    fs::create_directories(models, ec);
    if (ec) return text_error(fmt::format("[voice-tts] create dir failed: {}", ec.message()));
    return {};
  };

  if (!find_piper_program(app)) {
    if (sources.piper_archive.sha256.empty())
      return text_error(fmt::format(
          "[voice-tts] no checksum is pinned for the piper download `{}`, so it is not installed: put the piper "
          "program on your PATH or set QUILLO_PIPER_BIN to its full path",
          sources.piper_archive.url));
    log::info(kLogTarget, fmt::format("[voice-tts] downloading piper from {}", sources.piper_archive.url));
    auto archive = QTRY(download_bytes(app, sources.piper_archive));
    QTRY(make_models());
    auto strip_top = [](const std::string& name) -> std::string {
      if (name == "piper") return "";
      if (name.starts_with("piper/")) return name.substr(6);
      return name;
    };
    QTRY(platform::unpack_archive(archive, dir, strip_top, "[voice-tts]"));
    if (!regular_file_at(dir / kPiperProgram))
      return text_error("[voice-tts] piper binary missing after extract — archive layout changed");
  }

  fs::path onnx = models / (std::string(kDefaultVoice) + ".onnx");
  fs::path config = models / (std::string(kDefaultVoice) + ".onnx.json");
  if (!regular_file_at(onnx)) {
    log::info(kLogTarget, fmt::format("[voice-tts] downloading voice from {}", sources.piper_voice.url));
    auto bytes = QTRY(download_bytes(app, sources.piper_voice));
    QTRY(make_models());
    QTRY(write_file_via_part(onnx, bytes));
  }
  if (!regular_file_at(config)) {
    log::info(kLogTarget, fmt::format("[voice-tts] downloading voice config from {}", sources.piper_voice_config.url));
    auto bytes = QTRY(download_bytes(app, sources.piper_voice_config));
    QTRY(make_models());
    QTRY(write_file_via_part(config, bytes));
  }
  return piper_status(app);
}

}  // namespace quillo::voice
