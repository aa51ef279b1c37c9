// Speech synthesis with a fake Piper program that checks its arguments.
#include <gtest/gtest.h>

#include "model/base64.hpp"
#include "voice/tts.hpp"
#include <sstream>

#include "voice/voice_support.hpp"

namespace quillo::testing {
namespace {

namespace fs = std::filesystem;

// Records its arguments, working folder and input; writes a small WAV to --output_file.
const char* kFakePiper = R"(if [ "$#" -ne 6 ] || [ "$1" != "--model" ] || [ "$3" != "--output_file" ] || [ "$5" != "--length-scale" ]; then
  echo "unexpected arguments: $*" >&2; exit 64
fi
printf '%s\n' "$@" > "$LOG/args"
pwd > "$LOG/cwd"
cat > "$LOG/input"
printf 'RIFFfakeWAVE' > "$4"
)";

// Calling this again in the same test replaces the script, as write_text truncates the old one.
void install_piper(VoiceHarness& h, const std::string& body) {
  write_script(h.dir() / "voice" / "piper" / "piper", body, h.log_dir());
  write_text(h.dir() / "voice" / "piper" / "models" / "en_US-lessac-medium.onnx", "voice");
}

// The fake program records what it was given, so the test can compare the command's answer with
// the input, arguments and working folder behind it.
TEST(VoiceTts, SpeaksTheTrimmedTextAndReturnsTheWav) {
  VoiceHarness h;
  install_piper(h, kFakePiper);
  // The trim must also take the no-break space at the end, and must leave the line break between
  // the two sentences alone.
  Json r = h.ok("voice_synthesize", {{"text", "\n  Hello there.\nSecond line  \u00a0"}});
  EXPECT_EQ(base64_decode(r["audio_base64"].get<std::string>()), "RIFFfakeWAVE");
  EXPECT_EQ(r["audio_mime"], "audio/wav");
  EXPECT_TRUE(r["duration_ms"].is_number_unsigned());
  EXPECT_EQ(read_text(h.log_dir() / "input"), "Hello there.\nSecond line");
  auto args = lines(read_text(h.log_dir() / "args"));
  ASSERT_EQ(args.size(), 6u);
  EXPECT_EQ(args[1], (h.dir() / "voice" / "piper" / "models" / "en_US-lessac-medium.onnx").native());
  EXPECT_EQ(args[5], "1.15");
  EXPECT_FALSE(fs::exists(args[3]));  // the output file is gone
  // The program has to run in its own folder; the added line end is the one pwd prints.
  EXPECT_EQ(read_text(h.log_dir() / "cwd"), (h.dir() / "voice" / "piper").native() + "\n");

  // Without a length scale the default 1.15 is passed, whether opts is null, empty or holds only
  // an empty voice, which also means the default voice. A whole number is passed without decimals.
  const std::pair<Json, const char*> scales[] = {
      {Json{{"length_scale", 1}}, "1"}, {Json{{"length_scale", 0.5}}, "0.5"}, {Json{{"voice", ""}}, "1.15"},
      {Json(), "1.15"}, {Json::object(), "1.15"}};
  for (const auto& [opts, expected] : scales) {
    h.ok("voice_synthesize", {{"text", "x"}, {"opts", opts}});
    EXPECT_EQ(lines(read_text(h.log_dir() / "args"))[5], expected) << dump_json(opts);
  }
}

TEST(VoiceTts, Failures) {
  VoiceHarness h;
  // Piper is not installed yet at this point, so this also fixes the order: the text is checked
  // before the program is looked for.
  EXPECT_EQ(h.err("voice_synthesize", {{"text", " \n\t "}}), (Json{{"kind", "bad_input"}, {"message", "bad input: text is required"}}));
  EXPECT_EQ(h.err("voice_synthesize", {{"text", "hi"}}), io_failure("[voice-tts] piper not installed — run voice_install_piper first"));
  install_piper(h, kFakePiper);
  // A voice name is not trimmed: the leading blank makes it another name, and the message quotes
  // it unchanged.
  EXPECT_EQ(h.err("voice_synthesize", {{"text", "hi"}, {"opts", {{"voice", " en_US-lessac-medium"}}}}),
            io_failure("[voice-tts] voice ` en_US-lessac-medium` not installed"));
  EXPECT_EQ(h.err("voice_synthesize", {{"text", "hi"}, {"opts", {{"voice", "../../../etc/passwd"}}}}),
            io_failure("[voice-tts] voice `../../../etc/passwd` not installed"));
  // Options of the wrong type are answered with a plain string naming the argument, not with an
  // error record.
  EXPECT_NE(h.err("voice_synthesize", {{"text", "hi"}, {"opts", {{"length_scale", "fast"}}}}).get<std::string>().find("opts"),
            std::string::npos);
  EXPECT_NE(h.err("voice_synthesize", {{"text", "hi"}, {"opts", 3}}).get<std::string>().find("opts"), std::string::npos);

  // This script leaves a partial WAV and notes its path before failing, so the test can check that
  // the output file is removed on failure too.
  install_piper(h, "printf '  model error\\n' >&2\nprintf 'partial' > \"$4\"\necho \"$4\" > \"$LOG/out\"\nexit 3\n");
  EXPECT_EQ(h.err("voice_synthesize", {{"text", "hi"}}), io_failure("[voice-tts] piper exited Some(3): model error"));
  EXPECT_FALSE(fs::exists(lines(read_text(h.log_dir() / "out"))[0]));
  // With nothing on stderr, the message ends after the colon and space.
  install_piper(h, "exit 2\n");
  EXPECT_EQ(h.err("voice_synthesize", {{"text", "hi"}}), io_failure("[voice-tts] piper exited Some(2): "));
}

TEST(VoiceTts, FloatText) {
  // As a double, 1.15f is about 1.14999998, so the text has to be made from the float's own
  // shortest form to give 1.15.
  EXPECT_EQ(voice::float_text(1.15f), "1.15");
  EXPECT_EQ(voice::float_text(1.0f), "1");
  EXPECT_EQ(voice::float_text(0.5f), "0.5");
  EXPECT_EQ(voice::float_text(-2.25f), "-2.25");
}

}  // namespace
}  // namespace quillo::testing
