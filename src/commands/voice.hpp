#pragma once
// The voice commands: status of the speech programs, microphone recording and devices,
// transcription, speech synthesis, the installers and the microphone settings. Every failure
// reaches the page as a plain text.
namespace quillo {

class CommandTable;
void register_voice_commands(CommandTable& table);

}  // namespace quillo
