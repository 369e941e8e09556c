/*
 * Passes samples to at most one screen output and one audio output. Each type has its own mutex,
 * so a slow screen output does not hold up audio. A sample with no output registered is dropped.
 */
#include "linux/stream_output_slots.h"

namespace velmora::native::linux_platform {

protocol::NativeFailure screen_stream_failed() {
  return protocol::NativeServiceError{protocol::NativeErrorCode::recordingFailed,
                                      "The screen recording could not be completed.", true};
}

protocol::NativeResult<void> StreamOutputSlots::add(recording::StreamOutputType type, recording::StreamOutput* output) {
  const bool screen = type == recording::StreamOutputType::screen;
  std::lock_guard lock(screen ? screen_mutex_ : audio_mutex_);
  recording::StreamOutput*& slot = screen ? screen_ : audio_;
  // Adding the same output again succeeds; only a different one is refused.
  if (slot != nullptr && slot != output) return std::unexpected(screen_stream_failed());
  slot = output;
  return {};
}

protocol::NativeResult<void> StreamOutputSlots::remove(recording::StreamOutputType type,
                                                       recording::StreamOutput* output) {
  const bool screen = type == recording::StreamOutputType::screen;
  std::lock_guard lock(screen ? screen_mutex_ : audio_mutex_);
  recording::StreamOutput*& slot = screen ? screen_ : audio_;
  // A mismatch leaves the slot as it is, so one writer cannot remove another's output.
  if (slot != output) return std::unexpected(screen_stream_failed());
  slot = nullptr;
  return {};
}

void StreamOutputSlots::deliver_screen(recording::ScreenSample sample) {
  std::lock_guard lock(screen_mutex_);
  // The mutex is not recursive: the output must not add or remove a screen output from inside this
  // call.
  if (screen_) screen_->did_output_screen(std::move(sample));
}

void StreamOutputSlots::deliver_audio(recording::AudioBufferPtr buffer) {
  std::lock_guard lock(audio_mutex_);
  if (audio_) audio_->did_output_audio(std::move(buffer));
}

}  // namespace velmora::native::linux_platform
