/*
 * Answers questions about PulseAudio sources and records from them, using two kinds of connection.
 * Questions open a Query, which runs its loop on the calling thread, gathers rows through
 * callbacks and is gone when the call returns. Recording uses a PulseStream, whose own thread runs
 * the callbacks under the loop's lock; the opening thread takes that lock and sleeps until a state
 * callback signals it. PulseInput keeps only the server name, so nothing is connected between
 * calls.
 */
#include "platform/audio.hpp"

#include <pulse/pulseaudio.h>

#include <atomic>
#include <chrono>
#include <mutex>

namespace quillo::platform {

namespace {

// Applies to each Query wait separately: default_input() connects and then asks two questions, so
// it can take about 15 seconds before giving up.
constexpr auto kConnectLimit = std::chrono::seconds(5);
constexpr const char* kClientName = "Quillo";

AppError pa_failure(pa_context* ctx) { return AppError::io(pa_strerror(pa_context_errno(ctx))); }

// One short-lived connection driven by a plain main loop, for the questions that end at once.
class Query {
public:
  // Also clears up after a connect() that stopped halfway, which is why both pointers are tested.
  // The context goes before the loop it runs on.
  ~Query() {
    if (ctx_) {
      pa_context_disconnect(ctx_);
      pa_context_unref(ctx_);
    }
    if (ml_) pa_mainloop_free(ml_);
  }

