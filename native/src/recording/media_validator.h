#pragma once
// Checks of the media files a recording leaves behind, before they are
// reported as recorded: a regular non-empty file, the expected tracks, every
// encoded sample readable and in time order, audio aligned with the screen, a
// camera as long as the screen and a positive length.
//
// Nothing is repaired, dropped or removed: a failed check is the one fixed
// recordingFailed error, and a file or container that cannot be read at all
// fails with an UnexpectedError. Each call reads the file once, decoding
// nothing. The calls keep no state and may run in parallel on different files.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "protocol/native_failure.h"
#include "recording/encoded_samples.h"
#include "recording/media_time.h"
#include "recording/merge_media.h"

namespace velmora::native::recording {

// Stereo AAC (plain, with band replication or with parametric stereo) at 48 kHz:
// the one audio form the recorder writes and the editor reads.
bool has_canonical_audio_format(const MediaStreamInfo& audio_track);

// A time in whole milliseconds, rounded half away from zero; 0 for a time that
// is not numeric or not above zero.
std::int64_t positive_milliseconds(const MediaTime& time);

// The size of a regular file that is not a link and holds at least one byte.
std::optional<std::int64_t> nonempty_regular_file_size(const std::string& path);

// The timing of one track: its first presentation time and where its last
// sample ends.
struct TrackTiming {
  MediaTime start;
  MediaTime end;
  MediaTime duration() const { return end - start; }
};

// The sample-order rule of one track. Presentation times never go back, nor do
// the numeric decode times; the first of each may lie at most 0.25 s before
// zero. A sample must be ready; an empty entry without data is skipped.
class EncodedSampleOrder {
 public:
  bool accept(const EncodedSample& sample);
  // At least one sample was taken.
  bool complete() const { return sample_count_ > 0; }
  TrackTiming timing() const { return TrackTiming{start_, end_}; }

 private:
  std::int64_t sample_count_ = 0;
  std::optional<MediaTime> previous_pts_;
  std::optional<MediaTime> previous_dts_;
  MediaTime start_ = MediaTime::invalid();
  MediaTime end_ = MediaTime::invalid();
};

// Every sample of `tracks` in order, in one pass over the file; the timing of
// each track in the order given, or nothing when a track breaks the order, has
// no sample, or the file cannot be read to its end. An empty list passes.
std::optional<std::vector<TrackTiming>> sample_timings(EncodedSampleFile& file, const std::vector<std::size_t>& tracks);
bool samples_are_monotonic(EncodedSampleFile& file, const std::vector<std::size_t>& tracks);

struct ValidatedRecording {
  std::int64_t duration_ms = 0;
  std::int64_t size_bytes = 0;
  bool operator==(const ValidatedRecording&) const = default;
};

// A segment or a merged video file. The first video track is the screen, a
// second the camera; `fallback_duration` stands in when the file gives no
// length of its own; `frame_rate` sets the camera's tolerance.
protocol::NativeResult<ValidatedRecording> validate_recording(const EncodedSampleReader& reader, const std::string& path,
                                                         const MediaTime& fallback_duration,
                                                         std::int64_t expected_video_track_count,
                                                         std::int64_t expected_audio_track_count,
                                                         std::int64_t frame_rate);

// A merged audio-only track file: one canonical AAC track within 250 ms of the
// length the recording is expected to have.
protocol::NativeResult<void> validate_audio(const EncodedSampleReader& reader, const std::string& path,
                                       std::int64_t expected_duration_ms);

}  // namespace velmora::native::recording
