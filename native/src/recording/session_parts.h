#pragma once
// What one recording session is built from. The shipped `record` fills it
// with the X11, PulseAudio, V4L2 and FFmpeg parts (recording_session_parts);
// tests fill it with fakes, so every order of events can be driven.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "protocol/native_failure.h"
#include "recording/camera_composite_recorder.h"
#include "recording/camera_overlay_source.h"
#include "recording/capture_devices.h"
#include "recording/encoded_samples.h"
#include "recording/health_monitor.h"
#include "recording/interaction_event_recorder.h"
#include "recording/merge_media.h"
#include "recording/microphone_capture_source.h"
#include "recording/recording_overlay_registration.h"
#include "recording/recording_plan.h"
#include "recording/recording_request.h"
#include "recording/recording_screen_stream.h"
#include "recording/segment.h"

namespace velmora::native::recording {

// The camera bubble as the session drives it. Each call runs on the overlay
// thread and returns once it has run there.
class SessionCameraBubble {
 public:
  virtual ~SessionCameraBubble() = default;
  // Blocking (a few short looks): call it from the session's thread.
  virtual protocol::NativeResult<RecordingOverlayApplication> capture_exclusion_application() = 0;
  virtual void start_segment(std::int64_t active_duration_ms, std::uint64_t epoch_host_time_ns) = 0;
  // Positions stop being logged and the layout file is written again.
  virtual void pause_segment() = 0;
  virtual protocol::NativeResult<void> finish(std::int64_t duration_ms) = 0;
  virtual void close() = 0;
};

// The shortcut badge as the session drives it.
class SessionShortcutBadge {
 public:
  virtual ~SessionShortcutBadge() = default;
  virtual protocol::NativeResult<RecordingOverlayApplication> capture_exclusion_application() = 0;
  // Any thread; handed on to the overlay thread without waiting.
  virtual void receive(const RecordingShortcutUpdate& update) = 0;
  // Once: later calls do nothing.
  virtual void close() = 0;
};

struct RecordingSessionParts {
  // Whether key presses can be watched at all (the shortcut badges need it).
  std::function<bool()> input_monitoring_allowed;
  std::shared_ptr<const AudioSources> audio;
  std::shared_ptr<const CameraDevices> cameras;
  std::function<std::shared_ptr<SessionHealthMonitor>()> make_health_monitor;
  std::function<protocol::NativeResult<std::shared_ptr<SessionCameraBubble>>(
      std::shared_ptr<CameraOverlaySource> camera, const RecordingRequestDTO& request,
      const RecordingConfigurationPlan& plan, std::function<void()> failure_handler)>
      make_camera_bubble;
  std::function<protocol::NativeResult<std::shared_ptr<SessionShortcutBadge>>(const models::Rect& capture_rect)>
      make_shortcut_badge;
  std::function<protocol::NativeResult<std::unique_ptr<InteractionEventRecorder>>(InteractionRecorderOptions options)>
      make_interaction_recorder;
  std::function<protocol::NativeResult<std::unique_ptr<RecordingScreenStream>>(
      ScreenContentFilter filter, StreamConfiguration configuration, std::shared_ptr<ScreenStreamDelegate> delegate)>
      make_stream;
  // The writers of one session's segments, given what every segment shares.
  std::function<SegmentRecorderFactory(const RecordingConfigurationPlan& plan, const RecordingSettingsDTO& settings,
                                       SegmentInputs inputs)>
      segment_writers;
  std::shared_ptr<const EncodedSampleReader> samples;
  // How long a segment may take to write its first frame.
  std::chrono::nanoseconds first_frame_timeout = std::chrono::seconds(5);
  // The container work of the stop's merges; each gives up once `cancelled` is raised.
  std::function<std::shared_ptr<const MergeMedia>(std::shared_ptr<const std::atomic<bool>> cancelled)>
      make_merge_media;
};

}  // namespace velmora::native::recording