  Status connect(const std::optional<std::string>& server) {
    ml_ = pa_mainloop_new();
    if (!ml_) return AppError::io("cannot start the sound server connection");
    ctx_ = pa_context_new(pa_mainloop_get_api(ml_), kClientName);
    if (!ctx_) return AppError::io("cannot start the sound server connection");
    // With NOAUTOSPAWN a missing server is reported as a failure instead of being started by the
    // library.
    if (pa_context_connect(ctx_, server ? server->c_str() : nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
      return pa_failure(ctx_);
    auto deadline = std::chrono::steady_clock::now() + kConnectLimit;
    for (;;) {
      auto state = pa_context_get_state(ctx_);
      if (state == PA_CONTEXT_READY) return {};
      if (!PA_CONTEXT_IS_GOOD(state)) return pa_failure(ctx_);
      if (std::chrono::steady_clock::now() > deadline) return AppError::io("the sound server did not answer");
      step();
    }
  }

  // Runs the loop until `op` is done (or the time is up); takes ownership of `op`.
  Status wait(pa_operation* op) {
    if (!op) return pa_failure(ctx_);
    auto deadline = std::chrono::steady_clock::now() + kConnectLimit;
    Status result;
    while (pa_operation_get_state(op) == PA_OPERATION_RUNNING) {
      if (std::chrono::steady_clock::now() > deadline) {
        // The callbacks write into the caller's local variables, so the operation must be
        // cancelled before this returns; a late answer would otherwise reach variables that no
        // longer exist.
        pa_operation_cancel(op);
        result = AppError::io("the sound server did not answer");
        break;
      }
      step();
    }
    pa_operation_unref(op);
    return result;
  }

  pa_context* ctx() { return ctx_; }

private:
  void step() {
    // The poll sleeps for at most 50000 microseconds (50 ms), so the callers' loops get back to
    // their deadline checks even when the server is silent.
    if (pa_mainloop_prepare(ml_, 50000) < 0) return;
    if (pa_mainloop_poll(ml_) < 0) return;
    pa_mainloop_dispatch(ml_);
  }

  pa_mainloop* ml_ = nullptr;
  pa_context* ctx_ = nullptr;
};

struct SourceRow {
  std::string name;
  std::string description;
  bool monitor = false;
  AudioConfig config;
};

// Called once per source and then once more with `eol` set and no info, at the end of the list or
// on an error. An unknown source name therefore shows as empty rows. The strings are copied
// because `info` is valid only during the call.
void on_source(pa_context*, const pa_source_info* info, int eol, void* user) {
  if (eol || !info) return;
  auto* rows = static_cast<std::vector<SourceRow>*>(user);
  rows->push_back({info->name ? info->name : "", info->description ? info->description : "",
                   info->monitor_of_sink != PA_INVALID_INDEX,
                   {info->sample_spec.rate, static_cast<std::uint16_t>(info->sample_spec.channels)}});
}

void on_server(pa_context*, const pa_server_info* info, void* user) {
  if (info && info->default_source_name) *static_cast<std::string*>(user) = info->default_source_name;
}

// A capture stream on a threaded main loop of its own.
class PulseStream final : public AudioStream {
public:
  PulseStream(AudioDataFn on_data, AudioErrorFn on_error)
      : on_data_(std::move(on_data)), on_error_(std::move(on_error)) {}

  // Stops the thread by joining it, so a stream must not be destroyed from inside its own data or
  // error callback.
  ~PulseStream() override {
    if (!ml_) return;
    pa_threaded_mainloop_lock(ml_);
    closing_ = true;
    if (stream_) {
      // The callbacks are removed before disconnecting, so that the state changes caused by
      // closing do not come back into this object.
      pa_stream_set_read_callback(stream_, nullptr, nullptr);
      pa_stream_set_state_callback(stream_, nullptr, nullptr);
      pa_stream_disconnect(stream_);
      pa_stream_unref(stream_);
    }
    if (ctx_) {
      pa_context_set_state_callback(ctx_, nullptr, nullptr);
      pa_context_disconnect(ctx_);
      pa_context_unref(ctx_);
    }
    // The lock must be released before the stop: the loop's thread needs it to finish, and
    // stopping waits for that thread.
    pa_threaded_mainloop_unlock(ml_);
    pa_threaded_mainloop_stop(ml_);
    pa_threaded_mainloop_free(ml_);
  }

  Status open(const std::optional<std::string>& server, const AudioDevice& device, AudioConfig config) {
    ml_ = pa_threaded_mainloop_new();
    if (!ml_) return AppError::io("cannot start the sound server connection");
    ctx_ = pa_context_new(pa_threaded_mainloop_get_api(ml_), kClientName);
    if (!ctx_) return AppError::io("cannot start the sound server connection");
    // No lock is needed up to the start of the thread, since nothing else runs yet. The state
    // callback is set before connecting so that no change is missed.
    pa_context_set_state_callback(ctx_, &PulseStream::on_context_state, this);
    if (pa_context_connect(ctx_, server ? server->c_str() : nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
      return pa_failure(ctx_);
    if (pa_threaded_mainloop_start(ml_) < 0) return AppError::io("cannot start the sound thread");

    pa_threaded_mainloop_lock(ml_);
    Status result = connect_locked(device, config);
    // Set only once the stream records, so a failure while opening is returned to the caller and
    // not sent to on_error_ as well. Samples may reach on_data_ before open() has returned.
    if (result) ready_ = true;
    pa_threaded_mainloop_unlock(ml_);
    return result;
  }

private:
  // Must be called with the loop's lock held. Each wait releases the lock while sleeping and takes
  // it back on waking; any state change may signal, so the state is read again each time round.
  Status connect_locked(const AudioDevice& device, AudioConfig config) {
    for (;;) {
      auto state = pa_context_get_state(ctx_);
      if (state == PA_CONTEXT_READY) break;
      if (!PA_CONTEXT_IS_GOOD(state)) return pa_failure(ctx_);
      pa_threaded_mainloop_wait(ml_);
    }
    // The server converts to native-endian floats whatever the device's own format is. The check
    // turns away a rate or channel count of zero.
    pa_sample_spec format{PA_SAMPLE_FLOAT32NE, config.sample_rate, static_cast<std::uint8_t>(config.channels)};
    if (!pa_sample_spec_valid(&format)) return AppError::io("the device's format is not usable");
    stream_ = pa_stream_new(ctx_, "Dictation", &format, nullptr);
    if (!stream_) return pa_failure(ctx_);
    pa_stream_set_state_callback(stream_, &PulseStream::on_stream_state, this);
    pa_stream_set_read_callback(stream_, &PulseStream::on_read, this);
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<std::uint32_t>(-1);
    // Asks for pieces of 20 ms: at 48000 Hz with two channels that is 960 frames of 8 bytes, or
    // 7680 bytes. ADJUST_LATENCY lets the server tune the device's latency to match.
    attr.fragsize = static_cast<std::uint32_t>(pa_usec_to_bytes(20000, &format));
    if (pa_stream_connect_record(stream_, device.id.c_str(), &attr, PA_STREAM_ADJUST_LATENCY) < 0)
      return pa_failure(ctx_);
    for (;;) {
      auto state = pa_stream_get_state(stream_);
      if (state == PA_STREAM_READY) return {};
      if (!PA_STREAM_IS_GOOD(state)) return pa_failure(ctx_);
      pa_threaded_mainloop_wait(ml_);
    }
  }

  // Losing the server can bring down both context and stream, and each calls this; `reported_`
  // lets only the first through. on_error_ runs on the loop's thread with the lock held.
  void lost() {
    if (closing_ || !ready_ || reported_) return;
    reported_ = true;
    if (on_error_) on_error_(pa_strerror(pa_context_errno(ctx_)));
  }

  static void on_context_state(pa_context* ctx, void* user) {
    auto* self = static_cast<PulseStream*>(user);
    if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(ctx))) self->lost();
    pa_threaded_mainloop_signal(self->ml_, 0);
  }

  static void on_stream_state(pa_stream* s, void* user) {
    auto* self = static_cast<PulseStream*>(user);
    if (!PA_STREAM_IS_GOOD(pa_stream_get_state(s))) self->lost();
    pa_threaded_mainloop_signal(self->ml_, 0);
  }

  static void on_read(pa_stream* s, size_t, void* user) {
    auto* self = static_cast<PulseStream*>(user);
    for (;;) {
      const void* data = nullptr;
      size_t bytes = 0;
      // Zero bytes means the queue is empty, and there is then nothing to drop.
      if (pa_stream_peek(s, &data, &bytes) < 0 || bytes == 0) return;
      // Null data with a size is a gap in the recording: it is not passed on but must still be
      // dropped to move ahead. The count is in floats over all channels, not frames, and the
      // pointer is good only until the drop.
      if (data && self->on_data_) self->on_data_(static_cast<const float*>(data), bytes / sizeof(float));
      pa_stream_drop(s);
    }
  }

  AudioDataFn on_data_;
  AudioErrorFn on_error_;
  pa_threaded_mainloop* ml_ = nullptr;
  pa_context* ctx_ = nullptr;
  pa_stream* stream_ = nullptr;
  // These three flags are plain bools because they are read and written only with the loop's lock
  // held.
  bool ready_ = false;
  bool closing_ = false;
  bool reported_ = false;
};

class PulseInput final : public AudioInput {
public:
  explicit PulseInput(std::optional<std::string> server) : server_(std::move(server)) {}

  Result<std::vector<AudioDevice>> input_devices() override {
    auto rows = QTRY(sources());
    std::vector<AudioDevice> out;
    for (auto& r : rows) {
      if (!r.monitor) out.push_back({std::move(r.name), std::move(r.description)});
    }
    return out;
  }

  std::optional<AudioDevice> default_input() override {
    Query q;
    if (!q.connect(server_)) return std::nullopt;
    std::string name;
    if (!q.wait(pa_context_get_server_info(q.ctx(), on_server, &name)) || name.empty()) return std::nullopt;
    std::vector<SourceRow> rows;
    if (!q.wait(pa_context_get_source_info_by_name(q.ctx(), name.c_str(), on_source, &rows)) || rows.empty())
      return std::nullopt;
    return AudioDevice{rows[0].name, rows[0].description};
  }

  Result<AudioConfig> default_config(const AudioDevice& device) override {
    Query q;
    QTRY(q.connect(server_));
    std::vector<SourceRow> rows;
    QTRY(q.wait(pa_context_get_source_info_by_name(q.ctx(), device.id.c_str(), on_source, &rows)));
    if (rows.empty()) return AppError::io("the device is gone");
    return rows[0].config;
  }

  Result<std::unique_ptr<AudioStream>> open_stream(const AudioDevice& device, AudioConfig config, AudioDataFn on_data,
                                                   AudioErrorFn on_error) override {
    // If opening fails, the destructor takes down whatever part of the stream was already built.
    auto stream = std::make_unique<PulseStream>(std::move(on_data), std::move(on_error));
    QTRY(stream->open(server_, device, config));
    return std::unique_ptr<AudioStream>(std::move(stream));
  }

private:
  Result<std::vector<SourceRow>> sources() {
    Query q;
    QTRY(q.connect(server_));
    std::vector<SourceRow> rows;
    QTRY(q.wait(pa_context_get_source_info_list(q.ctx(), on_source, &rows)));
    return rows;
  }

  std::optional<std::string> server_;
};

}  // namespace

std::shared_ptr<AudioInput> make_pulse_input(std::optional<std::string> server) {
  return std::make_shared<PulseInput>(std::move(server));
}

}  // namespace quillo::platform
