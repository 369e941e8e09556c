/*
 * Opens recording segments and closes them again. make_segment() takes the next place in the store
 * and hands its path to a new writer. finalize() finishes that writer, checks the file against the
 * expectations stored with the segment, enters it in the store and writes its event line. A file
 * that fails a check never reaches the store's finalize or the events.
 */
#include "recording/segment.h"

#include <chrono>
#include <string>

#include "recording/media_validator.h"
#include "recording/recording_errors.h"
#include "recording/recording_request.h"

namespace velmora::native::recording {

namespace {

// The largest gap allowed between the file's duration and the writer's own count; exactly 250 ms
// still passes.
constexpr std::int64_t kDurationToleranceMs = 250;

std::uint64_t uptime_ns() {
  // steady_clock is CLOCK_MONOTONIC on Linux.
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}

// Rounds down to whole milliseconds and gives 0, not a huge unsigned number, if the times are
// reversed.
std::uint64_t elapsed_ms(std::uint64_t from, std::uint64_t to) { return to >= from ? (to - from) / 1'000'000 : 0; }

protocol::NativeFailure store_failure(RecordingSegmentStoreError error) {
  return protocol::NativeFailure{protocol::UnexpectedError{"segment store: " + std::string(word(error))}};
}

protocol::NativeFailure failed() { return protocol::NativeFailure{recording_failed()}; }

}  // namespace

// Camera and screen are separate video tracks of one segment file, so a recording with camera and
// both sounds expects two of each kind.
SegmentExpectations segment_expectations(const RecordingSettingsDTO& settings) {
  return SegmentExpectations{
      .video_track_count = settings.camera ? 2 : 1,
      .audio_track_count = (settings.microphone ? 1 : 0) + (settings.system_audio ? 1 : 0),
      .frame_rate = settings.frame_rate,
  };
}

protocol::NativeResult<ActiveRecordingSegment> make_segment(RecordingSegmentStore& store,
                                                       const SegmentExpectations& expected,
                                                       const SegmentRecorderFactory& make_recorder) {
  // The place comes first because the writer needs its path.
  auto pending = store.allocate_next_segment();
  if (!pending) return std::unexpected(store_failure(pending.error()));
  auto writer = make_recorder(pending->path.string());
  if (!writer) return std::unexpected(writer.error());
  return ActiveRecordingSegment{std::move(*pending), std::move(*writer), expected};
}

protocol::NativeResult<FinalizedRecordingSegment> finalize(const ActiveRecordingSegment& segment,
                                                      RecordingSegmentStore& store, RecordingEventWriter& events,
                                                      const EncodedSampleReader& reader,
                                                      const FinalizeOptions& options) {
  // Detaching comes before finish(), so no further sample reaches a writer that is closing. A
  // caller that sets either flag may pass a null stream.
  if (!options.stream_already_stopped && !options.output_already_detached) {
    if (options.stream == nullptr) return std::unexpected(failed());
    (void)segment.writer->detach(*options.stream);
  }

  const std::uint64_t t0 = uptime_ns();
  // A writer that reports a failed finish may still have left a usable file.
  (void)segment.writer->finish();
  const std::uint64_t t1 = uptime_ns();

  const MediaTime fallback = segment.writer->recorded_duration();
  const std::string path = segment.pending.path.string();
  auto validated = validate_recording(reader, path, fallback, segment.expected.video_track_count,
                                      segment.expected.audio_track_count, segment.expected.frame_rate);
  if (!validated) return std::unexpected(validated.error());

  const MediaTime recorded = segment.writer->recorded_duration();
  const std::int64_t recorded_ms = positive_milliseconds(recorded);
  // The absolute difference: a 10000 ms file against 9800 ms recorded gives 200 and passes,
  // against 9700 ms it gives 300 and fails.
  const std::int64_t difference =
      validated->duration_ms > recorded_ms ? validated->duration_ms - recorded_ms : recorded_ms - validated->duration_ms;
  if (recorded_ms <= 0 || validated->duration_ms <= 0 || difference > kDurationToleranceMs)
    return std::unexpected(failed());

  // Stored before the event is written, so the line never names a segment the store has not
  // accepted.
  if (auto stored = store.finalize(segment.pending, validated->duration_ms, validated->size_bytes); !stored)
    return std::unexpected(store_failure(stored.error()));

  const event::SegmentFinalized line{
      .session_id = store.session_id(),
      .index = segment.pending.index,
      .path = path,
      .duration_ms = validated->duration_ms,
      .size_bytes = validated->size_bytes,
      .active_duration_ms = options.accumulated_duration_ms + validated->duration_ms,
  };
  if (!events.write(line))
    return std::unexpected(protocol::NativeFailure{protocol::UnexpectedError{"the segmentFinalized line cannot be written"}});

  // The second span runs from the end of finish() to here, so it includes the store and event
  // writes as well as the validation.
  return FinalizedRecordingSegment{validated->duration_ms, elapsed_ms(t0, t1), elapsed_ms(t1, uptime_ns())};
}

}  // namespace velmora::native::recording
