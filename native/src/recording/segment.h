#pragma once
// One segment of a recording, from the file name the store hands out to the
// validated file recorded in the store and announced by segmentFinalized.
// A segment is finalized at most once; a failed finalize leaves its file in
// "segments" and out of the manifest.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "protocol/native_failure.h"
#include "recording/encoded_samples.h"
#include "recording/media_time.h"
#include "recording/recording_detach_timing.h"
#include "recording/recording_event_writer.h"
#include "recording/screen_capture_stream.h"
#include "recording/segment_store.h"

namespace velmora::native::recording {

struct RecordingSettingsDTO;

// The writer of one segment file as the session drives it.
class SegmentRecorder {
 public:
  virtual ~SegmentRecorder() = default;
  virtual protocol::NativeResult<void> attach(ScreenCaptureStream& stream) = 0;
  // After it returns no new sample reaches the writer.
  virtual RecordingDetachTiming detach(ScreenCaptureStream& stream) = 0;
  // Blocks until the file is complete, or fails with the segment's error.
  virtual protocol::NativeResult<void> finish() = 0;
  // The media time written so far, as the writer counts it.
  virtual MediaTime recorded_duration() = 0;
  // Blocks until the first screen frame is written or the segment fails;
  // recordingScreenStalled once `timeout` passes first.
  virtual protocol::NativeResult<void> wait_until_started(std::chrono::nanoseconds timeout) = 0;
  // Host-clock time of the first written frame; none before it.
  virtual std::optional<std::uint64_t> epoch_host_time_nanoseconds() = 0;
  // Abandons the file unfinished; after detach().
  virtual void cancel() = 0;
};

// Makes the writer of the file at `path`; the writer creates the file itself,
// exclusively and without following a link.
using SegmentRecorderFactory =
    std::function<protocol::NativeResult<std::shared_ptr<SegmentRecorder>>(const std::string& path)>;

// What every file of the session must hold; from the request's settings, not
// from the sources that happened to start.
struct SegmentExpectations {
  std::int64_t video_track_count = 1;  // 2 with the camera
  std::int64_t audio_track_count = 0;  // one each for the microphone and system audio
  std::int64_t frame_rate = 30;
  bool operator==(const SegmentExpectations&) const = default;
};

SegmentExpectations segment_expectations(const RecordingSettingsDTO& settings);

struct ActiveRecordingSegment {
  PendingRecordingSegment pending;
  std::shared_ptr<SegmentRecorder> writer;
  SegmentExpectations expected;
};

struct FinalizedRecordingSegment {
  std::int64_t duration_ms = 0;
  std::uint64_t writer_finish_ms = 0;
  // From the end of the writer's finish to the written segmentFinalized line.
  std::uint64_t segment_validation_ms = 0;
};

// Takes the next file name from the store and makes its writer. A writer that
// cannot be made leaves the store's counter advanced: the name is never reused.
protocol::NativeResult<ActiveRecordingSegment> make_segment(RecordingSegmentStore& store,
                                                       const SegmentExpectations& expected,
                                                       const SegmentRecorderFactory& make_recorder);

struct FinalizeOptions {
  // The stream the writer is attached to; none once the stop sequence detached it.
  ScreenCaptureStream* stream = nullptr;
  std::int64_t accumulated_duration_ms = 0;  // the recording's active duration before this segment
  bool stream_already_stopped = false;
  bool output_already_detached = false;
};

// Detaches the writer (unless told it is done), finishes the file (a failed
// finish is left to the validation to judge), validates it, requires the
// validated length within 250 ms of the writer's own count, records it in the
// store and writes segmentFinalized. Blocking.
protocol::NativeResult<FinalizedRecordingSegment> finalize(const ActiveRecordingSegment& segment,
                                                      RecordingSegmentStore& store, RecordingEventWriter& events,
                                                      const EncodedSampleReader& reader,
                                                      const FinalizeOptions& options);

}  // namespace velmora::native::recording
