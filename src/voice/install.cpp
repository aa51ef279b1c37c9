/*
 * Installs the speech programs, the model and the voice on demand. Each installer takes its own
 * lock, asks the status lookup what is there, fetches what it finds missing and answers with a
 * fresh status. Downloads pass through download_bytes, which compares them with a pinned SHA-256
 * before handing them on, so unpacking, building and writing start from matched bytes. The model,
 * the voice files and the built whisper-cli reach their final names by a rename from a ".part"
 * file, because the lookups take a regular file at the final name as installed; the piper archive
 * is unpacked straight into its folder.
 */
#include "voice/install.hpp"

#include <fcntl.h>
#include <unistd.h>
#include <openssl/evp.h>

#include <cerrno>
#include <cstring>
#include <algorithm>
#include <mutex>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "log/log.hpp"
#include "net/http.hpp"
#include "platform/archive.hpp"
#include "runtime/process.hpp"

namespace quillo::voice {

namespace fs = std::filesystem;

namespace {

// Goes into the download URL. The checksum and size below belong to one file of this release, so
// all of them have to change together.
constexpr const char* kPiperRelease = "2023.11.14-2";
#if defined(__aarch64__)
// No figures of this release file are pinned: it is refused until they are.
constexpr const char* kPiperArchive = "piper_linux_aarch64.tar.gz";
constexpr const char* kPiperArchiveSha256 = "";
constexpr std::uint64_t kPiperArchiveSize = 0;
#else
constexpr const char* kPiperArchive = "piper_linux_x86_64.tar.gz";
constexpr const char* kPiperArchiveSha256 = "a50cb45f355b7af1f6d758c1b360717877ba0a398cc8cbe6d2a7a3a26e225992";
// The exact length in bytes, compared for equality with what arrives.
constexpr std::uint64_t kPiperArchiveSize = 26'460'462;
#endif
// Changing this tag also means changing the source checksum in VoiceSources::builtin. The folder
// name inside the archive may change freely, as any top folder is stripped.
constexpr const char* kWhisperRelease = "v1.7.6";

AppError text_error(std::string text) { return AppError::io(std::move(text)); }

// A function's static is made on first use, even when threads race for it. The two installers have
// a mutex each, so a long whisper build does not hold up a piper install.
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
  // The figure after the checksum is a ceiling on the body, not the expected length: 200 << 20 is
  // 209,715,200 bytes. Where a second figure follows, it is the exact size.
  s.whisper_model = {"https://huggingface.co/ggerganov/whisper.cpp/resolve/main/ggml-base.en.bin",
                     "a03779c86df3323075f5e796cb2ce5029f00ec8869eee3fdfb897afe36c6d002", 200ull << 20};
  s.whisper_source = {fmt::format("https://github.com/ggml-org/whisper.cpp/archive/refs/tags/{}.tar.gz", kWhisperRelease),
                      "166140e9a6d8a36f787a2bd77f8f44dd64874f12dd8359ff7c1f4f9acb86202e", 100ull << 20};
  s.piper_archive = {fmt::format("https://github.com/rhasspy/piper/releases/download/{}/{}", kPiperRelease, kPiperArchive),
                     kPiperArchiveSha256, 100ull << 20, kPiperArchiveSize};
  std::string voice_base = "https://huggingface.co/rhasspy/piper-voices/resolve/main/en/en_US/lessac/medium";
  s.piper_voice = {fmt::format("{}/{}.onnx", voice_base, kDefaultVoice),
                   "5efe09e69902187827af646e1a6e9d269dee769f9877d17b16b1b46eeaaf019f", 150ull << 20, 63'201'294};
  s.piper_voice_config = {fmt::format("{}/{}.onnx.json", voice_base, kDefaultVoice),
                          "efe19c417bed055f2d69908248c6ba650fa135bc868b0e6abb3da181dab690a0", 1ull << 20, 4'885};
  return s;
}

VoiceSources voice_sources(const App& app) {
  // Registered sources replace the built-in ones as a whole, with their own URLs, checksums and CA
  // file.
  if (auto registered = app.state<VoiceSources>()) return *registered;
  return VoiceSources::builtin();
}

std::string sha256_hex(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &len, EVP_sha256(), nullptr);
  std::string out;
  // Two lower-case digits for each byte, so 0x0a gives "0a" and the whole text has 64 characters.
  // Pins are compared as text and must be written in lower case too.
  for (unsigned i = 0; i < len; ++i) out += fmt::format("{:02x}", digest[i]);
  return out;
}

// Holds the whole body in memory and returns it only after the status, the size and the checksum
// have passed, in that order. Callers can therefore unpack or write the result without checking it
// again.
Result<std::string> download_bytes(const App& app, const PinnedDownload& pin) {
  // Nothing unchecked is fetched, let alone unpacked or run.
  if (pin.sha256.empty())
    return text_error(fmt::format("download `{}`: no checksum is pinned for this file, so it is not downloaded", pin.url));
  net::Options options;
  // GitHub answers release links with a redirect to the host that holds the file; without
  // following it, the status check below would turn the download down.
  options.follow_redirects = true;
  options.https_only = true;
  options.ca_file = voice_sources(app).ca_file.value_or("");
  options.max_body_bytes = pin.max_bytes;
  // The limit is on slowness, not on total time, so a large file may take as long as it needs on a
  // slow but steady line.
  options.low_speed_bytes = 1024;
  options.low_speed_time = std::chrono::seconds(30);
  net::Client http(options);
  auto response = http.send({.method = "GET", .url = pin.url, .headers = {{"User-Agent", "quillo/1.0"}}, .body = {}});
  if (!response) return text_error(fmt::format("download `{}`: {}", pin.url, response.error().detail()));
  if (!net::is_success(response->status))
    return text_error(fmt::format("download `{}` HTTP {}", pin.url, net::status_text(response->status)));
  // A pinned size of 0 means that none is known, and the checksum alone decides. Otherwise a
  // cut-off body is reported here with both lengths, which says more than a checksum mismatch.
  if (pin.size != 0 && response->body.size() != pin.size)
    return text_error(fmt::format("download `{}`: size mismatch: {} bytes arrived, {} are pinned", pin.url,
                                  response->body.size(), pin.size));
  if (sha256_hex(response->body) != pin.sha256)
    return text_error(fmt::format("download `{}`: checksum mismatch", pin.url));
  return std::move(response->body);
}

// Writes beside the destination and renames at the end, so a write that breaks off leaves at most
// a ".part" file and any earlier destination untouched. The parent folder must exist already.
Status write_file_via_part(const fs::path& destination, std::string_view bytes) {
  std::string leaf = destination.filename().native();
  fs::path part = destination.parent_path() / ((leaf.empty() ? std::string("tmp") : leaf) + ".part");
  // O_TRUNC clears what an interrupted attempt left behind. O_NOFOLLOW makes the open fail when
  // the ".part" name is a symbolic link, instead of writing to the link's target.
  int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return text_error(fmt::format("[voice-tts] write {}: {}", display(part), std::strerror(errno)));
  std::size_t done = 0;
  while (done < bytes.size()) {
    // write may take fewer bytes than offered, so the loop goes on from `done`; a call interrupted
    // by a signal is simply repeated.
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Kept before close, which may overwrite errno.
      int err = errno;
      ::close(fd);
      return text_error(fmt::format("[voice-tts] write {}: {}", display(part), std::strerror(err)));
    }
    done += static_cast<std::size_t>(n);
  }
  // Some file systems report a failed write only at close, so this has to succeed before the
  // rename.
  if (::close(fd) != 0) return text_error(fmt::format("[voice-tts] write {}: {}", display(part), std::strerror(errno)));
  // Both names are in one folder, hence on one file system, where rename swaps the file in as a
  // single step.
  if (::rename(part.c_str(), destination.c_str()) != 0)
    return text_error(fmt::format("[voice-tts] rename {}: {}", display(destination), std::strerror(errno)));
  return {};
}

