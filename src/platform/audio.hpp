#pragma once
// Microphone input over PulseAudio (libpulse): the input devices with the default one, and
// capture streams that hand interleaved float samples to a callback on the layer's own thread.
// Monitors of output devices are not input devices and are never listed.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/error.hpp"

namespace quillo::platform {

struct AudioDevice {
  std::string id;    // the server's own name, used to open it
  std::string name;  // the name people see (its description)
};

struct AudioConfig {
  std::uint32_t sample_rate = 0;
  std::uint16_t channels = 0;
};

// Closing (destroying) a stream stops the callbacks: once the destructor returns none runs any more.
class AudioStream {
public:
  virtual ~AudioStream() = default;
};

// Interleaved samples, each already converted to float.
using AudioDataFn = std::function<void(const float* samples, std::size_t count)>;
using AudioErrorFn = std::function<void(const std::string& error)>;

// Every failure is an AppError whose detail is the layer's own text.
class AudioInput {
public:
  virtual ~AudioInput() = default;
  virtual Result<std::vector<AudioDevice>> input_devices() = 0;
  // None when the system has no default input or it cannot be asked.
  virtual std::optional<AudioDevice> default_input() = 0;
  virtual Result<AudioConfig> default_config(const AudioDevice& device) = 0;
  virtual Result<std::unique_ptr<AudioStream>> open_stream(const AudioDevice& device, AudioConfig config,
                                                           AudioDataFn on_data, AudioErrorFn on_error) = 0;
};

// `server` names a PulseAudio server ("unix:/path/native"); none means the user's own.
std::shared_ptr<AudioInput> make_pulse_input(std::optional<std::string> server = std::nullopt);

}  // namespace quillo::platform
