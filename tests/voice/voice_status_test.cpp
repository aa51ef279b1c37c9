// Finding the speech programs, the model and the voice, through the two check commands.
#include <gtest/gtest.h>

#include <thread>

#include "voice/voice_support.hpp"

namespace quillo::testing {
namespace {

namespace fs = std::filesystem;

TEST(VoiceStatus, NothingInstalledReportsNullsAndHowToProvideWhisper) {
  VoiceHarness h;
  Json w = h.ok("voice_check_whisper");
  EXPECT_EQ(w["installed"], false);
  EXPECT_TRUE(w["binary_path"].is_null());
  EXPECT_TRUE(w["model_id"].is_null());
  EXPECT_TRUE(w["model_path"].is_null());
  EXPECT_NE(w["program_hint"].get<std::string>().find("QUILLO_WHISPER_BIN"), std::string::npos);
  Json p = h.ok("voice_check_piper");
  EXPECT_EQ(dump_json(p), R"({"installed":false,"binary_path":null,"voice_id":null,"voice_path":null})");
}

TEST(VoiceStatus, WhisperLookupOrderAndModelPreference) {
  VoiceHarness h;
  fs::path wdir = h.dir() / "voice" / "whisper";
  fs::path local = write_script(wdir / "whisper-cli", "exit 0\n", h.log_dir());
  write_text(wdir / "models" / "ggml-small.en.bin", "m");

  // An override naming a folder is ignored: the program in the voice folder is next.
  h.env().whisper_bin = h.dir().native();
  Json w = h.ok("voice_check_whisper");
  EXPECT_EQ(w["installed"], true);
  EXPECT_EQ(w["binary_path"], local.native());
  // The model is named as the file found, never as another.
  EXPECT_EQ(w["model_id"], "ggml-small.en.bin");
  EXPECT_EQ(w["model_path"], (wdir / "models" / "ggml-small.en.bin").native());
  EXPECT_TRUE(w["program_hint"].is_null());

  write_text(wdir / "models" / "ggml-tiny.en.bin", "m");
  w = h.ok("voice_check_whisper");
  EXPECT_EQ(w["model_id"], "ggml-tiny.en.bin");
  EXPECT_EQ(w["model_path"], (wdir / "models" / "ggml-tiny.en.bin").native());
  write_text(wdir / "models" / "ggml-base.en.bin", "m");
  w = h.ok("voice_check_whisper");
  EXPECT_EQ(w["model_id"], "ggml-base.en.bin");
  EXPECT_EQ(w["model_path"], (wdir / "models" / "ggml-base.en.bin").native());

  // An override naming a file wins; without it, the search path finds only executables.
  fs::path elsewhere = write_script(h.bin() / "custom-whisper", "exit 0\n", h.log_dir());
  h.env().whisper_bin = elsewhere.native();
  EXPECT_EQ(h.ok("voice_check_whisper")["binary_path"], elsewhere.native());
  h.env().whisper_bin.reset();
  fs::remove(local);
  write_text(h.bin() / "whisper-cli", "not executable");
  h.env().path = "/nonexistent:" + h.bin().native();
  EXPECT_TRUE(h.ok("voice_check_whisper")["binary_path"].is_null());
  fs::permissions(h.bin() / "whisper-cli", fs::perms::owner_all);
  EXPECT_EQ(h.ok("voice_check_whisper")["binary_path"], (h.bin() / "whisper-cli").native());
}

TEST(VoiceStatus, PiperLookupOrderAndDefaultVoice) {
  VoiceHarness h;
  fs::path pdir = h.dir() / "voice" / "piper";
  fs::path home = h.dir() / "home";
  fs::path user = write_script(home / ".local" / "bin" / "piper", "exit 0\n", h.log_dir());
  h.env().home = home.native();
  write_text(pdir / "models" / "en_US-other-medium.onnx", "v");

  Json p = h.ok("voice_check_piper");
  EXPECT_EQ(p["installed"], false);  // another voice does not count
  EXPECT_EQ(p["binary_path"], user.native());
  EXPECT_TRUE(p["voice_id"].is_null());

  // The default voice's model alone (no .onnx.json) is enough.
  write_text(pdir / "models" / "en_US-lessac-medium.onnx", "v");
  fs::path local = write_script(pdir / "piper", "exit 0\n", h.log_dir());
  p = h.ok("voice_check_piper");
  EXPECT_EQ(p["installed"], true);
  EXPECT_EQ(p["binary_path"], local.native());
  EXPECT_EQ(p["voice_id"], "en_US-lessac-medium");
  EXPECT_EQ(p["voice_path"], (pdir / "models" / "en_US-lessac-medium.onnx").native());

  fs::path custom = write_script(h.bin() / "tts", "exit 0\n", h.log_dir());
  h.env().piper_bin = custom.native();
  EXPECT_EQ(h.ok("voice_check_piper")["binary_path"], custom.native());
}

TEST(VoiceStatus, MicPermissionIsNullAndSettingsNeedAProgram) {
  VoiceHarness h;
  EXPECT_TRUE(h.ok("voice_request_mic_permission").is_null());
  Json e = h.err("voice_open_mic_settings");
  ASSERT_EQ(e["kind"], "io") << e;
  EXPECT_EQ(io_failure_text(e).rfind("open privacy pane: ", 0), 0u);

  write_script(h.bin() / "pavucontrol", "printf '%s\\n' \"$@\" > \"$LOG/mixer\"\n", h.log_dir());
  h.env().path = h.bin().native();
  EXPECT_TRUE(h.ok("voice_open_mic_settings").is_null());
  // The shell makes the file before it writes the line: wait for the line's end.
  for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
       read_text(h.log_dir() / "mixer").find('\n') == std::string::npos && std::chrono::steady_clock::now() < until;)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(read_text(h.log_dir() / "mixer"), "--tab=4\n");
}

}  // namespace
}  // namespace quillo::testing
