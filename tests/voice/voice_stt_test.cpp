// Transcription: the local program, the OpenAI endpoint (a loopback fake) and the failures.
#include <gtest/gtest.h>

#include "ai/config.hpp"
#include "fakes/http_fake.hpp"
#include "model/base64.hpp"
#include "voice/stt.hpp"
#include <sstream>

#include "voice/voice_support.hpp"

namespace quillo::testing {
namespace {

namespace fs = std::filesystem;

// The explicit length keeps the zero bytes, at which a plain C string would end. The text spells
// out 4 + 4 + 19 + 2 = 29 bytes, and the literal's own closing zero is the 30th.
const std::string kAudio = std::string("RIFF\x24\x00\x00\x00WAVEfmt audio bytes\x00\xff", 30);

// The base64 is wrapped in blanks and line ends, so each test using this also checks that white
// space around the audio is accepted. A null language leaves the key out of the arguments instead
// of sending it as null.
Json transcribe_args(const std::string& mime, Json language = Json()) {
  Json a = {{"audioBase64", "\n " + base64_encode(kAudio) + " \n"}, {"mimeType", mime}};
  if (!language.is_null()) a["language"] = language;
  return a;
}

// Both files are needed for the local path: with the program but no model, a transcription goes to
// the cloud, as the multipart test below relies on.
void install_local(VoiceHarness& h, const std::string& body) {
  write_script(h.dir() / "voice" / "whisper" / "whisper-cli", body, h.log_dir());
  write_text(h.dir() / "voice" / "whisper" / "models" / "ggml-base.en.bin", "model");
}

// The fake program checks the exact argument list itself, so a wrong one shows here as a failed
// command. Its log then gives the values: args[1] is the model, args[3] the audio file and
// args[12] the language.
TEST(VoiceStt, LocalProgramGetsTheAudioAndItsFilesAreRemoved) {
  VoiceHarness h;
  install_local(h, fake_whisper_body("  hello world \n"));
  (void)h.keys().write("openai_api_key", "sk-test");

  // An OpenAI key is stored as well, so the provider in the answer shows that an installed local
  // program goes before the cloud. The blanks around the fake transcript must be gone from the
  // text.
  Json r = h.ok("voice_transcribe", transcribe_args("AUDIO/WAV"));
  EXPECT_EQ(dump_json(r), R"({"text":"hello world","provider":"whisper-cpp"})");
  auto args = lines(read_text(h.log_dir() / "args"));
  // This has to stop the test on a wrong count, because the lines below index up to args[12].
  ASSERT_EQ(args.size(), 13u);
  EXPECT_EQ(args[1], (h.dir() / "voice" / "whisper" / "models" / "ggml-base.en.bin").native());
  EXPECT_EQ(fs::path(args[3]).extension(), ".wav");
  EXPECT_EQ(args[12], "en");
  EXPECT_EQ(read_text(h.log_dir() / "audio"), kAudio);
  // The audio and the transcript file are gone, and the folder is private.
  EXPECT_FALSE(fs::exists(args[3]));
  EXPECT_FALSE(fs::exists(args[3] + ".txt"));
  // The mask leaves only the nine read, write and execute bits, and these must be exactly 0700.
  EXPECT_EQ(fs::status(fs::path(args[3]).parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);

  // The second run overwrites LOG/args, so it is read again. The codec after the semicolon must
  // not reach the file's extension.
  h.ok("voice_transcribe", transcribe_args("audio/webm;codecs=opus", "de"));
  args = lines(read_text(h.log_dir() / "args"));
  EXPECT_EQ(args[12], "de");
  EXPECT_EQ(fs::path(args[3]).extension(), ".webm");
}

// Each case runs one script body as whisper-cli, with a key and a reachable cloud endpoint at
// hand, so a wrong fallback would show up as a request.
TEST(VoiceStt, LocalFailuresAndFallbacks) {
  struct Case {
    const char* name;
    std::string body;
    std::string expect_ok_text;  // empty: expect the error
    std::string expect_error;
  };
  // In these bodies $8 is the value after -of, so "$8.txt" is the transcript file. A missing or
  // blank one makes stdout the answer. A death by signal 9 is reported as Some(-9), and with
  // nothing on stderr the message ends right after the colon and space.
  std::vector<Case> cases = {
      {"exit code and trimmed stderr", "printf '  model error\\n' >&2\nexit 3\n", "",
       "[voice-stt] whisper exited Some(3): model error"},
      {"no text file: stdout", "echo '  from stdout  '\n", "from stdout", ""},
      {"blank text file: stdout", "printf '  ' > \"$8.txt\"\necho said\n", "said", ""},
      {"killed by a signal", "kill -9 $$\n", "", "[voice-stt] whisper exited Some(-9): "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new harness and server for each case keep files and requests of one case out of the next.
    VoiceHarness h;
    install_local(h, c.body);
    (void)h.keys().write("openai_api_key", "sk-test");
    FakeHttpServer cloud;
    h.app().manage(std::make_shared<ai::Endpoints>(ai::Endpoints{.openai_base = cloud.url("/v1")}));
    // The raw envelope is taken because a case may end in either "ok" or "err".
    Json env = h.call("voice_transcribe", transcribe_args("audio/wav"));
    if (c.expect_error.empty()) {
      EXPECT_EQ(env["ok"]["text"], c.expect_ok_text);
    } else {
      EXPECT_EQ(env["err"], io_failure(c.expect_error));
    }
    EXPECT_TRUE(cloud.requests().empty());  // a local failure never goes to the cloud
  }
}

TEST(VoiceStt, CloudEndpointGetsAMultipartUploadWithTheKey) {
  VoiceHarness h;
  FakeHttpServer cloud;
  h.app().manage(std::make_shared<ai::Endpoints>(ai::Endpoints{.openai_base = cloud.url("/v1")}));
  (void)h.keys().write("openai_api_key", "sk-voice");
  // A program without a model still goes to the cloud.
  write_script(h.dir() / "voice" / "whisper" / "whisper-cli", "exit 1\n", h.log_dir());
  std::string file, file_name, file_type, model, format;
  // Starts as true so that the later false can only come from the handler having run and found no
  // language field.
  bool has_language = true;
  // The handlers write to these locals by reference, so the values are read only after the command
  // has returned.
  cloud.on("/v1/audio/transcriptions", [&](const httplib::Request& req, httplib::Response& res) {
    auto f = req.get_file_value("file");
    file = f.content;
    file_name = f.filename;
    file_type = f.content_type;
    model = req.get_file_value("model").content;
    format = req.get_file_value("response_format").content;
    has_language = req.has_file("language");
    res.set_content("  hi there \n", "text/plain");
  });

  Json r = h.ok("voice_transcribe", transcribe_args("audio/webm;codecs=opus"));
  EXPECT_EQ(dump_json(r), R"({"text":"hi there","provider":"openai-whisper"})");
  EXPECT_EQ(file, kAudio);
  EXPECT_EQ(file_name, "audio.webm");
  EXPECT_EQ(file_type, "audio/webm;codecs=opus");
  EXPECT_EQ(model, "whisper-1");
  EXPECT_EQ(format, "text");
  EXPECT_FALSE(has_language);
  EXPECT_EQ(cloud.last().header("Authorization"), "Bearer sk-voice");
  EXPECT_EQ(cloud.last().header("User-Agent"), "quillo/1.0");

  // The same path now answers 401. The body's outer white space must be missing from the error
  // text, while the status and its reason phrase are added in front.
  cloud.on("/v1/audio/transcriptions", [&](const httplib::Request& req, httplib::Response& res) {
    has_language = req.has_file("language") && req.get_file_value("language").content == "de";
    FakeHttpServer::json(res, 401, "  {\"error\":{\"message\":\"bad key\"}}\n");
  });
  EXPECT_EQ(h.err("voice_transcribe", transcribe_args("audio/wav", "de")),
            io_failure("[voice-stt] OpenAI HTTP 401 Unauthorized: {\"error\":{\"message\":\"bad key\"}}"));
  EXPECT_TRUE(has_language);

  // An empty type, or one with a line break that would start a new header line in the upload, must
  // be refused before anything is sent. The request count therefore stays the same.
  std::size_t before = cloud.requests().size();
  Json e = h.err("voice_transcribe", transcribe_args(""));
  EXPECT_EQ(io_failure_text(e).rfind("[voice-stt] mime: ", 0), 0u);
  e = h.err("voice_transcribe", transcribe_args("audio/wav\r\nX-Evil: 1"));
  EXPECT_EQ(io_failure_text(e).rfind("[voice-stt] mime: ", 0), 0u);
  EXPECT_EQ(cloud.requests().size(), before);
}

TEST(VoiceStt, InputAndProviderErrors) {
  VoiceHarness h;
  // White space is accepted only around the base64: the blank inside "aGVs bG8=" is an error,
  // while the text of nothing but white space below counts as empty audio.
  Json bad_space = {{"audioBase64", "aGVs bG8="}, {"mimeType", "audio/wav"}};
  EXPECT_EQ(io_failure_text(h.err("voice_transcribe", bad_space)).rfind("[voice-stt] invalid base64: ", 0), 0u);
  Json blank = {{"audioBase64", " \n "}, {"mimeType", "audio/wav"}};
  EXPECT_EQ(h.err("voice_transcribe", blank), io_failure("[voice-stt] empty audio"));
  EXPECT_EQ(h.err("voice_transcribe", transcribe_args("audio/wav")),
            io_failure("[voice-stt] no STT provider yet. Open Settings → Integrations and install \"Local transcription "
            "(Whisper)\" — or add an OpenAI API key in Settings → AI provider as a cloud fallback."));
  h.keys().unavailable = true;
  // A locked keyring falls through to the settings row, which is empty: still no provider.
  EXPECT_EQ(io_failure_text(h.err("voice_transcribe", transcribe_args("audio/wav"))).rfind("[voice-stt] no STT", 0), 0u);
  // A missing argument is answered with a plain string naming it, not with an error record, so
  // io_failure_text would not fit here.
  Json missing = {{"mimeType", "audio/wav"}};
  EXPECT_TRUE(h.err("voice_transcribe", missing).get<std::string>().find("audioBase64") != std::string::npos);
}

TEST(VoiceStt, ExtensionByMimeType) {
  // Case and parameters after a semicolon do not matter. An empty type still gets "m4a" here,
  // although the cloud upload refuses it.
  const std::pair<const char*, const char*> cases[] = {
      {"AUDIO/WAV", "wav"}, {"audio/webm;codecs=opus", "webm"}, {"video/mp4", "mp4"}, {"audio/mpeg", "mp3"},
      {"audio/ogg", "ogg"}, {"audio/aac", "m4a"},  {"", "m4a"}};
  for (const auto& [mime, ext] : cases) EXPECT_EQ(voice::audio_extension_for_mime(mime), ext) << mime;
}

}  // namespace
}  // namespace quillo::testing
