// The installers against a loopback HTTPS download server: pinned checksums, https only, size
// caps, and archives that cannot write outside the synthesis folder.
#include <gtest/gtest.h>

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>

#include "fakes/https_fake.hpp"
#include "voice/voice_support.hpp"

namespace quillo::testing {
namespace {

namespace fs = std::filesystem;

struct Entry {
  Entry(std::string name, std::string data = "", int mode = 0644, std::string link = "", bool dir = false)
      : name(std::move(name)), data(std::move(data)), mode(mode), link(std::move(link)), dir(dir) {}
  std::string name;
  std::string data;
  int mode;
  std::string link;  // a symbolic link when set
  bool dir;
};

std::string tar_gz(const std::vector<Entry>& entries) {
  archive* a = archive_write_new();
  archive_write_set_format_pax_restricted(a);
  archive_write_add_filter_gzip(a);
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
      archive_entry_set_size(entry, static_cast<la_int64_t>(e.data.size()));
    }
    archive_write_header(a, entry);
    if (!e.dir && e.link.empty()) archive_write_data(a, e.data.data(), e.data.size());
    archive_entry_free(entry);
  }
  archive_write_close(a);
  archive_write_free(a);
  out.resize(used);
  return out;
}

class Installer : public ::testing::Test {
protected:
  void SetUp() override { h.app().manage(sources); }

  // Serves `body` at `path` and pins it.
  voice::PinnedDownload serve(const std::string& path, const std::string& body) {
    server.file(path, body);
    return {server.url(path), voice::sha256_hex(body), 1 << 20};
  }

  void pin_voice() {
    sources->piper_voice = serve("/voice.onnx", "onnx model");
    sources->piper_voice_config = serve("/voice.onnx.json", "{\"audio\":{}}");
  }

  fs::path piper_dir() const { return h.dir() / "voice" / "piper"; }

  VoiceHarness h;
  FakeHttpsServer server;
  std::shared_ptr<voice::VoiceSources> sources = [] {
    auto s = std::make_shared<voice::VoiceSources>();
    s->ca_file = FakeHttpsServer::ca_file();
    return s;
  }();
};

TEST_F(Installer, WhisperModelIsDownloadedAndTheStatusSaysHowToGetTheProgram) {
  sources->whisper_model = serve("/ggml-base.en.bin", "model bytes");
  Json s = h.ok("voice_install_whisper");
  fs::path model = h.dir() / "voice" / "whisper" / "models" / "ggml-base.en.bin";
  EXPECT_EQ(read_text(model), "model bytes");
  EXPECT_FALSE(fs::exists(model.native() + ".part"));
  EXPECT_EQ(s["installed"], false);
  EXPECT_EQ(s["model_path"], model.native());
  EXPECT_FALSE(s["program_hint"].is_null());

  // With a program provided, the next call finds everything and downloads nothing.
  h.env().whisper_bin = write_script(h.bin() / "whisper-cli", "exit 0\n", h.log_dir()).native();
  int hits = server.hits();
  EXPECT_EQ(h.ok("voice_install_whisper")["installed"], true);
  EXPECT_EQ(server.hits(), hits);
}

TEST_F(Installer, PiperArchiveAndVoiceInstall) {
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
  EXPECT_EQ(st.st_mode & 07777, 0755);  // runnable, never setuid
  EXPECT_EQ(read_text(piper_dir() / "lib" / "libvoice.so"), "lib");  // a link inside the folder is kept
  EXPECT_EQ(read_text(piper_dir() / "espeak-ng-data" / "en_dict"), "dict");
  EXPECT_EQ(read_text(piper_dir() / "models" / "en_US-lessac-medium.onnx"), "onnx model");
  EXPECT_EQ(read_text(piper_dir() / "models" / "en_US-lessac-medium.onnx.json"), "{\"audio\":{}}");

  int hits = server.hits();
  EXPECT_EQ(h.ok("voice_install_piper")["installed"], true);
  EXPECT_EQ(server.hits(), hits);
}

TEST_F(Installer, EscapingEntriesAndLinksOutAreSkipped) {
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
  EXPECT_EQ(h.ok("voice_install_piper")["installed"], true);
  EXPECT_FALSE(fs::exists(h.dir() / "voice" / "escaped-1"));
  EXPECT_FALSE(fs::exists(h.dir() / "escaped-2"));
  EXPECT_FALSE(fs::exists(h.dir() / "voice" / "escaped-2"));
  EXPECT_FALSE(fs::exists("/tmp/quillo-absolute-entry"));
  EXPECT_FALSE(fs::is_symlink(piper_dir() / "out"));
  EXPECT_FALSE(fs::is_symlink(piper_dir() / "abs"));
  EXPECT_FALSE(fs::exists(h.dir() / "escaped-3"));
  EXPECT_FALSE(fs::exists("/etc/escaped-4"));
}

