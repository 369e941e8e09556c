#pragma once
// The one clock of a recording and the fixed rules that place media on it.
//
// Every stamp of the recorder is CLOCK_MONOTONIC in nanoseconds: screen grabs,
// camera frames, audio buffers, the health monitor and the camera bubble all
// read it, so their times compare directly. The wall clock is never used: it
// jumps when the user or NTP sets it.

#include <cstdint>
#include <optional>

#include "recording/media_time.h"

namespace velmora::native::recording {

// Host times in nanoseconds; a fake lets writer tests choose the moment.
class HostClock {
 public:
  virtual ~HostClock() = default;
  virtual std::optional<std::uint64_t> now_nanoseconds() const = 0;
};

class MonotonicHostClock final : public HostClock {
 public:
  std::optional<std::uint64_t> now_nanoseconds() const override;
};

namespace RecordingHostClock {
std::optional<std::uint64_t> now_nanoseconds();
// A host time held as a media time, back to nanoseconds: nothing for a time that
// is not numeric or lies before zero.
std::optional<std::uint64_t> nanoseconds(const MediaTime& host_time);
}  // namespace RecordingHostClock

namespace RecordingFrameTimeline {
// The grid time in the timescale of `frame_interval` of a source stamp in a
// segment whose first screen stamp was `source_epoch`: the elapsed time rounded
// to the nearest whole frame, half a frame rounding up.
std::optional<MediaTime> presentation_time(const MediaTime& source_time, const MediaTime& source_epoch,
                                           const MediaTime& frame_interval);
}  // namespace RecordingFrameTimeline

namespace RecordingTrackTimeline {
// A camera track belongs with its screen track when the two lengths differ by
// at most two frame intervals (at least 100 ms).
bool camera_matches(std::int64_t screen_duration_ms, std::int64_t camera_duration_ms, std::int64_t frame_rate);
}  // namespace RecordingTrackTimeline

namespace RecordingEncodedSampleTimeline {
inline constexpr MediaTime maximum_initial_lead = MediaTime::make(250, 1000);
}

namespace RecordingWriterPolicy {
// The first movie fragment of a segment after 1 s of media, then one every 10 s:
// a crash loses at most the fragment being written.
inline constexpr MediaTime initial_fragment_interval = MediaTime::make(600, 600);
inline constexpr MediaTime fragment_interval = MediaTime::make(6000, 600);
}  // namespace RecordingWriterPolicy

namespace RecordingAudioQueuePolicy {
inline constexpr MediaTime maximum_queued_duration = MediaTime::make(24000, 48000);
}

}  // namespace velmora::native::recording
