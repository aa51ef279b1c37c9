// Microphone capture against a PulseAudio server the test starts: a sine source as the default
// microphone, a silent source, and a null sink whose monitor must not count as a microphone.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "db/settings.hpp"
#include "platform/audio.hpp"
#include "runtime/process.hpp"
#include "voice/voice_support.hpp"

// Runs the recording commands against a real PulseAudio daemon started afresh for each test. The
// fixture spawns the daemon, gives the app an input bound to its socket, waits until the scripted
// sources can be seen, and puts a fake whisper-cli and model in place. The tests then send
// commands through the harness, wait on the recorder's sample count, and read the WAV that the
// fake program leaves in the log folder. Without pulseaudio on PATH they are skipped.
extern char** environ;

namespace quillo::testing {
namespace {

namespace fs = std::filesystem;

// Owns the daemon process: a positive pid_ means there is a child that the destructor must stop
// and reap.
class PulseServer {
public:
  explicit PulseServer(const fs::path& dir) : dir_(dir / "pulse") {
    fs::create_directories(dir_ / "runtime");
    fs::permissions(dir_ / "runtime", fs::perms::owner_all);
    socket_ = (dir_ / "native").native();
    write_text(dir_ / "script.pa",
               "load-module module-native-protocol-unix socket=" + socket_ + " auth-anonymous=1\n"
               "load-module module-null-sink sink_name=speakers sink_properties=device.description=Speakers\n"
               "load-module module-sine-source source_name=tone rate=48000 frequency=440 "
               "source_properties=\"device.description='Desk Mic'\"\n"
               "load-module module-null-source source_name=quiet rate=16000 channels=1 description=Quiet\\ Mic\n"
               "set-default-source tone\n");
    // getenv may return null, and a std::string must not be built from null, hence the nullopt
    // branch.
    auto program = runtime::find_on_path("pulseaudio", std::getenv("PATH") ? std::optional<std::string>(std::getenv("PATH")) : std::nullopt);
    // pid_ stays -1 here, so running() is false and the destructor has nothing to stop.
    if (!program) return;
    // Staying in the foreground keeps pid_ the server's own process, which the destructor can
    // signal and wait for. The idle time of -1 stops it from exiting while no client is connected.
    std::vector<std::string> args = {*program, "-n", "-F", (dir_ / "script.pa").native(), "--daemonize=no",
                                     "--exit-idle-time=-1", "--use-pid-file=false", "--log-target=stderr",
                                     "--log-level=error", "--disable-shm=true"};
    std::vector<std::string> env = {"HOME=" + dir_.native(), "XDG_RUNTIME_DIR=" + (dir_ / "runtime").native(),
                                    "XDG_CONFIG_HOME=" + (dir_ / "config").native(), "PATH=/usr/bin:/bin"};
    // These pointers refer into args and env, so neither vector may change before posix_spawn
    // returns. Both arrays must end in a null pointer.
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    // posix_spawn returns an error number and may leave the pid unspecified on failure, so pid_ is
    // set back to -1.
    if (::posix_spawn(&pid_, program->c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    (void)testing::eventually([&] { return pid_ <= 0 || fs::exists(socket_); });
  }
  ~PulseServer() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
  }
  // A successful spawn does not prove that the daemon came up, so the socket file must exist too.
  bool running() const { return pid_ > 0 && fs::exists(socket_); }
  std::string address() const { return "unix:" + socket_; }

private:
  fs::path dir_;
  std::string socket_;
  pid_t pid_ = -1;
};

class Capture : public ::testing::Test {
protected:
  void SetUp() override {
    if (!runtime::find_on_path("pulseaudio", std::getenv("PATH") ? std::optional<std::string>(std::getenv("PATH")) : std::nullopt))
      GTEST_SKIP() << "pulseaudio is not installed (scripts/install-deps installs it)";
    server = std::make_unique<PulseServer>(h.dir());
    ASSERT_TRUE(server->running()) << "the test's PulseAudio server did not start";
    auto input = platform::make_pulse_input(server->address());
    h.app().manage(input);
    // The server listens before its script has made both microphones and chosen the default.
    ASSERT_TRUE(testing::eventually([&] {
      // Exactly two devices are expected: if the monitor of the null sink were listed, the count
      // would be three and this wait would time out.
      auto devices = input->input_devices();
      auto fallback = input->default_input();
      return devices.ok() && devices.value().size() == 2 && fallback && fallback->name == "Desk Mic";
    }, std::chrono::seconds(10))) << "the test's two microphones";
    write_script(h.dir() / "voice" / "whisper" / "whisper-cli", fake_whisper_body("tone heard"), h.log_dir());
    write_text(h.dir() / "voice" / "whisper" / "models" / "ggml-base.en.bin", "model");
  }

  // Counts samples over all channels, so callers multiply by the channel count: half a second of
  // 48000 Hz stereo is 48000 samples.
  std::size_t recorded() { return h.app().state<voice::RecorderState>()->samples_so_far(); }