TEST_F(Installer, RefusedDownloadsLeaveNothingBehind) {
  std::string archive = tar_gz({{"piper/piper", "#!/bin/sh\n", 0755}});
  server.on("/cut.tar.gz", [archive](const httplib::Request&, httplib::Response& res) {
    res.status = 200;
    std::string head = archive.substr(0, archive.size() / 2);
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
  const Case cases[] = {
      {"bad hash", {server.url("/piper.tar.gz"), std::string(64, '0'), 1 << 20}, "checksum mismatch"},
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
    int hits = server.hits();
    Json e = h.err("voice_install_piper");
    if (c.pin.sha256.empty()) EXPECT_EQ(server.hits(), hits) << "an unpinned file was fetched";
    ASSERT_TRUE(e.is_string());
    EXPECT_NE(e.get<std::string>().find(c.expect), std::string::npos) << e;
    EXPECT_FALSE(fs::exists(h.dir() / "voice")) << "something was written";
  }
}

TEST_F(Installer, UnpinnedVoiceFilesAreNotFetched) {
  // The program is provided, but the voice has no pinned checksum.
  h.env().piper_bin = write_script(h.bin() / "piper", "exit 0\n", h.log_dir()).native();
  sources->piper_voice = {server.url("/voice.onnx"), "", 1 << 20};
  server.file("/voice.onnx", "onnx model");
  Json e = h.err("voice_install_piper");
  EXPECT_NE(e.get<std::string>().find("no checksum is pinned for this file"), std::string::npos) << e;
  EXPECT_EQ(server.hits(), 0);
  EXPECT_FALSE(fs::exists(piper_dir() / "models" / "en_US-lessac-medium.onnx"));
}

TEST(InstallerPins, BuiltInPinsAreFullChecksumsOrRefused) {
  auto builtin = voice::VoiceSources::builtin();
  auto well_formed = [](const std::string& hex) {
    return hex.size() == 64 && hex.find_first_not_of("0123456789abcdef") == std::string::npos;
  };
  // The model's published checksum is pinned; every download is https.
  EXPECT_TRUE(well_formed(builtin.whisper_model.sha256));
  for (const auto* pin : {&builtin.whisper_model, &builtin.piper_archive, &builtin.piper_voice, &builtin.piper_voice_config}) {
    SCOPED_TRACE(pin->url);
    EXPECT_TRUE(pin->url.starts_with("https://"));
    EXPECT_GT(pin->max_bytes, 0u);
    EXPECT_TRUE(pin->sha256.empty() || well_formed(pin->sha256));
  }
  if (!builtin.piper_archive.sha256.empty()) GTEST_SKIP() << "the piper release is pinned";
  // Without a pin the app's own installer refuses before any request, and says how to provide piper.
  VoiceHarness h;
  Json e = h.err("voice_install_piper");
  ASSERT_TRUE(e.is_string());
  EXPECT_NE(e.get<std::string>().find("no checksum is pinned for the piper download"), std::string::npos) << e;
  EXPECT_NE(e.get<std::string>().find("QUILLO_PIPER_BIN"), std::string::npos) << e;
  EXPECT_FALSE(fs::exists(h.dir() / "voice" / "piper" / "piper"));
}

TEST_F(Installer, ArchiveWithoutTheProgramAtItsTopFails) {
  sources->piper_archive = serve("/piper.tar.gz", tar_gz({{"Piper/piper", "#!/bin/sh\n", 0755}}));
  pin_voice();
  EXPECT_EQ(h.err("voice_install_piper"), "[voice-tts] piper binary missing after extract — archive layout changed");
  EXPECT_TRUE(fs::exists(piper_dir() / "Piper" / "piper"));  // what was unpacked stays
}

TEST_F(Installer, ProgramFoundElsewhereOnlyTheVoiceIsFetched) {
  h.env().piper_bin = write_script(h.bin() / "piper", "exit 0\n", h.log_dir()).native();
  sources->piper_archive = {server.url("/never"), std::string(64, 'a'), 1 << 20};
  pin_voice();
  // A folder in the way of the config makes the rename fail, after the model was written.
  fs::create_directories(piper_dir() / "models" / "en_US-lessac-medium.onnx.json");
  Json e = h.err("voice_install_piper");
  EXPECT_EQ(e.get<std::string>().rfind("[voice-tts] rename ", 0), 0u) << e;
  EXPECT_EQ(read_text(piper_dir() / "models" / "en_US-lessac-medium.onnx"), "onnx model");
  // The program and the model are there now: installed, nothing more is fetched.
  int hits = server.hits();
  EXPECT_EQ(h.ok("voice_install_piper")["installed"], true);
  EXPECT_EQ(server.hits(), hits);
}

}  // namespace
}  // namespace quillo::testing
