#pragma once
// Shared pieces of the voice tests: a harness whose environment, credential store and download
// sources are the test's own, and small fake programs written as shell scripts.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "command_harness.hpp"
#include "fakes/credential_store.hpp"
#include "voice/files.hpp"
#include "voice/install.hpp"
#include "voice/recorder.hpp"

namespace quillo::testing {

class VoiceHarness : public CommandHarness {
public:
  VoiceHarness();

  // The environment the lookups see: no overrides and an empty PATH unless a test sets them.
  voice::VoiceEnv& env() { return *env_; }
  FakeCredentialStore& keys() { return *keys_; }
  // A folder of the test's own for fake programs and what they record.
  std::filesystem::path bin() const { return dir() / "bin"; }
  std::filesystem::path log_dir() const { return dir() / "log"; }

private:
  std::shared_ptr<voice::VoiceEnv> env_;
  std::shared_ptr<FakeCredentialStore> keys_;
};

// A voice command's failure as the page gets it: an error record, as every command answers.
inline Json io_failure(const std::string& text) { return {{"kind", "io"}, {"message", "io: " + text}}; }
// The text of such a record after its kind's "io: " (a failed check when it is none).
std::string io_failure_text(const Json& failure);

// Writes an executable "#!/bin/sh" script; `body` may use LOG for the harness's log folder.
std::filesystem::path write_script(const std::filesystem::path& path, const std::string& body,
                                   const std::filesystem::path& log_dir);
void write_text(const std::filesystem::path& path, const std::string& text);
std::string read_text(const std::filesystem::path& path);
// The text's lines, without their line ends.
std::vector<std::string> lines(const std::string& text);

// A fake whisper-cli that checks its arguments, records them (LOG/args, one per line), copies
// the audio to LOG/audio and writes `transcript` to "<-of>.txt".
std::string fake_whisper_body(const std::string& transcript);

}  // namespace quillo::testing