  VoiceHarness h;
  // Declared after the harness and so destroyed before it: the daemon is gone before the harness
  // that supplied its folder.
  std::unique_ptr<PulseServer> server;
};

// Reads four little-endian bytes, highest first: 80 BB 00 00 gives 0xBB80, which is 48000. The
// unsigned cast stops bytes from 0x80 up from sign-extending. The caller must ensure that at + 4
// is within the string.
std::uint32_t u32_at(const std::string& s, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(s[at + i]);
  return v;
}

TEST_F(Capture, ListsMicrophonesButNotMonitors) {
  Json devices = h.ok("voice_list_input_devices");
  ASSERT_TRUE(devices.is_array());
  EXPECT_EQ(dump_json(devices),
            R"([{"name":"Desk Mic","is_default":true},{"name":"Quiet Mic","is_default":false}])");
}

TEST_F(Capture, RecordsTheDefaultMicrophoneAsMonoWav) {
  Json started = h.ok("voice_record_start");
  EXPECT_EQ(started["sample_rate"], 48000);
  EXPECT_GE(started["channels"].get<int>(), 1);
  // The refused second start must leave the first recording running, since the wait below relies
  // on it.
  EXPECT_EQ(h.err("voice_record_start"), io_failure("[voice-stt] a recording is already in progress"));
  const std::size_t channels = started["channels"].get<std::size_t>();
  ASSERT_TRUE(testing::eventually([&] { return recorded() >= 48000 * channels / 2; }, std::chrono::seconds(20))) << "half a second recorded";
  Json r = h.ok("voice_record_stop_transcribe", {{"language", nullptr}});
  EXPECT_EQ(dump_json(r), R"({"text":"tone heard","provider":"whisper-cpp"})");

  std::string wav = read_text(h.log_dir() / "audio");
  ASSERT_GT(wav.size(), 44u);
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  // A RIFF size field leaves out the eight bytes of the tag and the field itself.
  EXPECT_EQ(u32_at(wav, 4), wav.size() - 8);
  EXPECT_EQ(u32_at(wav, 20), 0x00010001u);  // PCM, mono
  EXPECT_EQ(u32_at(wav, 24), 48000u);
  EXPECT_EQ(u32_at(wav, 40), wav.size() - 44);
  std::size_t samples = (wav.size() - 44) / 2;
  EXPECT_GE(samples, 48000u / 2);  // at least the half second waited for
  int peak = 0;
  for (std::size_t i = 44; i + 1 < wav.size(); i += 2) {
    // The int16 cast restores the sign: bytes 18 FC join to 0xFC18, or 64536, which becomes -1000.
    int v = static_cast<std::int16_t>(static_cast<unsigned char>(wav[i]) | (static_cast<unsigned char>(wav[i + 1]) << 8));
    peak = std::max(peak, std::abs(v));
  }
  EXPECT_GT(peak, 1000);  // a tone, not silence

  EXPECT_EQ(h.err("voice_record_stop_transcribe"), io_failure("[voice-stt] no recording in progress"));
}

TEST_F(Capture, SilenceIsRefusedAndAMissingPreferenceFallsBack) {
  ASSERT_TRUE(settings_set(h.app().db, setting_key::voice_input_device, "Quiet Mic"));
  EXPECT_EQ(dump_json(h.ok("voice_record_start")), R"({"sample_rate":16000,"channels":1})");
  ASSERT_TRUE(testing::eventually([&] { return recorded() >= 16000 / 5; })) << "a fifth of a second of silence recorded";
  Json e = h.err("voice_record_stop_transcribe");
  EXPECT_EQ(io_failure_text(e).rfind("[voice-stt] mic captured near-silence (rms 0.0000)", 0), 0u) << e;
  // No audio file means that the refusal came before the transcriber was run.
  EXPECT_FALSE(fs::exists(h.log_dir() / "audio"));

  // Letter case counts: the default microphone records instead.
  ASSERT_TRUE(settings_set(h.app().db, setting_key::voice_input_device, "quiet mic"));
  // The rate tells which microphone was opened: 48000 for the tone, 16000 for the quiet one.
  EXPECT_EQ(h.ok("voice_record_start")["sample_rate"], 48000);
  ASSERT_TRUE(testing::eventually([&] { return recorded() >= 48000 / 5; })) << "a fifth of a second of the tone recorded";
  EXPECT_EQ(h.ok("voice_record_stop_transcribe")["text"], "tone heard");
}

TEST_F(Capture, NoServerMeansAClearError) {
  h.app().manage(platform::make_pulse_input("unix:" + (h.dir() / "nothing-here").native()));
  EXPECT_EQ(h.err("voice_record_start"), io_failure("[voice-stt] no input device available"));
  Json e = h.err("voice_list_input_devices");
  EXPECT_EQ(io_failure_text(e).rfind("[voice-stt] list input devices: ", 0), 0u) << e;
  // The failed start must not leave a recording behind.
  EXPECT_EQ(h.err("voice_record_stop_transcribe"), io_failure("[voice-stt] no recording in progress"));
}

}  // namespace
}  // namespace quillo::testing
