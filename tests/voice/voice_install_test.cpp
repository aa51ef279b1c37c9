// The installers against a loopback HTTPS download server: pinned checksums, https only, size
// caps, and archives that cannot write outside the synthesis folder.
#include <gtest/gtest.h>

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>

#include "fakes/https_fake.hpp"
#include "log/log.hpp"
#include "runtime/process.hpp"
#include "voice/voice_support.hpp"

namespace quillo::testing {
namespace {

namespace fs = std::filesystem;

// Drives the whisper and piper install commands against a local HTTPS server, with pins that each
// test chooses. Test archives are built in memory, served, and pinned by digest; the command then
// downloads, checks, unpacks or builds, and the tests inspect the voice folder, the error text and
// the server's hit count. The app and the fixture share one sources object, so a pin changed
// before a command applies to that command. The last plain test checks the built-in pins instead.
struct Entry {
  // The defaults describe a regular file with mode 0644. For a symbolic link the data and mode are
  // ignored, and a set dir flag wins over a link.
  Entry(std::string name, std::string data = "", int mode = 0644, std::string link = "", bool dir = false)
      : name(std::move(name)), data(std::move(data)), mode(mode), link(std::move(link)), dir(dir) {}
  std::string name;
  std::string data;
  int mode;
  std::string link;  // a symbolic link when set
  bool dir;
};

// Packs the entries in the order given, with their names unchanged, `..` and absolute paths
// included. Order matters to the tests that place a link before a file beneath it.
std::string tar_gz(const std::vector<Entry>& entries) {
  archive* a = archive_write_new();
  archive_write_set_format_pax_restricted(a);
  archive_write_add_filter_gzip(a);
  // libarchive writes straight into this buffer, so it must not be resized before the archive is
  // closed, and the compressed result must fit in 1 MiB.
  std::string out(1 << 20, '\0');
  size_t used = 0;
  archive_write_open_memory(a, out.data(), out.size(), &used);
  for (const auto& e : entries) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, e.name.c_str());
    if (e.dir) {
      archive_entry_set_filetype(entry, AE_IFDIR);
      archive_entry_set_perm(entry, 0755);
    } else if (!e.link.empty()) {
      archive_entry_set_filetype(entry, AE_IFLNK);
      archive_entry_set_symlink(entry, e.link.c_str());
      archive_entry_set_perm(entry, 0777);
    } else {
      archive_entry_set_filetype(entry, AE_IFREG);
      archive_entry_set_perm(entry, e.mode);
      // The size is part of the tar header, which is written before the data, so it has to be set
      // first.
      archive_entry_set_size(entry, static_cast<la_int64_t>(e.data.size()));
    }
    archive_write_header(a, entry);
    // Folders and links have no body; their header is the whole entry.
    if (!e.dir && e.link.empty()) archive_write_data(a, e.data.data(), e.data.size());
    archive_entry_free(entry);
  }
  // Closing flushes the remaining compressed data, so `used` holds the final length only after
  // this call. The resize below then cuts off the unused zero bytes.
  archive_write_close(a);
  archive_write_free(a);
  out.resize(used);
  return out;
}

// Each test gets its own harness, server and sources, so hit counts start at zero and pins do not
// carry over.
class Installer : public ::testing::Test {
protected:
  // Hands over the shared pointer itself, which is why tests can set pins afterwards and have the
  // installer see them.
  void SetUp() override { h.app().manage(sources); }

  // Serves `body` at `path` and pins it.
  voice::PinnedDownload serve(const std::string& path, const std::string& body) {
    server.file(path, body);
    // The pin holds the address, the digest and a 1 MiB cap. The exact size, a fourth field, is
    // left at its default, so these downloads are checked by digest and cap.
    return {server.url(path), voice::sha256_hex(body), 1 << 20};
  }

  // Makes both voice files available, for tests whose subject is the program archive or what
  // happens after it.
  void pin_voice() {
    sources->piper_voice = serve("/voice.onnx", "onnx model");
    sources->piper_voice_config = serve("/voice.onnx.json", "{\"audio\":{}}");
  }

  fs::path piper_dir() const { return h.dir() / "voice" / "piper"; }

  VoiceHarness h;
  FakeHttpsServer server;
  std::shared_ptr<voice::VoiceSources> sources = [] {
    auto s = std::make_shared<voice::VoiceSources>();
    // The installer accepts only https, so it needs the fake server's certificate authority to
    // complete a connection.
    s->ca_file = FakeHttpsServer::ca_file();
    return s;
  }();
};

