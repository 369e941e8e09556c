/*
 * Lists PulseAudio's microphones and records from one of them or from the default sink's monitor.
 * Each call makes a connection of its own, with its own loop thread, so captures and listings
 * share no state. Opening and closing happen on the caller's thread under the loop lock, waiting
 * there for state changes that the loop thread signals. Once a stream records, the loop thread
 * copies each fragment into a stamped buffer and hands it to the deliver callback, and reports a
 * failing stream once through the lost callback.
 */
#include "linux/pulse_audio_sources.h"

#include <pulse/pulseaudio.h>

#include <cstring>

#include "recording/recording_clocks.h"
#include "recording/sound_capture_timeline.h"

namespace velmora::native::linux_platform {
namespace {

using recording::AudioBuffer;
using recording::AudioBufferPtr;
using recording::CaptureCallbacks;
using recording::CaptureDeviceEntry;
using recording::DeviceOpenFailure;

constexpr pa_sample_spec kSpec{PA_SAMPLE_FLOAT32LE, 48'000, 2};
// In microseconds: 20 ms at 48 kHz are 960 frames of 8 bytes, so 7680 bytes.
constexpr pa_usec_t kFragment = 20'000;

DeviceOpenFailure open_failure(int pa_error) {
  switch (pa_error) {
    case PA_ERR_ACCESS: return DeviceOpenFailure::denied;
    case PA_ERR_NOENTITY: return DeviceOpenFailure::missing;
    default: return DeviceOpenFailure::unavailable;
  }
}

// A connected context on a threaded main loop. Callbacks run on the loop's
// thread with the loop lock held; everything else takes that lock.
class PulseConnection {
 public:
  PulseConnection() = default;
  PulseConnection(const PulseConnection&) = delete;
  PulseConnection& operator=(const PulseConnection&) = delete;
  // Also cleans up after a connect that failed halfway. The state callback goes first, so
  // disconnecting no longer calls back. The lock must be released before the stop, which waits for
  // the loop thread to end, and that thread needs the lock to get there.
  ~PulseConnection() {
    if (loop_ == nullptr) return;
    pa_threaded_mainloop_lock(loop_);
    if (context_ != nullptr) {
      pa_context_set_state_callback(context_, nullptr, nullptr);
      pa_context_disconnect(context_);
      pa_context_unref(context_);
    }
    pa_threaded_mainloop_unlock(loop_);
    pa_threaded_mainloop_stop(loop_);
    pa_threaded_mainloop_free(loop_);
  }

  // 0 once connected, else the PulseAudio error.
  int connect() {
    loop_ = pa_threaded_mainloop_new();
    if (loop_ == nullptr) return PA_ERR_INTERNAL;
    // Up to the start of the loop no second thread exists, so the context is set up without the
    // lock.
    context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "velmora-native");
    if (context_ == nullptr) return PA_ERR_INTERNAL;
    // Wakes whoever waits on the loop; the new state is not passed along but read again by the
    // waiter.
    pa_context_set_state_callback(context_, [](pa_context*, void* loop) {
      pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0);
    }, loop_);
    // The helper never starts a sound server of its own.
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return pa_context_errno(context_);
    if (pa_threaded_mainloop_start(loop_) < 0) return PA_ERR_INTERNAL;
    Locked locked(loop_);
    // The wait gives up the lock while it sleeps, which lets the loop thread do its work. A wake
    // may have another cause, so the state is checked again each time round.
    for (;;) {
      const pa_context_state_t state = pa_context_get_state(context_);
      if (state == PA_CONTEXT_READY) return 0;
      if (!PA_CONTEXT_IS_GOOD(state)) return pa_context_errno(context_);
      pa_threaded_mainloop_wait(loop_);
    }
  }

  // Runs an operation to its end, under the lock; its callback signals the loop.
  void await(pa_operation* operation) {
    // A null operation means the request could not be issued, so no callback would ever end the
    // wait.
    if (operation == nullptr) return;
    while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING) pa_threaded_mainloop_wait(loop_);
    pa_operation_unref(operation);
  }

  struct Locked {
    explicit Locked(pa_threaded_mainloop* loop) : loop(loop) { pa_threaded_mainloop_lock(loop); }
    ~Locked() { pa_threaded_mainloop_unlock(loop); }
    pa_threaded_mainloop* loop;
  };

  pa_threaded_mainloop* loop() const { return loop_; }
  pa_context* context() const { return context_; }

 private:
  pa_threaded_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
};

class PulseRecordCapture final : public recording::OpenCapture {
 public:
  explicit PulseRecordCapture(CaptureCallbacks<AudioBufferPtr> callbacks) : callbacks_(std::move(callbacks)) {}

