/*
 * Puts together the parts a recording session is built from, mostly as factories that run later,
 * when the session needs them. The factories share state through captured pointers: the overlays,
 * the area found covered, and the pointer of a Wayland stream. Whether the session is a Wayland
 * one is decided once, up front. That choice then selects the screen stream, the input of the
 * interaction recorder and the answer about input monitoring, which have to agree with each other.
 */
#include "linux/recording_session_parts.h"

#include <unistd.h>

#include <mutex>
#include <thread>

#include "core/try.h"
#include "linux/input/xinput_interaction_input.h"
#include "linux/media/av_encoded_samples.h"
#include "linux/media/av_merge_media.h"
#include "linux/media_writer/ffmpeg_media_writer.h"
#include "linux/overlay_window/xcb_overlay_loop.h"
#include "linux/portal_screen_stream.h"
#include "linux/screen_stream.h"
#include "linux/stream_pointer.h"
#include "linux/xcb_window_map_probe.h"
#include "recording/segment_composite_recorder.h"
#include "recording/session_overlays.h"

namespace velmora::native::linux_platform {

namespace {

using namespace recording;

// One overlay loop per process, started on first use; the registry is
// shared with the screen stream, which paints over the windows listed in it.
class LazyOverlays {
 public:
  // Needs no lock, since the pointer is const and set at construction. The screen stream can take
  // the registry without starting the overlay loop.
  std::shared_ptr<OverlayWindowRegistry> registry() const { return registry_; }

  // Each call builds a new registration, but with the same loop and registry, so the camera bubble
  // and the shortcut badge run on one loop.
  protocol::NativeResult<OverlayServices> services() {
    // Held while the loop starts, so two first callers cannot start two loops.
    std::lock_guard guard(mutex_);
    if (!loop_) loop_ = VELMORA_TRY(start_xcb_overlay_loop());
    return OverlayServices{
        .loop = loop_,
        .registry = registry_,
        .registration = std::make_shared<const RecordingOverlayRegistration>(
            registry_, std::make_shared<const XcbWindowMapProbe>(), static_cast<std::int32_t>(::getpid()),
            [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); }),
    };
  }

 private:
  const std::shared_ptr<OverlayWindowRegistry> registry_ = std::make_shared<OverlayWindowRegistry>();
  std::mutex mutex_;  // guards loop_
  std::shared_ptr<OverlayLoop> loop_;
};

// Every codec other than hevc becomes h264.
VideoCodec video_codec(RecordingCodec codec) { return codec == RecordingCodec::hevc ? VideoCodec::hevc : VideoCodec::h264; }

}  // namespace

RecordingSessionParts recording_session_parts(std::shared_ptr<const XcbScreen> screen,
                                              std::shared_ptr<const AudioSources> audio,
                                              std::shared_ptr<const CameraDevices> cameras) {
  // Captured by the two overlay factories and the stream factory, so it lives as long as any of
  // them. Each call of this function makes a new one.
  auto overlays = std::make_shared<LazyOverlays>();
  // Found by the screen stream, read by the interaction recorder.
  auto covered = std::make_shared<ExcludedScreenArea>();
  // In a Wayland session the pointer comes from the portal's stream, and no
  // press or key of another program reaches us (linux/stream_pointer.h).
  const bool wayland = screen && screen->is_wayland_session();
  // From here on a null pointer stands for a session that is not Wayland; the factories below test
  // it instead of the flag. A missing screen also counts as not Wayland.
  auto pointer = wayland ? std::make_shared<StreamPointer>() : nullptr;
  // The lambdas capture by value because they run after this function has returned. audio is
  // copied into its field while cameras is moved: the initializers run in order, and make_stream
  // captures audio further down, where a moved one would be null.
  return RecordingSessionParts{
      .input_monitoring_allowed = wayland ? std::function<bool()>([] { return false; })
                                          : std::function<bool()>(xinput_monitoring_available),
      .audio = audio,
      .cameras = std::move(cameras),
      .make_health_monitor = [] { return std::make_shared<PeriodicHealthMonitor>(); },
      .make_camera_bubble =
          [overlays](std::shared_ptr<CameraOverlaySource> camera, const RecordingRequestDTO& request,
                     const RecordingConfigurationPlan& plan,
                     std::function<void()> failure_handler) -> protocol::NativeResult<std::shared_ptr<SessionCameraBubble>> {
        // The first overlay asked for starts the loop, so a session without overlays never starts
        // one.
        auto services = VELMORA_TRY(overlays->services());
        return make_session_camera_bubble(std::move(services), std::move(camera), request, plan,
                                          std::move(failure_handler));
      },
      .make_shortcut_badge = [overlays](const models::Rect& capture_rect)
          -> protocol::NativeResult<std::shared_ptr<SessionShortcutBadge>> {
        auto services = VELMORA_TRY(overlays->services());
        return make_session_shortcut_badge(std::move(services), capture_rect);
      },
      .make_interaction_recorder =
          [covered, pointer](InteractionRecorderOptions options) {
            // Replaces whatever the caller had set with the area shared with the screen stream.
            options.left_out = covered;
            auto parts = default_interaction_recorder_parts();
            // Only the input is exchanged, the other default parts stay. The capture area is read
            // here, before options is moved on the next line.
            if (pointer) parts.input = make_stream_pointer_input(pointer, options.capture_rect);
            return InteractionEventRecorder::create(std::move(options), std::move(parts));
          },
      .make_stream = [screen, overlays, audio, covered, pointer](ScreenContentFilter filter, StreamConfiguration configuration,
                                                                 std::shared_ptr<ScreenStreamDelegate> delegate)
          -> protocol::NativeResult<std::unique_ptr<RecordingScreenStream>> {
        // The pointer given to this stream is the one the interaction recorder reads, which is how
        // pointer positions reach it. The layout is passed as a function, so it is looked up when
        // asked for and the screen is kept alive until then. This stream receives neither the
        // overlay registry nor the covered area.
        if (pointer)
          return std::make_unique<PortalScreenStream>(std::move(filter), configuration, std::move(delegate), audio,
                                                      pointer, [screen] { return screen->still_layout(); });
        // This stream gets both: the registry of windows to paint over, and the area to fill in
        // for the interaction recorder.
        return std::make_unique<ScreenStream>(std::move(filter), configuration, std::move(delegate),
                                              overlays->registry(), audio, covered);
      },
      .segment_writers =
          [](const RecordingConfigurationPlan& plan, const RecordingSettingsDTO& settings, SegmentInputs inputs) {
            // Picture size and bit rate come from the plan, while frame rate, quality, codec and
            // sound come from the settings. The media writer is handed over as a function, not
            // opened here.
            return composite_segment_recorders(
                SegmentVideoPlan{static_cast<std::int32_t>(plan.output_width),
                                 static_cast<std::int32_t>(plan.output_height), plan.average_bit_rate},
                RecordingSegmentSettings{
                    .frame_rate = static_cast<std::int32_t>(settings.frame_rate),
                    .quality = settings.quality,
                    .codec = video_codec(settings.effective_codec()),
                    .system_audio = settings.system_audio,
                    .microphone = settings.microphone,
                },
                std::move(inputs), open_ffmpeg_media_writer);
          },
      .samples = std::make_shared<const media::AvEncodedSampleReader>(),
      .make_merge_media = [](std::shared_ptr<const std::atomic<bool>> cancelled)
          -> std::shared_ptr<const MergeMedia> { return std::make_shared<const media::AvMergeMedia>(std::move(cancelled)); },
  };
}

}  // namespace velmora::native::linux_platform
