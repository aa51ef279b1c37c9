/*
 * Turns base64 audio into text, through a local program or a web request. transcribe_audio decodes
 * the input and picks one route: run_local when both a program and a model are found, otherwise
 * run_cloud with the stored key. The local route passes audio and transcript through temporary
 * files that are removed before the outcome is judged; the cloud route builds a multipart body in
 * memory. The caller's MIME type selects the file extension on both routes, and both return
 * trimmed text with the provider's name.
 */
#include "voice/stt.hpp"
#include "model/json_forms.hpp"
#include "model/text.hpp"

#include <openssl/rand.h>

#include <cctype>
#include <chrono>

#include <fmt/format.h>

#include "ai/config.hpp"
#include "ai/keys.hpp"
#include "log/log.hpp"
#include "model/base64.hpp"
#include "model/utf8.hpp"
#include "net/http.hpp"
#include "platform/secrets.hpp"
#include "runtime/process.hpp"
#include "voice/files.hpp"
#include "voice/tempfiles.hpp"

namespace quillo::voice {

namespace fs = std::filesystem;

namespace {

constexpr auto kWhisperLimit = std::chrono::minutes(10);

AppError stt_error(std::string_view text) { return AppError::io(fmt::format("[voice-stt] {}", text)); }



// The characters HTTP allows in a token. The cast matters because isalnum is undefined for
// negative values, which bytes from 0x80 up can be in a plain char.
bool tchar(char ch) {
  return std::isalnum(static_cast<unsigned char>(ch)) || std::string_view("!#$%&'*+-.^_`|~").find(ch) != std::string_view::npos;
}

// type "/" subtype, then parameters: no control characters can reach a part header.
bool valid_mime(std::string_view mime) {
  std::size_t semi = mime.find(';');
  // For "audio/webm;codecs=opus" semi is 10, the essence is "audio/webm" and slash is 5. Without a
  // semicolon, substr up to npos takes the whole string.
  std::string_view essence = trim_space(mime.substr(0, semi));
  std::size_t slash = essence.find('/');
  if (slash == std::string_view::npos || slash == 0 || slash + 1 == essence.size()) return false;
  for (std::size_t i = 0; i < essence.size(); ++i) {
    // Only the first slash is exempt; a second one is not a token character, so "a/b/c" is
    // refused.
    if (i != slash && !tchar(essence[i])) return false;
  }
  if (semi == std::string_view::npos) return true;
  for (char ch : mime.substr(semi)) {
    auto u = static_cast<unsigned char>(ch);
    // A carriage return or line feed here would end the part header early. Tabs are refused as
    // well, while bytes from 0x80 up pass.
    if (u < 0x20 || u == 0x7f) return false;
  }
  return true;
}

// Sixteen random bytes become 32 hex digits, 39 characters with the prefix, which is within the 70
// that multipart allows. When no random bytes are to be had, a clock reading in hex takes their
// place, so a boundary is always returned.
std::string random_boundary() {
  unsigned char bytes[16];
  if (RAND_bytes(bytes, sizeof bytes) != 1) {
    auto t = std::chrono::steady_clock::now().time_since_epoch().count();
    return fmt::format("quillo-{:x}", t);
  }
  std::string out = "quillo-";
  for (unsigned char b : bytes) out += fmt::format("{:02x}", b);
  return out;
}

// The blank line ends the part's headers, and the final line break belongs to the delimiter that
// follows, not to the value.
std::string text_part(const std::string& boundary, const char* name, std::string_view value) {
  return fmt::format("--{}\r\nContent-Disposition: form-data; name=\"{}\"\r\n\r\n{}\r\n", boundary, name, value);
}

Result<TranscribeResult> run_local(const fs::path& program, const fs::path& model, const std::string& audio,
                                   const std::string& mime, const std::optional<std::string>& language) {
  auto dir = private_temp_dir();
  if (!dir) return stt_error("write tmp: " + dir.error().detail());
  fs::path audio_path = unique_temp_path(*dir, "quillo-stt", audio_extension_for_mime(mime));
  fs::path text_path = audio_path;
  // Appends rather than replaces the extension: audio in x.webm gives x.webm.txt, matching the -of
  // argument, which is the full audio path.
  text_path += ".txt";  // whisper-cli's -of X writes X.txt
  if (auto w = write_new_file(audio_path, audio); !w) return stt_error("write tmp: " + w.error().detail());

  runtime::ProcessRequest request;
  request.program = program.native();
  // -nt leaves timestamps out of the text, and -bs 1 with --no-fallback keeps decoding to a single
  // pass. A missing or empty language becomes "en" here, whereas run_cloud leaves the field out.
  request.args = {"-m", model.native(), "-f", audio_path.native(), "-otxt", "-nt", "-of", audio_path.native(),
               "-bs", "1", "--no-fallback", "-l", language && !language->empty() ? *language : "en"};
  request.timeout = kWhisperLimit;
  auto run = runtime::run_process(request);
  // Both files go before any result is checked, so none of the returns below leaves audio or text
  // behind. A transcript that cannot be read is no error yet, since standard output can stand in
  // for it.
  remove_quietly(audio_path);
  auto text_file = read_file(text_path);
  remove_quietly(text_path);

  using F = runtime::ProcessResult::Failure;
  // The exit status is looked at only after both failure checks, because it means something only
  // when the program ran to its end.
  if (run.failure == F::Spawn) return stt_error("spawn whisper failed: " + run.error);
  if (run.failure != F::None) return stt_error("wait whisper failed: " + run.error);
  if (run.status != 0) {
    return stt_error(fmt::format("whisper exited Some({}): {}", run.status, trim_space(utf8::sanitize(run.err))));
  }
  std::string stdout_text = utf8::sanitize(run.out);
  std::string text;
  // The file wins when it was read and is valid UTF-8; otherwise, or when it trims to nothing, the
  // sanitized standard output is used. If both are blank the result is a success with empty text.
  if (text_file && utf8::valid(*text_file)) text = std::string(trim_space(*text_file));
  else text = std::string(trim_space(stdout_text));
  if (text.empty()) text = std::string(trim_space(stdout_text));
  return TranscribeResult{std::move(text), "whisper-cpp"};
}

Result<TranscribeResult> run_cloud(const App& app, const std::string& key, const std::string& audio,
                                   const std::string& mime, const std::optional<std::string>& language) {
  // Checked before anything is built, because the MIME type is copied as it stands into the file
  // part's header.
  if (!valid_mime(mime)) return stt_error("mime: invalid MIME type");
  std::string boundary = random_boundary();
  std::string body;
  body.reserve(audio.size() + 1024);
  body += text_part(boundary, "model", "whisper-1");
  // Asks for the bare transcript, which is why the answer is only trimmed below and not parsed as
  // JSON.
  body += text_part(boundary, "response_format", "text");
  body += fmt::format(
      "--{}\r\nContent-Disposition: form-data; name=\"file\"; filename=\"audio.{}\"\r\nContent-Type: {}\r\n\r\n",
      boundary, audio_extension_for_mime(mime), mime);
  body += audio;
  body += "\r\n";
  if (language && !language->empty()) body += text_part(boundary, "language", *language);
  body += fmt::format("--{}--\r\n", boundary);

  // Endpoints registered in the app's state replace the default base address.
  auto endpoints = app.state<ai::Endpoints>();
  std::string base = endpoints ? endpoints->openai_base : ai::Endpoints{}.openai_base;
  net::Client http;
  net::Request request;
  request.method = "POST";
  request.url = base + "/audio/transcriptions";
  request.headers = {{"User-Agent", "quillo/1.0"},
                     {"Authorization", "Bearer " + key},
                     {"Content-Type", "multipart/form-data; boundary=" + boundary}};
  request.body = std::move(body);
  auto response = http.send(request);
  if (!response) return stt_error("OpenAI request: " + response.error().detail());
  std::string answer = utf8::sanitize(response->body);
  if (!net::is_success(response->status)) {
    return stt_error(fmt::format("OpenAI HTTP {}: {}", net::status_text(response->status), trim_space(answer)));
  }
  return TranscribeResult{std::string(trim_space(answer)), "openai-whisper"};
}

}  // namespace

Json to_json(const TranscribeResult& r) { return answer_json(r); }

// The first needle found in the lower-cased type wins, so parameters do no harm:
// "audio/webm;codecs=opus" gives "webm", "audio/MPEG" gives "mp3", and "audio/x-m4a" matches
// nothing and gets the default. Only ASCII letters are lowered, independent of the locale.
std::string audio_extension_for_mime(std::string_view mime) {
  std::string lower(mime);
  for (char& ch : lower) {
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  }
  static constexpr std::pair<const char*, const char*> kTable[] = {
      {"mp4", "mp4"}, {"webm", "webm"}, {"ogg", "ogg"}, {"wav", "wav"}, {"mpeg", "mp3"}, {"mp3", "mp3"}};
  for (const auto& [needle, ext] : kTable) {
    if (lower.find(needle) != std::string::npos) return ext;
  }
  return "m4a";
}

Result<TranscribeResult> transcribe_audio(const App& app, std::string_view audio_base64, const std::string& mime,
                                          const std::optional<std::string>& language) {
  std::string why;
  auto audio = base64_decode(trim_space(audio_base64), &why);
  if (!audio) return stt_error("invalid base64: " + why);
  if (audio->empty()) return stt_error("empty audio");

  auto program = find_whisper_program(app);
  // A program without a model is logged and goes on to the cloud route; a missing program goes
  // there without a log line.
  if (program) {
    if (auto model = find_whisper_model(app)) {
      log::info(kLogTarget, fmt::format("[voice-stt] local whisper bin={} model={}", display(*program), display(*model)));
      return run_local(*program, *model, *audio, mime, language);
    }
    log::warn(kLogTarget, "[voice-stt] whisper binary found but no ggml model installed — falling back to cloud");
  }

  auto key = ai::get_api_key(app.db, *platform::credential_store(app), ai::KeyService::OpenAi);
  // Two cases are kept apart: a key that could not be read is an error of its own, while an absent
  // or empty key gets the setup hint.
  if (!key) return stt_error("read OpenAI key: " + key.error().to_string());
  if (!*key || (*key)->empty()) {
    return stt_error(
        "no STT provider yet. Open Settings → Integrations and install \"Local transcription (Whisper)\" — or add an "
        "OpenAI API key in Settings → AI provider as a cloud fallback.");
  }
  return run_cloud(app, **key, *audio, mime, language);
}

}  // namespace quillo::voice
