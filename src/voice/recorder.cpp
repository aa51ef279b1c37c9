/*
 * Records from a microphone on a dedicated thread and hands the samples over when the recording is
 * stopped. start_recording reserves the single slot in RecorderState, launches run_capture_thread
 * and blocks until that thread reports an open stream or a failure. From then on the two sides
 * share a stop flag and a SampleBuffer: the device callback appends under the buffer's lock, while
 * the thread polls for stop or the cap. stop_recording empties the slot first, then raises the
 * flag, joins the thread and moves the samples out.
 */
#include "voice/recorder.hpp"

#include <chrono>
#include <future>

#include <fmt/format.h>

#include "db/settings.hpp"
#include "log/log.hpp"
#include "model/white_space.hpp"
#include "voice/files.hpp"

namespace quillo::voice {

namespace {

AppError recorder_stt_error(std::string_view text) { return AppError::io(fmt::format("[voice-stt] {}", text)); }

using Ready = std::promise<std::optional<std::string>>;

// Opens, holds and closes the stream on this one thread. Exactly one message goes through `ready`:
// a text when setup fails, nullopt once the stream is open. The shared pointers keep the buffer
// and flag alive for as long as the thread or the callback needs them.
void run_capture_thread(std::shared_ptr<Ready> ready, std::shared_ptr<platform::AudioInput> input,
                        std::optional<std::string> preferred, std::shared_ptr<SampleBuffer> samples,
                        std::shared_ptr<std::atomic<bool>> stop) {
  auto send = [&](std::optional<std::string> message) {
    try {
      ready->set_value(std::move(message));
    } catch (const std::future_error&) {
    }
  };
  auto device = find_input_device(*input, preferred);
  if (!device) return send("[voice-stt] thread: no input device");
  auto config = input->default_config(*device);
  if (!config) return send("[voice-stt] thread: input config: " + config.error().detail());

  auto on_data = [samples](const float* data, std::size_t count) {
    std::lock_guard lock(samples->mu);
    if (samples->capped) return;
    // The min keeps this unsigned subtraction from wrapping. With limit 10, 8 samples held and 5
    // arriving, room is 2: two are kept, three dropped and capped is set. A block that fits
    // exactly does not set capped; the next non-empty one does.
    std::size_t room = samples->limit - std::min(samples->limit, samples->samples.size());
    if (count > room) {
      count = room;
      samples->capped = true;
    }
    samples->samples.insert(samples->samples.end(), data, data + count);
  };
  auto on_error = [](const std::string& error) {
    log::warn(kLogTarget, fmt::format("[voice-stt] stream err: {}", error));
  };
  auto stream = input->open_stream(*device, *config, on_data, on_error);
  if (!stream) return send("[voice-stt] build stream: " + stream.error().detail());
  send(std::nullopt);
  // Said once per recording: a microphone that never delivers shows in the log as the line missing.
  bool heard = false;
  for (;;) {
    if (stop->load()) break;
    bool first = false;
    {
      std::lock_guard lock(samples->mu);
      // Reaching the cap ends the thread but leaves the slot filled, so a new start is refused
      // until the recording is taken.
      if (samples->capped) break;
      first = !heard && !samples->samples.empty();
    }
    if (first) {
      heard = true;
      log::info(kLogTarget, "[voice-stt] recording: the first samples are in");
    }
    // The flag is polled, so a stop can wait about one such sleep before the join returns.
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
  }
  stream->reset();
}

}  // namespace

RecorderState::~RecorderState() {
  if (slot_) {
    // A std::thread destroyed while still joinable terminates the process, so the capture is
    // stopped and joined here.
    slot_->stop->store(true);
    if (slot_->thread && slot_->thread->joinable()) slot_->thread->join();
  }
}

bool RecorderState::begin_start() {
  std::lock_guard lock(mu_);
  // starting_ covers the time between reserving and storing, when slot_ is still empty; without it
  // two starts could both pass.
  if (slot_ || starting_) return false;
  starting_ = true;
  return true;
}

void RecorderState::finish_start(std::optional<ActiveRecording> recording) {
  std::lock_guard lock(mu_);
  starting_ = false;
  if (recording) slot_ = std::move(recording);
}

std::optional<ActiveRecording> RecorderState::take() {
  std::lock_guard lock(mu_);
  auto out = std::move(slot_);
  // Moving from an optional leaves it engaged, so without the reset slot_ would still count as a
  // recording.
  slot_.reset();
  return out;
}

std::size_t RecorderState::samples_so_far() {
  std::shared_ptr<SampleBuffer> samples;
  {
    std::lock_guard lock(mu_);
    if (!slot_) return 0;
    // Copying the pointer lets mu_ go before the buffer's lock is taken, and keeps the buffer
    // alive if the recording is taken meanwhile.
    samples = slot_->samples;
  }
  std::lock_guard lock(samples->mu);
  return samples->samples.size();
}

std::optional<platform::AudioDevice> find_input_device(platform::AudioInput& input,
                                                       const std::optional<std::string>& name) {
  if (!name || name->empty()) return input.default_input();
  auto devices = input.input_devices();
  // A failed listing falls back to the default without a log line; only a name that is not in the
  // list is logged.
  if (!devices) return input.default_input();
  for (auto& d : *devices) {
    if (d.name == *name) return d;
  }
  log::warn(kLogTarget, fmt::format("[voice-stt] preferred input `{}` not found — falling back to default", *name));
  return input.default_input();
}

Result<RecordingStarted> start_recording(const App& app, RecorderState& state,
                                         std::shared_ptr<platform::AudioInput> input) {
  if (!state.begin_start()) return recorder_stt_error("a recording is already in progress");
  std::optional<ActiveRecording> stored;
  // Runs on every return after begin_start succeeded, so starting_ is cleared on failures too. It
  // is declared after `stored` and therefore destroyed before it; `stored` is still empty unless
  // the end was reached.
  struct Finish {
    RecorderState& state;
    std::optional<ActiveRecording>& stored;
    ~Finish() { state.finish_start(std::move(stored)); }
  } finish{state, stored};

  std::optional<std::string> preferred;
  if (auto v = settings_get(app.db, setting_key::voice_input_device); v && *v && !unicode_blank(**v)) preferred = **v;

  auto device = find_input_device(*input, preferred);
  if (!device) return recorder_stt_error("no input device available");
  log::info(kLogTarget, fmt::format("[voice-stt] using input device: {}", device->name));
  auto config = input->default_config(*device);
  if (!config) return recorder_stt_error("input config: " + config.error().detail());

  auto stop = std::make_shared<std::atomic<bool>>(false);
  auto samples = std::make_shared<SampleBuffer>();
  std::size_t per_second = static_cast<std::size_t>(config->sample_rate) * config->channels;
  samples->samples.reserve(per_second * 3);
  // Counts single floats, not frames: 48000 Hz with 2 channels gives 96000 per second, so a limit
  // of 57,600,000 and 288,000 reserved up front.
  samples->limit = per_second * kMaxRecordingSeconds;
  auto ready = std::make_shared<Ready>();
  auto answer = ready->get_future();

  std::thread thread;
  try {
    thread = std::thread(run_capture_thread, ready, input, preferred, samples, stop);
  } catch (const std::system_error& e) {
    return recorder_stt_error(fmt::format("capture thread: {}", e.what()));
  }
  // Drops this side's reference to the promise. If the thread ends without answering, the last
  // reference goes with it and get() throws instead of waiting forever.
  ready.reset();

  std::optional<std::string> failure;
  try {
    failure = answer.get();
  } catch (const std::future_error&) {
    thread.detach();
    return recorder_stt_error("capture thread died before signalling ready");
  }
  if (failure) {
    thread.join();
    // The thread's texts already begin with "[voice-stt] ", so recorder_stt_error would double the
    // prefix.
    return AppError::io(*failure);
  }
  stored = ActiveRecording{stop, samples, std::move(thread), config->sample_rate, config->channels};
  return RecordingStarted{config->sample_rate, config->channels};
}

Result<TakenRecording> stop_recording(RecorderState& state) {
  auto recording = state.take();
  if (!recording) return recorder_stt_error("no recording in progress");
  recording->stop->store(true);
  if (recording->thread && recording->thread->joinable()) recording->thread->join();
  TakenRecording out;
  {
    // The join comes first, so the thread has already let go of its stream when the samples are
    // moved out.
    std::lock_guard lock(recording->samples->mu);
    out.samples = std::move(recording->samples->samples);
    recording->samples->samples.clear();
    out.capped = recording->samples->capped;
  }
  out.sample_rate = recording->sample_rate;
  out.channels = recording->channels;
  return out;
}

}  // namespace quillo::voice