  // The body runs before the members are destroyed, so the stream goes while its context still
  // lives. Clearing the callbacks under the lock means none can reach an object being torn down.
  // The lock is released at the end of the block, before pulse_ stops its thread. After an early
  // failure of open there is no stream and only pulse_ has work to do.
  ~PulseRecordCapture() override {
    if (stream_ != nullptr) {
      PulseConnection::Locked locked(pulse_.loop());
      pa_stream_set_state_callback(stream_, nullptr, nullptr);
      pa_stream_set_read_callback(stream_, nullptr, nullptr);
      pa_stream_disconnect(stream_);
      pa_stream_unref(stream_);
    }
  }

  // 0 once the stream records, else the PulseAudio error.
  int open(const char* source, bool may_move) {
    if (int error = pulse_.connect(); error != 0) return error;
    PulseConnection::Locked locked(pulse_.loop());
    pa_channel_map map;
    pa_channel_map_init_stereo(&map);
    stream_ = pa_stream_new(pulse_.context(), "Velmora recording", &kSpec, &map);
    if (stream_ == nullptr) return pa_context_errno(pulse_.context());
    pa_stream_set_state_callback(stream_, [](pa_stream*, void* self) { static_cast<PulseRecordCapture*>(self)->on_state(); }, this);
    pa_stream_set_read_callback(stream_, [](pa_stream*, size_t, void* self) { static_cast<PulseRecordCapture*>(self)->on_read(); }, this);
    pa_buffer_attr attr;
    std::memset(&attr, 0xff, sizeof attr);  // (uint32_t)-1: the server's choice
    // Only the fragment size is asked for, since the other fields do not matter to a record stream
    // or stay with the server.
    attr.fragsize = static_cast<std::uint32_t>(pa_usec_to_bytes(kFragment, &kSpec));
    // The latency flag makes the server fit the source's latency to the fragment size, and the
    // timing flags keep the timing info that on_read uses up to date. PA_STREAM_DONT_MOVE ties the
    // stream to its source.
    auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_AUTO_TIMING_UPDATE |
                                                PA_STREAM_INTERPOLATE_TIMING | (may_move ? 0 : PA_STREAM_DONT_MOVE));
    if (pa_stream_connect_record(stream_, source, &attr, flags) < 0) return pa_context_errno(pulse_.context());
    for (;;) {
      const pa_stream_state_t state = pa_stream_get_state(stream_);
      if (state == PA_STREAM_READY) break;
      if (!PA_STREAM_IS_GOOD(state)) return pa_context_errno(pulse_.context());
      pa_threaded_mainloop_wait(pulse_.loop());
    }
    // Set only after the stream is ready: a failure before that is open's return value, not a
    // loss, and sound that arrives earlier is not delivered.
    recording_ = true;
    return 0;
  }

 private:
  void on_state() {
    // Comes before the early return because open waits for this signal while recording_ is still
    // false.
    pa_threaded_mainloop_signal(pulse_.loop(), 0);
    if (!recording_ || lost_) return;
    if (PA_STREAM_IS_GOOD(pa_stream_get_state(stream_))) return;
    // Set before the callback, so the loss is reported once and on_read takes nothing more.
    lost_ = true;
    if (callbacks_.lost) callbacks_.lost();
  }

  // Stamps each fragment by counting back from now. With 15360 bytes readable (40 ms) and a source
  // latency of 10 ms, the first fragment is placed 50 ms ago; after 7680 bytes are taken, the next
  // is placed 30 ms ago. These are the times handed to timeline_, which gives the final stamp.
  // Without a clock reading now is 0, and so is each of these times.
  void on_read() {
    const std::uint64_t now = recording::RecordingHostClock::now_nanoseconds().value_or(0);
    // Everything readable now was recorded before this moment, the first byte
    // the whole backlog (and the source's own latency) earlier.
    const std::size_t readable = pa_stream_readable_size(stream_);
    if (readable == static_cast<std::size_t>(-1)) return;
    std::uint64_t backlog_ns = pa_bytes_to_usec(readable, &kSpec) * 1000;
    if (const pa_timing_info* timing = pa_stream_get_timing_info(stream_); timing != nullptr)
      backlog_ns += timing->source_usec * 1000;
    while (!lost_ && pa_stream_readable_size(stream_) > 0) {
      const void* data = nullptr;
      std::size_t bytes = 0;
      // Zero bytes mean an empty buffer, which must not be dropped. A hole has a length but no
      // data, and is dropped like any fragment.
      if (pa_stream_peek(stream_, &data, &bytes) < 0 || bytes == 0) return;
      const auto frames = static_cast<std::int64_t>(bytes / pa_frame_size(&kSpec));
      // A hole (data absent) is time the source did not record: the count
      // moves past it and the writer fills it with silence.
      if (data == nullptr) timeline_.skip(frames);
      else if (recording_) deliver(data, bytes, timeline_.stamp(now > backlog_ns ? now - backlog_ns : 0, frames));
      const std::uint64_t took_ns = pa_bytes_to_usec(bytes, &kSpec) * 1000;
      // Both subtractions stop at 0, as unsigned values would otherwise wrap to a huge time.
      backlog_ns = backlog_ns > took_ns ? backlog_ns - took_ns : 0;
      // The data belongs to the stream and is valid only until this drop, so deliver has to copy
      // it first.
      pa_stream_drop(stream_);
    }
  }

  void deliver(const void* data, std::size_t bytes, std::uint64_t pts) {
    auto buffer = std::make_shared<AudioBuffer>();
    buffer->channels = kSpec.channels;
    buffer->sample_rate = static_cast<std::int32_t>(kSpec.rate);
    // Counts samples of both channels: 7680 bytes give 1920 floats, 960 for each channel.
    buffer->samples.resize(bytes / sizeof(float));
    std::memcpy(buffer->samples.data(), data, buffer->samples.size() * sizeof(float));
    buffer->pts_ns = pts;
    if (callbacks_.deliver) callbacks_.deliver(std::move(buffer));
  }

  // Declared before pulse_ and so destroyed after it, when the loop thread that calls these has
  // ended.
  const CaptureCallbacks<AudioBufferPtr> callbacks_;
  PulseConnection pulse_;
  pa_stream* stream_ = nullptr;
  // The rest is touched only with the loop lock held.
  bool recording_ = false;
  bool lost_ = false;
  recording::SoundCaptureTimeline timeline_{static_cast<std::int32_t>(kSpec.rate)};
};

