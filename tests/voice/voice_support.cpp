/*
 * Sets up what a voice test runs in: a harness with its own lookup environment, credential store
 * and recorder state, and shell scripts that act as the speech programs. A test writes a script,
 * lets a voice command run it, then reads back what the script left in the log folder. Script and
 * test meet in that folder through the LOG variable set at the top of each script.
 */
#include "voice/voice_support.hpp"

#include <sys/stat.h>

#include <fstream>
#include <sstream>

namespace quillo::testing {

namespace fs = std::filesystem;

VoiceHarness::VoiceHarness()
    : env_(std::make_shared<voice::VoiceEnv>()), keys_(std::make_shared<FakeCredentialStore>()) {
  // The app and the harness share this object, so a test can still change it through env() later.
  env_->path = "";
  app().manage(env_);
  app().manage<platform::CredentialStore>(keys_);
  app().manage(std::make_shared<voice::RecorderState>());
  fs::create_directories(bin());
  fs::create_directories(log_dir());
}

fs::path write_script(const fs::path& path, const std::string& body, const fs::path& log_dir) {
  std::string text = "#!/bin/sh\nLOG='" + log_dir.native() + "'\n" + body;
  write_text(path, text);
  ::chmod(path.c_str(), 0755);
  return path;
}

void write_text(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

std::string read_text(const fs::path& path) {
  // A file that cannot be opened reads as empty text, which lets a test poll for one not yet
  // written.
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream ss(text);
  for (std::string l; std::getline(ss, l);) out.push_back(l);
  return out;
}

std::string fake_whisper_body(const std::string& transcript) {
  // The transcript lands between single quotes in the script, so it must not contain one itself.
  // Wrong arguments exit with 64 before anything is recorded.
  return R"(if [ "$#" -ne 13 ] || [ "$1" != "-m" ] || [ "$3" != "-f" ] || [ "$5" != "-otxt" ] || [ "$6" != "-nt" ] \
   || [ "$7" != "-of" ] || [ "$8" != "$4" ] || [ "$9" != "-bs" ] || [ "${10}" != "1" ] \
   || [ "${11}" != "--no-fallback" ] || [ "${12}" != "-l" ]; then
  echo "unexpected arguments: $*" >&2; exit 64
fi
printf '%s\n' "$@" > "$LOG/args"
cp "$4" "$LOG/audio"
printf '%s' ')" + transcript + R"(' > "$8.txt"
echo "whisper stdout"
)";
}

std::string io_failure_text(const Json& failure) {
  const std::string prefix = "io: ";
  // The object test must come first, because value() throws on JSON that is not an object.
  if (!failure.is_object() || failure.value("kind", "") != "io" || !failure.value("message", "").starts_with(prefix)) {
    ADD_FAILURE() << "not an io error record: " << dump_json(failure);
    return {};
  }
  return failure["message"].get<std::string>().substr(prefix.size());
}

}  // namespace quillo::testing