// A tiny stand-in for the source release: one top folder, a CMake project making whisper-cli.
std::string whisper_source(const std::string& main_cpp = "int main() { return 0; }\n") {
  // The second target contains an #error, so a build of all targets would fail. An install can
  // succeed only if the build asks for whisper-cli by name.
  return tar_gz({
      {"whisper.cpp-1.7.6/", "", 0755, "", true},
      {"whisper.cpp-1.7.6/CMakeLists.txt",
       "cmake_minimum_required(VERSION 3.13)\nproject(stand_in C CXX)\n"
       "set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)\n"
       "add_executable(whisper-cli examples/cli/cli.cpp)\nadd_executable(other examples/other.cpp)\n"},
      {"whisper.cpp-1.7.6/examples/cli/cli.cpp", main_cpp},
      {"whisper.cpp-1.7.6/examples/other.cpp", "#error only whisper-cli is built\n"},
  });
}

fs::path whisper_dir(const VoiceHarness& h) { return h.dir() / "voice" / "whisper"; }

TEST_F(Installer, WhisperModelIsDownloadedOnceTheProgramIsProvided) {
  h.env().whisper_bin = write_script(h.bin() / "whisper-cli", "exit 0\n", h.log_dir()).native();
  // Nothing is served at this address and the digest is made up, so any attempt to fetch the
  // source would show in the result or the hit count.
  sources->whisper_source = {server.url("/never"), std::string(64, 'a'), 1 << 20};
  sources->whisper_model = serve("/ggml-base.en.bin", "model bytes");
  Json s = h.ok("voice_install_whisper");
  fs::path model = whisper_dir(h) / "models" / "ggml-base.en.bin";
  EXPECT_EQ(read_text(model), "model bytes");
  // The download goes through a `.part` name, which must be gone once the model is in place.
  EXPECT_FALSE(fs::exists(model.native() + ".part"));
  EXPECT_EQ(s["installed"], true);
  EXPECT_EQ(s["model_path"], model.native());
  EXPECT_EQ(server.hits(), 1);  // the model only: nothing is built

  // The next call finds everything and downloads nothing.
  EXPECT_EQ(h.ok("voice_install_whisper")["installed"], true);
  EXPECT_EQ(server.hits(), 1);
}

TEST_F(Installer, WhisperCliIsBuiltFromThePinnedSourceWithCMake) {
  const char* path = std::getenv("PATH");
  ASSERT_NE(path, nullptr);
  // The harness has its own search path, so the real one is copied in for CMake and the compiler
  // to be found.
  h.env().path = path;
  if (voice::missing_build_tools(h.app())) GTEST_SKIP() << "no CMake or compiler on this machine";
  sources->whisper_source = serve("/v1.7.6.tar.gz", whisper_source("#include <cstdio>\nint main() { std::puts(\"built\"); }\n"));
  sources->whisper_model = serve("/ggml-base.en.bin", "model bytes");
  // The capture has to exist before the command runs, or the stage messages would be missed.
  log::Capture capture("quillo_lib::commands::voice=info");
  Json s = h.ok("voice_install_whisper");
  fs::path program = whisper_dir(h) / "whisper-cli";
  EXPECT_EQ(s["installed"], true);
  EXPECT_EQ(s["binary_path"], program.native());
  EXPECT_TRUE(s["program_hint"].is_null());
  // Running the result proves that it was built from the served source, whose main prints this
  // word.
  auto run = runtime::run_process({.program = program.native(), .args = {}, .cwd = {}, .input = {}, .timeout = {}});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "built\n");
  EXPECT_FALSE(fs::exists(whisper_dir(h) / "build-whisper-cli"));  // the build folder goes
  EXPECT_FALSE(fs::exists(whisper_dir(h) / "whisper-cli.part"));
  // The same information lines as the downloads, one per stage.
  std::string text = capture.text();
  // The first text stops at the colon because the server's port follows it and is not fixed.
  for (const char* line : {"[voice-stt] downloading whisper.cpp source from https://127.0.0.1:",
                           "[voice-stt] configuring whisper-cli with CMake", "[voice-stt] building whisper-cli",
                           "[voice-stt] whisper-cli built into ", "[voice-stt] downloading whisper model from "})
    EXPECT_NE(text.find(line), std::string::npos) << line;
}