recording::OpenResult open_record(const char* source, bool may_move,
                                  CaptureCallbacks<AudioBufferPtr> callbacks) {
  auto capture = std::make_unique<PulseRecordCapture>(std::move(callbacks));
  // On failure the capture is destroyed on return, which closes whatever part of it was opened.
  if (int error = capture->open(source, may_move); error != 0) return std::unexpected(open_failure(error));
  return capture;
}

// Filled by the callbacks on the loop thread while microphones waits; loop is there so that they
// can signal it.
struct Listing {
  pa_threaded_mainloop* loop = nullptr;
  std::string default_source;
  std::vector<CaptureDeviceEntry> sources;
};

}  // namespace

std::vector<CaptureDeviceEntry> PulseAudioSources::microphones() const {
  PulseConnection pulse;
  // A server that cannot be reached gives the same empty list as one without microphones.
  if (pulse.connect() != 0) return {};
  Listing listing;
  listing.loop = pulse.loop();
  // Declared after pulse, so the lock is released before the connection is taken down.
  PulseConnection::Locked locked(pulse.loop());
  pulse.await(pa_context_get_server_info(pulse.context(), [](pa_context*, const pa_server_info* info, void* data) {
    auto* l = static_cast<Listing*>(data);
    // The info lives only as long as the callback, so the name is copied.
    if (info != nullptr && info->default_source_name != nullptr) l->default_source = info->default_source_name;
    pa_threaded_mainloop_signal(l->loop, 0);
  }, &listing));
  pulse.await(pa_context_get_source_info_list(pulse.context(), [](pa_context*, const pa_source_info* info, int eol, void* data) {
    auto* l = static_cast<Listing*>(data);
    // Called once per source and a last time with a nonzero eol, negative after an error; only
    // that last call ends the wait.
    if (eol != 0) pa_threaded_mainloop_signal(l->loop, 0);
    if (eol != 0 || info == nullptr || info->monitor_of_sink != PA_INVALID_INDEX) return;
    l->sources.push_back({info->name, info->description != nullptr ? info->description : info->name, false});
  }, &listing));
  // Done after both answers are in. When the default source is a sink's monitor, no entry is
  // marked.
  for (auto& source : listing.sources) source.is_default = source.id == listing.default_source;
  return listing.sources;
}

recording::OpenResult PulseAudioSources::open_microphone(const std::optional<std::string>& id,
                                                         CaptureCallbacks<AudioBufferPtr> callbacks) const {
  // Without an id the null name leaves the choice of source to the server.
  return open_record(id ? id->c_str() : nullptr, false, std::move(callbacks));
}

recording::OpenResult PulseAudioSources::open_system_audio(CaptureCallbacks<AudioBufferPtr> callbacks) const {
  // The server resolves this special name itself, and it may move this stream to another source.
  return open_record("@DEFAULT_MONITOR@", true, std::move(callbacks));
}

}  // namespace velmora::native::linux_platform
