#pragma once
// The recording screen stream on X11. One grab thread paces itself on
// CLOCK_MONOTONIC at the configured frame interval and grabs only when DAMAGE
// or the pointer says the picture changed, so a still screen costs neither a
// grab nor a render (the segment writer's heartbeat repeats the last picture).
// Frames come from a pool of at most `queue_depth`; while every one is still
// held downstream, grabbing waits. System audio is the default output's
// monitor, delivered as PulseAudio hands it over.
//
// Outputs are called on the stream's threads and must not call back into the
// stream; a completion must not destroy the stream. Segment writers come and
// go with add_output and remove_output; the delegate hears the reason the
// stream ended once.

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

#include "core/unique_fd.h"
#include "linux/stream_lifecycle.h"
#include "linux/stream_output_slots.h"
#include "recording/capture_devices.h"
#include "recording/excluded_screen_area.h"
#include "recording/overlay_window_registry.h"
#include "recording/recording_screen_stream.h"

namespace velmora::native::linux_platform {

class ScreenStream final : public recording::RecordingScreenStream {
 public:
  ScreenStream(recording::ScreenContentFilter filter, recording::StreamConfiguration configuration,
               std::shared_ptr<recording::ScreenStreamDelegate> delegate,
               std::shared_ptr<const recording::OverlayWindowRegistry> overlays,
               std::shared_ptr<const recording::AudioSources> audio,
               std::shared_ptr<recording::ExcludedScreenArea> covered = nullptr);
  // Stops a running stream and waits for its threads.
  ~ScreenStream() override;

  protocol::NativeResult<void> add_output(recording::StreamOutputType type, recording::StreamOutput* output) override;
  protocol::NativeResult<void> remove_output(recording::StreamOutputType type, recording::StreamOutput* output) override;
  void start(recording::StreamCompletion completion) override;
  void stop(recording::StreamCompletion completion) override;

 private:
  void run(recording::StreamCompletion started);
  void wake() const;

  const recording::ScreenContentFilter filter_;
  const recording::StreamConfiguration configuration_;
  const std::shared_ptr<recording::ScreenStreamDelegate> delegate_;
  const std::shared_ptr<const recording::OverlayWindowRegistry> overlays_;
  const std::shared_ptr<const recording::AudioSources> audio_;
  const std::shared_ptr<recording::ExcludedScreenArea> covered_;
  core::UniqueFd wake_fd_;  // an eventfd: stop and a lost monitor wake the grab thread
  std::atomic<bool> audio_lost_{false};
  // A screen output came since the last grab: it gets a frame even when
  // nothing on the screen changed, or a writer resumed over a still screen
  // would wait for its first frame for ever.
  std::atomic<bool> output_added_{false};

  StreamOutputSlots outputs_;

  // Last, so that its thread has ended before any other member goes.
  StreamLifecycle lifecycle_{[this] { wake(); }};
};

}  // namespace velmora::native::linux_platform