TEST_F(Installer, AWhisperSourceThatIsRefusedOrDoesNotBuildLeavesNoProgram) {
  const char* path = std::getenv("PATH");
  ASSERT_NE(path, nullptr);
  h.env().path = path;
  if (voice::missing_build_tools(h.app())) GTEST_SKIP() << "no CMake or compiler on this machine";
  std::string good = whisper_source();
  server.file("/v1.7.6.tar.gz", good);
  server.file("/broken.tar.gz", whisper_source("int main() { return }\n"));
  sources->whisper_model = serve("/ggml-base.en.bin", "model bytes");
  struct Case {
    const char* name;
    voice::PinnedDownload pin;
    const char* expect;
  };
  // Each case breaks one thing. In the wrong size case the digest is right and the size is one
  // byte too large, so only the size check can refuse it.
  const Case cases[] = {
      {"wrong digest", {server.url("/v1.7.6.tar.gz"), std::string(64, '0'), 1 << 20}, "checksum mismatch"},
      {"wrong size", {server.url("/v1.7.6.tar.gz"), voice::sha256_hex(good), 1 << 20, good.size() + 1}, "size mismatch"},
      {"a build that fails", {server.url("/broken.tar.gz"), voice::sha256_hex(whisper_source("int main() { return }\n")), 1 << 20},
       "[voice-stt] cmake build failed (exit status "},
  };
  // The cases share one harness, so the checks at the end also ensure that the next case starts
  // without leftovers.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sources->whisper_source = c.pin;
    Json e = h.err("voice_install_whisper");
    ASSERT_EQ(e["kind"], "io") << e;
    EXPECT_NE(io_failure_text(e).find(c.expect), std::string::npos) << e;
    EXPECT_FALSE(fs::exists(whisper_dir(h) / "whisper-cli"));
    EXPECT_FALSE(fs::exists(whisper_dir(h) / "build-whisper-cli"));
    // The model is served correctly throughout, so its absence shows that the program is handled
    // first and that its failure ends the install.
    EXPECT_FALSE(fs::exists(whisper_dir(h) / "models" / "ggml-base.en.bin"));
  }
}