// Returns nullopt when the build can go ahead, otherwise the missing names separated by spaces,
// such as "cmake make". `found` may be null; it is filled even when something is missing, and the
// fields of absent tools then stay as BuildTools sets them.
std::optional<std::string> missing_build_tools(const App& app, BuildTools* found) {
  const auto& path = voice_env(app).path;
  // The first name that is found wins, so the order of each list is the order of preference.
  auto first = [&](std::initializer_list<const char*> names) -> std::optional<std::string> {
    for (const char* n : names)
      if (auto p = runtime::find_on_path(n, path)) return p;
    return std::nullopt;
  };
  BuildTools tools;
  std::vector<std::string> missing;
  if (auto p = first({"cmake"})) tools.cmake = *p;
  else missing.push_back("cmake");
  if (auto p = first({"c++", "g++", "clang++"})) tools.cxx = *p;
  else missing.push_back("g++");
  if (auto p = first({"cc", "gcc", "clang"})) tools.cc = *p;
  else missing.push_back("gcc");
  // Ninja is optional and is not reported when make is there. The path of make is not kept,
  // because CMake finds it by itself when no generator is named.
  if (auto p = first({"ninja"})) tools.ninja = *p;
  else if (!first({"make", "gmake"})) missing.push_back("make");
  if (found) *found = tools;
  if (missing.empty()) return std::nullopt;
  std::string list;
  for (const auto& m : missing) list += (list.empty() ? "" : " ") + m;
  return list;
}

