/*
 * Replaces cameras and audio sources with devices driven by the test. Opening one stores the
 * recorder's callbacks in a FakeDevice, deliver() and lose() call them on the test's own thread,
 * and destroying the returned capture closes the device again. The FakeCameras and
 * FakeAudioSources adapters share their devices by pointer, so a test can keep hold of a device
 * after handing the adapter over.
 */
#pragma once
// Capture devices whose frames, samples and losses the test hands in itself.

#include <atomic>
#include <memory>
#include <mutex>

#include "recording/capture_devices.h"

namespace velmora::native::testing {

template <class Sample>
class FakeDevice {
 public:
  // Read without the lock, so set it before the code under test can open the device. A refused
  // open leaves the earlier callbacks and id as they were.
  std::optional<recording::DeviceOpenFailure> refuse;
  std::vector<recording::CaptureDeviceEntry> entries;

  recording::OpenResult open(const std::optional<std::string>& id, recording::CaptureCallbacks<Sample> callbacks) {
    if (refuse) return std::unexpected(*refuse);
    std::lock_guard lock(mutex_);
    callbacks_ = std::move(callbacks);
    opened_id_ = id;
    open_ = true;
    return std::make_unique<Capture>(this);
  }
  // The callback runs with the mutex held, so closing the capture from another thread waits until
  // the sample is handled and nothing arrives after that. The callback itself must not close the
  // capture or call is_open(), since the mutex is not recursive.
  void deliver(Sample sample) {
    std::lock_guard lock(mutex_);
    if (open_ && callbacks_.deliver) callbacks_.deliver(std::move(sample));
  }
  // Copies the callbacks and calls lost outside the lock, so the handler may destroy the capture,
  // whose destructor takes the same mutex. The device still counts as open until that happens.
  void lose() {
    recording::CaptureCallbacks<Sample> callbacks;
    {
      std::lock_guard lock(mutex_);
      if (!open_) return;
      callbacks = callbacks_;
    }
    callbacks.lost();
  }
  bool is_open() const {
    std::lock_guard lock(mutex_);
    return open_;
  }
  std::optional<std::string> opened_id() const {
    std::lock_guard lock(mutex_);
    return opened_id_;
  }

 private:
  // Holds a plain pointer, so the FakeDevice must outlive each capture it handed out.
  struct Capture final : recording::OpenCapture {
    explicit Capture(FakeDevice* device) : device(device) {}
    ~Capture() override {
      std::lock_guard lock(device->mutex_);
      device->open_ = false;
    }
    FakeDevice* device;
  };

  mutable std::mutex mutex_;  // guards callbacks_, opened_id_, open_
  recording::CaptureCallbacks<Sample> callbacks_;
  std::optional<std::string> opened_id_;
  bool open_ = false;
};

class FakeCameras final : public recording::CameraDevices {
 public:
  std::vector<recording::CaptureDeviceEntry> list() const override { return device->entries; }
  recording::OpenResult open(const std::optional<std::string>& id,
                             recording::CaptureCallbacks<recording::CameraFramePtr> callbacks) const override {
    return device->open(id, std::move(callbacks));
  }
  std::shared_ptr<FakeDevice<recording::CameraFramePtr>> device = std::make_shared<FakeDevice<recording::CameraFramePtr>>();
};

class FakeAudioSources final : public recording::AudioSources {
 public:
  std::vector<recording::CaptureDeviceEntry> microphones() const override { return microphone->entries; }
  recording::OpenResult open_microphone(const std::optional<std::string>& id,
                                        recording::CaptureCallbacks<recording::AudioBufferPtr> callbacks) const override {
    return microphone->open(id, std::move(callbacks));
  }
  recording::OpenResult open_system_audio(
      recording::CaptureCallbacks<recording::AudioBufferPtr> callbacks) const override {
    // System audio has no device to choose, so opened_id() stays empty for it even while it is
    // open.
    return system->open(std::nullopt, std::move(callbacks));
  }
  std::shared_ptr<FakeDevice<recording::AudioBufferPtr>> microphone =
      std::make_shared<FakeDevice<recording::AudioBufferPtr>>();
  std::shared_ptr<FakeDevice<recording::AudioBufferPtr>> system = std::make_shared<FakeDevice<recording::AudioBufferPtr>>();
};

// Rows are packed at four bytes a pixel: a 4x2 frame has a stride of 16 and 32 bytes, all of them
// 0x80, the fourth byte of each pixel included.
inline recording::CameraFramePtr solid_frame(std::int32_t width, std::int32_t height, std::uint64_t host_time_ns = 0) {
  auto frame = std::make_shared<recording::CameraFrame>();
  frame->width = width;
  frame->height = height;
  frame->stride = width * 4;
  frame->bgra.assign(static_cast<std::size_t>(frame->stride) * height, 0x80);
  frame->host_time_ns = host_time_ns;
  return frame;
}

// The frame count is per channel: 480 frames give 960 interleaved values and last 10 ms at 48000
// Hz.
inline recording::AudioBufferPtr stereo_buffer(std::int64_t frames, float value, std::uint64_t pts_ns) {
  auto buffer = std::make_shared<recording::AudioBuffer>();
  buffer->channels = 2;
  buffer->sample_rate = 48000;
  buffer->samples.assign(static_cast<std::size_t>(frames) * 2, value);
  buffer->pts_ns = pts_ns;
  return buffer;
}

}  // namespace velmora::native::testing