TEST_F(Installer, WithoutCMakeOrACompilerTheInstallerSaysWhichPackagesToInstall) {
  sources->whisper_source = serve("/v1.7.6.tar.gz", whisper_source());
  sources->whisper_model = serve("/ggml-base.en.bin", "model bytes");
  // A PATH with CMake and make but no compiler, then one with nothing at all.
  write_script(h.bin() / "cmake", "exit 0\n", h.log_dir());
  // Both scripts land in the harness's bin folder, which is the whole search path of the first
  // case, so only the compilers are missing there.
  write_script(h.bin() / "make", "exit 0\n", h.log_dir());
  struct Case {
    std::string path;
    std::vector<const char*> named;
    std::vector<const char*> not_named;
  };
  // The first message must list just what is missing, while its suggested apt command names the
  // full set of packages. The second folder is never created, so all four tools are missing.
  const Case cases[] = {
      {h.bin().native(), {"missing: g++ gcc.", "sudo apt install cmake g++ make"}, {"missing: cmake"}},
      {(h.dir() / "empty").native(), {"missing: cmake g++ gcc make."}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    h.env().path = c.path;
    Json e = h.err("voice_install_whisper");
    ASSERT_EQ(e["kind"], "io") << e;
    for (const char* text : c.named) EXPECT_NE(io_failure_text(e).find(text), std::string::npos) << e;
    for (const char* text : c.not_named) EXPECT_EQ(io_failure_text(e).find(text), std::string::npos) << e;
    EXPECT_NE(io_failure_text(e).find("QUILLO_WHISPER_BIN"), std::string::npos) << e;
  }
  // Both sources are served and pinned, so zero hits shows that the tools are checked before any
  // download starts.
  EXPECT_EQ(server.hits(), 0);  // nothing was fetched
  EXPECT_FALSE(fs::exists(whisper_dir(h) / "whisper-cli"));
}

TEST_F(Installer, PiperArchiveAndVoiceInstall) {
  // The leading `piper/` is dropped on unpacking, so `piper/lib/libvoice.so` ends up as
  // `lib/libvoice.so` in the synthesis folder. The program is packed with the setuid bit on
  // purpose, for the mode check below.
  std::string archive = tar_gz({
      {"piper/", "", 0755, "", true},
      {"piper/piper", "#!/bin/sh\nexit 0\n", 04755},
      {"piper/lib/libvoice.so.1", "lib"},
      {"piper/lib/libvoice.so", "", 0, "libvoice.so.1"},
      {"piper/espeak-ng-data/en_dict", "dict"},
  });
  sources->piper_archive = serve("/piper.tar.gz", archive);
  pin_voice();

  Json s = h.ok("voice_install_piper");
  EXPECT_EQ(s["installed"], true);
  EXPECT_EQ(s["binary_path"], (piper_dir() / "piper").native());
  EXPECT_EQ(s["voice_id"], "en_US-lessac-medium");
  struct stat st {};
  ASSERT_EQ(::stat((piper_dir() / "piper").c_str(), &st), 0);
  // The mask 07777 keeps the setuid, setgid and sticky bits in the comparison; with 0777 a
  // leftover 04000 would go unnoticed.
  EXPECT_EQ(st.st_mode & 07777, 0755);  // runnable, never setuid
  EXPECT_EQ(read_text(piper_dir() / "lib" / "libvoice.so"), "lib");  // a link inside the folder is kept
  EXPECT_EQ(read_text(piper_dir() / "espeak-ng-data" / "en_dict"), "dict");
  EXPECT_EQ(read_text(piper_dir() / "models" / "en_US-lessac-medium.onnx"), "onnx model");
  EXPECT_EQ(read_text(piper_dir() / "models" / "en_US-lessac-medium.onnx.json"), "{\"audio\":{}}");

  int hits = server.hits();
  EXPECT_EQ(h.ok("voice_install_piper")["installed"], true);
  // The count is compared with the one taken before the second call, so finding everything in
  // place must cost no request at all.
  EXPECT_EQ(server.hits(), hits);
}

TEST_F(Installer, EscapingEntriesAndLinksOutAreSkipped) {
  // The links come before the entries beneath them, so a link that was wrongly kept would be in
  // place when those files are written through it.
  std::string archive = tar_gz({
      {"piper/piper", "#!/bin/sh\n", 0755},
      {"../escaped-1", "x"},
      {"piper/../../escaped-2", "x"},
      {"/tmp/quillo-absolute-entry", "x"},
      {"piper/out", "", 0, "../../.."},
      {"piper/abs", "", 0, "/etc"},
      {"piper/out/escaped-3", "x"},
      {"piper/abs/escaped-4", "x"},
  });
  sources->piper_archive = serve("/piper.tar.gz", archive);
  pin_voice();
  // A bad entry is passed over without failing the install, because the archive also holds a
  // usable program.
  EXPECT_EQ(h.ok("voice_install_piper")["installed"], true);
  EXPECT_FALSE(fs::exists(h.dir() / "voice" / "escaped-1"));
  // Two places are checked for this entry: with the leading `piper/` dropped, `../../escaped-2`
  // would land in the harness folder, while with it kept the file would land one level lower, in
  // `voice`.
  EXPECT_FALSE(fs::exists(h.dir() / "escaped-2"));
  EXPECT_FALSE(fs::exists(h.dir() / "voice" / "escaped-2"));
  EXPECT_FALSE(fs::exists("/tmp/quillo-absolute-entry"));
  // Tests for a link rather than for existence: the later entry below this name may create an
  // ordinary folder here, and that is allowed.
  EXPECT_FALSE(fs::is_symlink(piper_dir() / "out"));
  EXPECT_FALSE(fs::is_symlink(piper_dir() / "abs"));
  EXPECT_FALSE(fs::exists(h.dir() / "escaped-3"));
  EXPECT_FALSE(fs::exists("/etc/escaped-4"));
}

TEST_F(Installer, RefusedDownloadsLeaveNothingBehind) {
  std::string archive = tar_gz({{"piper/piper", "#!/bin/sh\n", 0755}});
  // The archive is captured by value, so the handler has its own copy to serve from whenever a
  // request comes in.
  server.on("/cut.tar.gz", [archive](const httplib::Request&, httplib::Response& res) {
    res.status = 200;
    std::string head = archive.substr(0, archive.size() / 2);
    // The response announces the full length but delivers only the first half. A 400-byte archive
    // would send 200 bytes and then drop, so the client sees a broken transfer and not a short
    // file.
    res.set_content_provider(archive.size(), "application/gzip",
                             [head](size_t offset, size_t, httplib::DataSink& sink) {
                               if (offset == 0) sink.write(head.data(), head.size());
                               return false;  // drops the connection mid-body
                             });
  });
  server.on("/to-http", [](const httplib::Request&, httplib::Response& res) {
    res.set_redirect("http://127.0.0.1:9/piper.tar.gz");
  });
  std::string good_hash = voice::sha256_hex(archive);
  server.file("/piper.tar.gz", archive);

  struct Case {
    const char* name;
    voice::PinnedDownload pin;
    const char* expect;  // a part of the error text
  };
  // Each case spoils one property of an otherwise valid pin, and the expected text tells which
  // check refused it. The cap of 16 bytes is smaller than any gzip-compressed tar, so that case
  // fails on length although its digest is right.
  const Case cases[] = {
      {"bad hash", {server.url("/piper.tar.gz"), std::string(64, '0'), 1 << 20}, "checksum mismatch"},
      {"wrong size", {server.url("/piper.tar.gz"), good_hash, 1 << 20, archive.size() - 1}, "size mismatch: "},
      {"no pin", {server.url("/piper.tar.gz"), "", 1 << 20}, "no checksum is pinned"},
      {"truncated", {server.url("/cut.tar.gz"), good_hash, 1 << 20}, "download `"},
      {"http address", {"http://127.0.0.1:9/piper.tar.gz", good_hash, 1 << 20}, "only https"},
      {"redirect to http", {server.url("/to-http"), good_hash, 1 << 20}, "download `"},
      {"over the size cap", {server.url("/piper.tar.gz"), good_hash, 16}, "larger than allowed"},
      {"not found", {server.url("/missing"), good_hash, 1 << 20}, "HTTP 404 Not Found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sources->piper_archive = c.pin;
    // Taken inside the loop because earlier cases may have made requests; only the difference
    // within one case counts.
    int hits = server.hits();
    Json e = h.err("voice_install_piper");
    if (c.pin.sha256.empty()) EXPECT_EQ(server.hits(), hits) << "an unpinned file was fetched";
    ASSERT_EQ(e["kind"], "io") << e;
    EXPECT_NE(io_failure_text(e).find(c.expect), std::string::npos) << e;
    // Not even the folder may exist, so the archive must pass its checks before anything is
    // created under `voice`.
    EXPECT_FALSE(fs::exists(h.dir() / "voice")) << "something was written";
  }
}

TEST_F(Installer, UnpinnedVoiceFilesAreNotFetched) {
  // The program is provided, but the voice has no pinned checksum.
  h.env().piper_bin = write_script(h.bin() / "piper", "exit 0\n", h.log_dir()).native();
  sources->piper_voice = {server.url("/voice.onnx"), "", 1 << 20};
  server.file("/voice.onnx", "onnx model");
  Json e = h.err("voice_install_piper");
  EXPECT_NE(io_failure_text(e).find("no checksum is pinned for this file"), std::string::npos) << e;
  // The file is being served, so zero hits shows that the missing checksum alone stopped the
  // request.
  EXPECT_EQ(server.hits(), 0);
  EXPECT_FALSE(fs::exists(piper_dir() / "models" / "en_US-lessac-medium.onnx"));
}

// Uses no fixture, since it examines the sources compiled into the app and not the ones served
// locally.
TEST(InstallerPins, BuiltInPinsAreFullChecksumsOrRefused) {
  auto builtin = voice::VoiceSources::builtin();
  // A SHA-256 digest is 32 bytes, hence 64 hex digits. Upper-case digits are rejected as well.
  auto well_formed = [](const std::string& hex) {
    return hex.size() == 64 && hex.find_first_not_of("0123456789abcdef") == std::string::npos;
  };
  // The model's published checksum is pinned; every download is https.
  EXPECT_TRUE(well_formed(builtin.whisper_model.sha256));
  for (const auto* pin : {&builtin.whisper_model, &builtin.piper_archive, &builtin.piper_voice, &builtin.piper_voice_config}) {
    SCOPED_TRACE(pin->url);
    EXPECT_TRUE(pin->url.starts_with("https://"));
    EXPECT_GT(pin->max_bytes, 0u);
    // An empty digest is accepted here because the installer refuses to fetch an unpinned file; a
    // partial or malformed one is not.
    EXPECT_TRUE(pin->sha256.empty() || well_formed(pin->sha256));
  }
  // The public figures of the Piper release and its voice: digest and exact size.
  EXPECT_EQ(builtin.piper_voice.sha256, "5efe09e69902187827af646e1a6e9d269dee769f9877d17b16b1b46eeaaf019f");
  EXPECT_EQ(builtin.piper_voice.size, 63'201'294u);
  EXPECT_TRUE(builtin.piper_voice.url.ends_with("/en_US-lessac-medium.onnx"));
  EXPECT_EQ(builtin.piper_voice_config.sha256, "efe19c417bed055f2d69908248c6ba650fa135bc868b0e6abb3da181dab690a0");
  EXPECT_EQ(builtin.piper_voice_config.size, 4'885u);
  EXPECT_TRUE(builtin.piper_voice_config.url.ends_with("/en_US-lessac-medium.onnx.json"));
  EXPECT_TRUE(builtin.whisper_source.url.ends_with("/archive/refs/tags/v1.7.6.tar.gz"));
  EXPECT_EQ(builtin.whisper_source.sha256, "166140e9a6d8a36f787a2bd77f8f44dd64874f12dd8359ff7c1f4f9acb86202e");
  // The cap and the exact size apply to the same file, so a size above the cap would make that
  // download impossible.
  for (const auto* pin : {&builtin.piper_voice, &builtin.piper_voice_config, &builtin.piper_archive, &builtin.whisper_source})
    EXPECT_TRUE(pin->size <= pin->max_bytes) << pin->url;
#if !defined(__aarch64__)
  // These figures belong to the x86_64 archive, so they are not compared on 64-bit ARM builds.
  EXPECT_TRUE(builtin.piper_archive.url.ends_with("/2023.11.14-2/piper_linux_x86_64.tar.gz"));
  EXPECT_EQ(builtin.piper_archive.sha256, "a50cb45f355b7af1f6d758c1b360717877ba0a398cc8cbe6d2a7a3a26e225992");
  EXPECT_EQ(builtin.piper_archive.size, 26'460'462u);
#endif
  // The rest applies only to a platform whose piper archive has no pin; elsewhere the command
  // would start a real download.
  if (!builtin.piper_archive.sha256.empty()) return;
  // Without a pin the app's own installer refuses before any request, and says how to provide piper.
  VoiceHarness h;
  // No sources were handed to this harness, so the command works from the built-in ones.
  Json e = h.err("voice_install_piper");
  ASSERT_EQ(e["kind"], "io") << e;
  EXPECT_NE(io_failure_text(e).find("no checksum is pinned for the piper download"), std::string::npos) << e;
  EXPECT_NE(io_failure_text(e).find("QUILLO_PIPER_BIN"), std::string::npos) << e;
  EXPECT_FALSE(fs::exists(h.dir() / "voice" / "piper" / "piper"));
}

TEST_F(Installer, ArchiveWithoutTheProgramAtItsTopFails) {
  // The capital letter matters: `Piper/` is not taken for the expected top folder, so it is kept
  // as a subfolder and no program appears at the top.
  sources->piper_archive = serve("/piper.tar.gz", tar_gz({{"Piper/piper", "#!/bin/sh\n", 0755}}));
  pin_voice();
  // The digest matches and the unpacking succeeds, so this error comes from the look for the
  // program afterwards.
  EXPECT_EQ(h.err("voice_install_piper"), io_failure("[voice-tts] piper binary missing after extract — archive layout changed"));
  EXPECT_TRUE(fs::exists(piper_dir() / "Piper" / "piper"));  // what was unpacked stays
}

TEST_F(Installer, ProgramFoundElsewhereOnlyTheVoiceIsFetched) {
  h.env().piper_bin = write_script(h.bin() / "piper", "exit 0\n", h.log_dir()).native();
  // With the program provided, this address must not be requested; nothing is served there.
  sources->piper_archive = {server.url("/never"), std::string(64, 'a'), 1 << 20};
  pin_voice();
  // A folder in the way of the config makes the rename fail, after the model was written.
  fs::create_directories(piper_dir() / "models" / "en_US-lessac-medium.onnx.json");
  Json e = h.err("voice_install_piper");
  EXPECT_EQ(io_failure_text(e).rfind("[voice-tts] rename ", 0), 0u) << e;
  // The model stays although the command failed, which shows that each voice file is put in place
  // by itself and not rolled back with the other.
  EXPECT_EQ(read_text(piper_dir() / "models" / "en_US-lessac-medium.onnx"), "onnx model");
  // The program and the model are there now: installed, nothing more is fetched.
  int hits = server.hits();
  EXPECT_EQ(h.ok("voice_install_piper")["installed"], true);
  EXPECT_EQ(server.hits(), hits);
}

}  // namespace
}  // namespace quillo::testing