namespace {

// The tail of a build's output, for an error text (the whole log can run to megabytes).
std::string output_tail(const runtime::ProcessResult& r) {
  // Error output is put last, so it is what survives the cut: of 5,000 bytes the last 2,000
  // remain, behind "...".
  std::string all = r.out + r.err;
  constexpr std::size_t kTail = 2000;
  if (all.size() > kTail) all = "..." + all.substr(all.size() - kTail);
  return all;
}

// The command must hold at least the program. A process that could not be run to its end and one
// that exited with a non-zero status get different texts; only the latter carries the output's
// tail.
Status run_build_step(const std::vector<std::string>& command, const char* what) {
  runtime::ProcessRequest request;
  request.program = command.front();
  request.args.assign(command.begin() + 1, command.end());
  auto r = runtime::run_process(request);
  if (r.failure != runtime::ProcessResult::Failure::None)
    return text_error(fmt::format("[voice-stt] {}: {}", what, r.error));
  if (r.status != 0)
    return text_error(fmt::format("[voice-stt] {} failed (exit status {}): {}", what, r.status, output_tail(r)));
  return {};
}

// Downloads the pinned source release, builds whisper-cli with CMake in a folder of its own
// below the speech-to-text folder, and puts the program at the top of that folder. The build
// folder is removed afterwards, whatever happened.
Status build_whisper_program(const App& app, const BuildTools& tools) {
  PinnedDownload pin = voice_sources(app).whisper_source;
  log::info(kLogTarget, fmt::format("[voice-stt] downloading whisper.cpp source from {}", pin.url));
  // Fetched before any folder is touched, so a failed download leaves the disk as it was.
  auto archive = QTRY(download_bytes(app, pin));
  fs::path dir = whisper_dir(app);
  fs::path work = dir / "build-whisper-cli";
  std::error_code ec;
  // Clears the remains of a build that was cut short, so old sources or a stale CMake cache cannot
  // mix with the new ones.
  fs::remove_all(work, ec);
  fs::create_directories(work / "src", ec);
  if (ec) return text_error(fmt::format("[voice-stt] mkdir: {}", ec.message()));
  // Must be declared ahead of the steps below: QTRY returns early on failure, and the destructor
  // then removes the folder. It runs on success as well, so the program has to be copied out
  // before the function returns.
  struct Cleanup {
    fs::path path;
    ~Cleanup() {
      std::error_code ignored;
      fs::remove_all(path, ignored);
    }
  } cleanup{work};
  // The release's files sit below one top folder ("whisper.cpp-1.7.6/").
  auto strip_top = [](const std::string& name) -> std::string {
    // "whisper.cpp-1.7.6/CMakeLists.txt" becomes "CMakeLists.txt"; a name without a slash becomes
    // empty.
    auto slash = name.find('/');
    return slash == std::string::npos ? std::string() : name.substr(slash + 1);
  };
  QTRY(platform::unpack_archive(archive, work / "src", strip_top, "[voice-stt]"));
  fs::path build = work / "build";
  // Shared libraries are switched off because only the one program is copied out and the build
  // folder is then deleted; a whisper-cli linked to libraries in there could not start.
  std::vector<std::string> configure = {tools.cmake, "-S", (work / "src").native(), "-B", build.native(),
                                        "-DCMAKE_BUILD_TYPE=Release", "-DBUILD_SHARED_LIBS=OFF",
                                        "-DWHISPER_BUILD_TESTS=OFF", "-DWHISPER_BUILD_SERVER=OFF",
                                        "-DCMAKE_C_COMPILER=" + tools.cc, "-DCMAKE_CXX_COMPILER=" + tools.cxx};
  // Ninja is handed over by its full path, so CMake uses the one found through voice_env. Without
  // it CMake picks its default generator.
  if (!tools.ninja.empty()) {
    configure.push_back("-G");
    configure.push_back("Ninja");
    configure.push_back("-DCMAKE_MAKE_PROGRAM=" + tools.ninja);
  }
  log::info(kLogTarget, "[voice-stt] configuring whisper-cli with CMake");
  QTRY(run_build_step(configure, "cmake configure"));
  // hardware_concurrency may answer 0 when the count is unknown; at least one job is asked for.
  unsigned jobs = std::max(1u, std::thread::hardware_concurrency());
  log::info(kLogTarget, "[voice-stt] building whisper-cli");
  // Naming the target builds whisper-cli and what it depends on, not the other examples.
  // "--config" matters only to generators that hold several configurations.
  QTRY(run_build_step({tools.cmake, "--build", build.native(), "--config", "Release", "--target", kWhisperProgram,
                       "-j", std::to_string(jobs)},
                      "cmake build"));
  fs::path built;
  // The program may land in "bin" or at the top of the build tree; "bin" is tried first.
  for (const fs::path& candidate : {build / "bin" / kWhisperProgram, build / kWhisperProgram})
    if (regular_file_at(candidate)) {
      built = candidate;
      break;
    }
  if (built.empty()) return text_error("[voice-stt] the build finished but made no whisper-cli program");
  fs::path target = dir / kWhisperProgram;
  fs::path part = dir / (std::string(kWhisperProgram) + ".part");
  // Each step runs only if the one before left `ec` clear, so the first error is the one reported.
  // The mode is set before the rename, so the program is already executable when it appears under
  // its final name.
  fs::copy_file(built, part, fs::copy_options::overwrite_existing, ec);
  if (!ec) fs::permissions(part, fs::perms(0755), ec);
  if (!ec) fs::rename(part, target, ec);
  if (ec) return text_error(fmt::format("[voice-stt] install {}: {}", display(target), ec.message()));
  log::info(kLogTarget, fmt::format("[voice-stt] whisper-cli built into {}", display(target)));
  return {};
}

}  // namespace

