#pragma once
// Drives a segment writer the way the session engine does, with a stream the
// test feeds by hand.

#include <chrono>
#include <functional>
#include <thread>

#include "recording/camera_composite_recorder.h"

namespace velmora::native::testing {

class FakeStream final : public recording::ScreenCaptureStream {
 public:
  protocol::NativeResult<void> add_output(recording::StreamOutputType type, recording::StreamOutput* output) override {
    std::lock_guard lock(mutex_);
    (type == recording::StreamOutputType::screen ? screen_ : audio_) = output;
    return {};
  }
  protocol::NativeResult<void> remove_output(recording::StreamOutputType type, recording::StreamOutput*) override {
    std::lock_guard lock(mutex_);
    (type == recording::StreamOutputType::screen ? screen_ : audio_) = nullptr;
    return {};
  }
  void screen(std::shared_ptr<const recording::ScreenFrame> image, recording::MediaTime pts) {
    std::lock_guard lock(mutex_);
    if (screen_) screen_->did_output_screen({std::move(image), pts});
  }
  void audio(recording::AudioBufferPtr buffer) {
    std::lock_guard lock(mutex_);
    if (audio_) audio_->did_output_audio(std::move(buffer));
  }

 private:
  std::mutex mutex_;  // guards screen_, audio_
  recording::StreamOutput* screen_ = nullptr;
  recording::StreamOutput* audio_ = nullptr;
};

inline std::shared_ptr<const recording::ScreenFrame> screen_frame(std::int32_t width, std::int32_t height,
                                                                  std::uint8_t shade = 0x40) {
  auto frame = std::make_shared<recording::ScreenFrame>();
  frame->width = width;
  frame->height = height;
  frame->stride = width * 4;
  frame->bgrx.assign(static_cast<std::size_t>(frame->stride) * height, shade);
  return frame;
}

// Host time in nanoseconds as a stream stamp.
inline recording::MediaTime host_ns(std::uint64_t ns) { return recording::MediaTime::from_nanoseconds(ns); }

// Polls `done` for up to `limit`: a wait for the writer's queues, not a timing check.
inline bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace velmora::native::testing
