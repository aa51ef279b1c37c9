#pragma once
// The one microphone recording of the process: started by voice_record_start on a capture thread
// of its own, taken out and stopped by voice_record_stop_transcribe. A recording is capped at ten
// minutes: the capture then ends by itself and the stop answers an error.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/app.hpp"
#include "model/error.hpp"
#include "model/record_description.hpp"
#include "platform/audio.hpp"

namespace quillo::voice {

inline constexpr std::uint32_t kMaxRecordingSeconds = 600;

struct SampleBuffer {
  std::mutex mu;
  std::vector<float> samples;  // interleaved as delivered
  std::size_t limit = 0;       // samples kept at most
  bool capped = false;         // the limit was reached
};

struct ActiveRecording {
  std::shared_ptr<std::atomic<bool>> stop;
  std::shared_ptr<SampleBuffer> samples;
  std::optional<std::thread> thread;
  std::uint32_t sample_rate = 0;
  std::uint16_t channels = 0;
};

class RecorderState {
public:
  ~RecorderState();
  // Refused while a recording is stored or another start is under way.
  bool begin_start();
  void finish_start(std::optional<ActiveRecording> recording);
  std::optional<ActiveRecording> take();
  // The samples the running recording holds so far (0 without one): what tests wait for.
  std::size_t samples_so_far();

private:
  std::mutex mu_;
  std::optional<ActiveRecording> slot_;
  bool starting_ = false;
};

struct RecordingStarted {
  std::uint32_t sample_rate = 0;
  std::uint16_t channels = 0;
};

struct TakenRecording {
  std::vector<float> samples;
  std::uint32_t sample_rate = 0;
  std::uint16_t channels = 0;
  bool capped = false;
};

// Failures are texts beginning "[voice-stt] ".
Result<RecordingStarted> start_recording(const App& app, RecorderState& state,
                                         std::shared_ptr<platform::AudioInput> input);
// Stops the capture thread and hands over everything it collected.
Result<TakenRecording> stop_recording(RecorderState& state);

// The preferred device by its exact name, else the default (a missing name is logged).
std::optional<platform::AudioDevice> find_input_device(platform::AudioInput& input,
                                                       const std::optional<std::string>& name);

}  // namespace quillo::voice

namespace quillo {
QUILLO_DESCRIBE_AS(voice::RecordingStarted, RecordingStarted, QUILLO_MEMBER(voice::RecordingStarted, sample_rate),
                   QUILLO_MEMBER(voice::RecordingStarted, channels));
}  // namespace quillo