Result<WhisperStatus> install_whisper(const App& app) {
  std::lock_guard lock(whisper_install_mu());
  // Read under the lock: a caller that waited for another install finds it finished here and
  // returns without building again.
  auto status = whisper_status(app);
  if (status.installed) return status;
  // No build of the program is published for Linux: it is built from the pinned source release
  // when the tools for it are present; otherwise the text says what to install.
  if (!find_whisper_program(app)) {
    BuildTools tools;
    if (auto missing = missing_build_tools(app, &tools))
      return text_error(fmt::format(
          "[voice-stt] whisper-cli is built from whisper.cpp's source with CMake, which needs a C/C++ compiler; "
          "missing: {}. Install them (sudo apt install cmake g++ make) and try again, or put whisper-cli on your "
          "PATH or set QUILLO_WHISPER_BIN to its full path",
          *missing));
    QTRY(build_whisper_program(app, tools));
    // Asks the same search that later callers use, so success here means that they will find the
    // program too.
    if (!find_whisper_program(app))
      return text_error("[voice-stt] whisper install reported success but no binary on $PATH");
  }
  fs::path models = whisper_dir(app) / "models";
  fs::path model = models / kDefaultModel;
  // Tests for the default model itself, not for any model. If only the small model is present and
  // the program was missing, the default one is still downloaded.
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
  // Also creates the piper folder above "models", which the archive is unpacked into. It is called
  // before each write because any of the pieces may be the first one missing; a folder that exists
  // already is no error.
  auto make_models = [&]() -> Status {
    std::error_code ec;
    fs::create_directories(models, ec);
    if (ec) return text_error(fmt::format("[voice-tts] create dir failed: {}", ec.message()));
    return {};
  };

  // A program found by override, in the home folder or on PATH counts as well, and then only the
  // voice files are fetched. The same skip spares the archive when an earlier call unpacked it but
  // failed on the voice.
  if (!find_piper_program(app)) {
    // download_bytes would refuse this too; testing here gives a text that tells the user what to
    // do instead.
    if (sources.piper_archive.sha256.empty())
      return text_error(fmt::format(
          "[voice-tts] no checksum is pinned for the piper download `{}`, so it is not installed: put the piper "
          "program on your PATH or set QUILLO_PIPER_BIN to its full path",
          sources.piper_archive.url));
    log::info(kLogTarget, fmt::format("[voice-tts] downloading piper from {}", sources.piper_archive.url));
    auto archive = QTRY(download_bytes(app, sources.piper_archive));
    QTRY(make_models());
    // "piper/piper" becomes "piper", which puts the program right where find_piper_program looks.
    // Unlike the whisper variant, names outside the "piper" folder are kept as they are.
    auto strip_top = [](const std::string& name) -> std::string {
      if (name == "piper") return "";
      if (name.starts_with("piper/")) return name.substr(6);
      return name;
    };
    QTRY(platform::unpack_archive(archive, dir, strip_top, "[voice-tts]"));
    // Checks the exact place, since a changed archive layout could unpack without error and still
    // leave no program there.
    if (!regular_file_at(dir / kPiperProgram))
      return text_error("[voice-tts] piper binary missing after extract — archive layout changed");
  }

  fs::path onnx = models / (std::string(kDefaultVoice) + ".onnx");
  fs::path config = models / (std::string(kDefaultVoice) + ".onnx.json");
  // The voice and its config are tested and fetched one by one, so a file already in place is not
  // downloaded again.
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
  // Looked up afresh, as the record read at the start predates the install.
  return piper_status(app);
}

}  // namespace quillo::voice
