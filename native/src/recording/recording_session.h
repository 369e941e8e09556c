#pragma once
// What one running recording session holds, from start-up to its ending.
// Everything here is touched only by the session's own thread; the members
// that other threads reach (sources, monitor, writers, stop delegate) guard
// themselves.

#include <unistd.h>

#include <cstdint>
#include <memory>
#include <optional>

#include "recording/recording_event_writer.h"
#include "recording/recording_failure_stage.h"
#include "recording/segment.h"
#include "recording/session_parts.h"
#include "recording/stream_stop_delegate.h"

namespace velmora::native::recording {

struct RecordingSession {
  RecordingSession(const RecordingSessionParts& parts, RecordingEventWriter& events, RecordingFailureStage& stage)
      : parts(parts), events(events), stage(stage) {}

  const RecordingSessionParts& parts;
  RecordingEventWriter& events;
  RecordingFailureStage& stage;
  // Where the stop writes its two diagnostic lines.
  int diagnostics_fd = STDERR_FILENO;

  ValidatedRecordingRequest target;
  RecordingConfigurationPlan plan;
  std::shared_ptr<RecordingStreamStopDelegate> stop_delegate;
  std::shared_ptr<SessionHealthMonitor> health;
  std::shared_ptr<MicrophoneCaptureSource> microphone;
  std::shared_ptr<CameraOverlaySource> camera;
  std::optional<models::Size> camera_pixel_size;
  std::shared_ptr<SessionCameraBubble> bubble;
  std::shared_ptr<SessionShortcutBadge> badge;
  std::shared_ptr<RecordingSegmentStore> store;
  std::unique_ptr<InteractionEventRecorder> interactions;
  std::unique_ptr<RecordingScreenStream> stream;
  SegmentRecorderFactory make_writer;

  std::optional<ActiveRecordingSegment> active;
  // The sum of the finalized segments' validated durations.
  std::int64_t accumulated_ms = 0;
  // The first frame of the recording on the host clock.
  std::uint64_t session_epoch_ns = 0;

  const std::string& session_id() const { return target.request.session_id; }
  const RecordingSettingsDTO& settings() const { return target.request.settings; }

  // Every failure callback the session hands out: it only ends the reading of
  // control lines, so it is safe on any thread and any number of times.
  std::function<void()> failure_handler() const {
    return [delegate = stop_delegate] { delegate->stop_reading(); };
  }
  SessionHealthMonitor::Session health_session();
};

}  // namespace velmora::native::recording
