#pragma once
// What the recording needs of cameras and audio sources. The Linux
// implementations live in linux/ (V4L2, PulseAudio); tests use fakes.
//
// An open capture calls its callbacks on a thread of its own until it is
// destroyed; the destructor stops the device and returns once no callback runs
// any more, so it must not be destroyed from inside a callback.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora::native::recording {

// One camera picture: 4 bytes per pixel in the order blue, green, red, unused.
struct CameraFrame {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t stride = 0;  // bytes per row
  std::vector<std::uint8_t> bgra;
  std::uint64_t host_time_ns = 0;  // CLOCK_MONOTONIC when it was captured
};
using CameraFramePtr = std::shared_ptr<const CameraFrame>;

// Interleaved float PCM; `pts_ns` is the host time of the first frame.
struct AudioBuffer {
  std::int32_t channels = 0;
  std::int32_t sample_rate = 0;
  std::vector<float> samples;
  std::uint64_t pts_ns = 0;

  std::int64_t frame_count() const { return channels > 0 ? static_cast<std::int64_t>(samples.size()) / channels : 0; }
};
using AudioBufferPtr = std::shared_ptr<const AudioBuffer>;

struct CaptureDeviceEntry {
  std::string id;
  std::string name;
  bool is_default = false;
};

// Why a device did not open. Only a refusal by the system (EACCES, EPERM, or
// the sound server's access error) is `denied`: a busy or broken device is
// `unavailable`, because asking the user for access could not help.
enum class DeviceOpenFailure { missing, denied, unavailable };

template <class Sample>
struct CaptureCallbacks {
  std::function<void(Sample)> deliver;
  // The device went away or broke while capturing; called at most once, and
  // nothing is delivered after it.
  std::function<void()> lost;
};

class OpenCapture {
 public:
  virtual ~OpenCapture() = default;
};

using OpenResult = std::expected<std::unique_ptr<OpenCapture>, DeviceOpenFailure>;

class CameraDevices {
 public:
  virtual ~CameraDevices() = default;
  // Capture devices in the platform's order; the default one marked. Blocking.
  virtual std::vector<CaptureDeviceEntry> list() const = 0;
  // `id` absent: the default camera. Returns once frames are being captured.
  virtual OpenResult open(const std::optional<std::string>& id,
                                          CaptureCallbacks<CameraFramePtr> callbacks) const = 0;
};

class AudioSources {
 public:
  virtual ~AudioSources() = default;
  // Input sources that are not the monitor of an output, the default one marked.
  virtual std::vector<CaptureDeviceEntry> microphones() const = 0;
  // `id` absent: the server's default source. 48 kHz stereo float.
  virtual OpenResult open_microphone(const std::optional<std::string>& id,
                                                     CaptureCallbacks<AudioBufferPtr> callbacks) const = 0;
  // What the default output plays (its monitor), 48 kHz stereo float.
  virtual OpenResult open_system_audio(CaptureCallbacks<AudioBufferPtr> callbacks) const = 0;
};

}  // namespace velmora::native::recording
