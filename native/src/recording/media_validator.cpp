/*
 * Judges a finished media file by its container's tracks and the timing of its encoded samples.
 * Both validators check the file on disk, open it, pick the streams by kind and pass them to
 * sample_timings(), which feeds each sample to its track's EncodedSampleOrder in a single read.
 * The start and end times this yields are then compared in whole milliseconds. The first failed
 * check ends the call, so later steps can rely on the earlier ones.
 */
#include "recording/media_validator.h"

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "recording/recording_clocks.h"
#include "recording/recording_errors.h"

namespace velmora::native::recording {

namespace {

constexpr std::int64_t kAlignmentToleranceMs = 250;

protocol::NativeFailure validation_failure() { return protocol::NativeFailure{recording_failed()}; }

protocol::NativeFailure unreadable(const char* what) { return protocol::NativeFailure{protocol::UnexpectedError{what}}; }

// Stands in as the previous time for a track's first sample, which is how a small lead before zero
// is let through.
MediaTime earliest_first_time() {
  return MediaTime::make(-RecordingEncodedSampleTimeline::maximum_initial_lead.value,
                         RecordingEncodedSampleTimeline::maximum_initial_lead.timescale);
}

bool before(const MediaTime& a, const MediaTime& b) { return (a <=> b) == std::partial_ordering::less; }

std::int64_t distance(std::int64_t a, std::int64_t b) { return a > b ? a - b : b - a; }

std::vector<std::size_t> streams_of(const std::vector<MediaStreamInfo>& streams, media::StreamKind kind) {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < streams.size(); ++i)
    if (streams[i].kind == kind) out.push_back(i);
  return out;
}

// Ends that are not numeric are passed over; with no numeric end at all the result is invalid.
MediaTime latest_end(const std::vector<TrackTiming>& timings) {
  MediaTime end = MediaTime::invalid();
  for (const auto& t : timings)
    if (t.end.is_numeric() && (!end.is_numeric() || before(end, t.end))) end = t.end;
  return end;
}

}  // namespace

bool has_canonical_audio_format(const MediaStreamInfo& audio_track) {
  if (audio_track.kind != media::StreamKind::audio) return false;
  const bool aac = audio_track.audio_format == AudioFormat::aacLc || audio_track.audio_format == AudioFormat::aacHe ||
                   audio_track.audio_format == AudioFormat::aacHeV2;
  // The rate is a floating-point value, so it is matched within half a hertz instead of exactly.
  return aac && std::abs(audio_track.sample_rate - 48'000.0) < 0.5 && audio_track.channels == 2;
}

std::int64_t positive_milliseconds(const MediaTime& time) {
  if (!time.is_numeric() || !before(MediaTime::zero(), time)) return 0;
  // A time above zero can still round to 0: 1/3000 s is a third of a millisecond.
  const MediaTime ms = time.convert_scale(1000);
  return ms.is_numeric() ? ms.value : 0;
}

std::optional<std::int64_t> nonempty_regular_file_size(const std::string& path) {
  struct stat st {};
  // lstat looks at a link itself and not at its target, so a link fails the regular-file test.
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) return std::nullopt;
  return static_cast<std::int64_t>(st.st_size);
}

bool EncodedSampleOrder::accept(const EncodedSample& sample) {
  // An entry with no samples passes without touching the state, and so does not count towards
  // complete(); one that carries bytes is refused.
  if (sample.sample_count == 0) return sample.size == 0;
  if (!sample.data_ready || !sample.pts.is_numeric()) return false;
  // Equal times pass, as the comparison is strict: 0, 40, 40 is accepted and 0, 40, 20 is not.
  if (before(sample.pts, previous_pts_.value_or(earliest_first_time()))) return false;
  if (sample.dts.is_numeric()) {
    if (before(sample.dts, previous_dts_.value_or(earliest_first_time()))) return false;
    previous_dts_ = sample.dts;
  }
  sample_count_ += sample.sample_count;
  previous_pts_ = sample.pts;
  // Presentation times only grow, so the first is the track's start.
  if (!start_.is_numeric()) start_ = sample.pts;
  // The end is the furthest reached, not that of the last sample: 0 to 100 followed by 50 to 60
  // leaves it at 100. A sample without a numeric duration counts up to its presentation time.
  MediaTime end = sample.duration.is_numeric() ? sample.pts + sample.duration : sample.pts;
  if (end.is_numeric() && (!end_.is_numeric() || before(end_, end))) end_ = end;
  return true;
}

std::optional<std::vector<TrackTiming>> sample_timings(EncodedSampleFile& file, const std::vector<std::size_t>& tracks) {
  if (tracks.empty()) return std::vector<TrackTiming>{};
  const std::size_t stream_count = file.streams().size();
  // stream index -> position in `tracks`
  std::vector<std::optional<std::size_t>> slot(stream_count);
  for (std::size_t i = 0; i < tracks.size(); ++i) {
    if (tracks[i] >= stream_count) return std::nullopt;
    // Streams in the list must be distinct. A repeated one keeps its later slot, which leaves the
    // earlier one without samples and makes the whole call give nothing.
    slot[tracks[i]] = i;
  }
  std::vector<EncodedSampleOrder> orders(tracks.size());
  bool in_order = true;
  const bool read_whole = file.read(tracks, [&](const EncodedSample& sample) {
    // Samples of streams that were not asked for are skipped and reading goes on. A refused sample
    // returns false to the reader, and in_order holds the verdict on the latest sample examined.
    if (sample.stream >= stream_count || !slot[sample.stream]) return true;
    in_order = orders[*slot[sample.stream]].accept(sample);
    return in_order;
  });
  if (!in_order || !read_whole) return std::nullopt;
  std::vector<TrackTiming> timings;
  for (const auto& order : orders) {
    if (!order.complete()) return std::nullopt;
    timings.push_back(order.timing());
  }
  return timings;
}

bool samples_are_monotonic(EncodedSampleFile& file, const std::vector<std::size_t>& tracks) {
  return sample_timings(file, tracks).has_value();
}

protocol::NativeResult<ValidatedRecording> validate_recording(const EncodedSampleReader& reader, const std::string& path,
                                                         const MediaTime& fallback_duration,
                                                         std::int64_t expected_video_track_count,
                                                         std::int64_t expected_audio_track_count,
                                                         std::int64_t frame_rate) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return std::unexpected(unreadable("the recorded file cannot be looked at"));
  if (!S_ISREG(st.st_mode) || st.st_size <= 0) return std::unexpected(validation_failure());
  const std::int64_t size_bytes = st.st_size;

  auto file = reader.open(path);
  if (!file) return std::unexpected(unreadable("the recorded file cannot be opened as a container"));
  const auto video = streams_of((*file)->streams(), media::StreamKind::video);
  const auto audio = streams_of((*file)->streams(), media::StreamKind::audio);
  // cmp_not_equal compares signed with unsigned by value, so a negative expected count matches
  // nothing. A file without video fails even when zero video tracks are expected.
  if (std::cmp_not_equal(video.size(), expected_video_track_count) ||
      std::cmp_not_equal(audio.size(), expected_audio_track_count) || video.empty())
    return std::unexpected(validation_failure());

  // Video goes first, so timing 0 is the screen, timing 1 the camera if there is one, and the
  // audio tracks start at video.size().
  std::vector<std::size_t> tracks = video;
  tracks.insert(tracks.end(), audio.begin(), audio.end());
  const auto timings = sample_timings(**file, tracks);
  if (!timings) return std::unexpected(validation_failure());

  const TrackTiming& screen = (*timings)[0];
  const std::int64_t screen_start = positive_milliseconds(screen.start);
  const std::int64_t screen_end = positive_milliseconds(screen.end);
  // Start and end are checked separately, and exactly 250 ms passes. For a screen from 0 to 10000
  // ms, audio from 200 to 9800 is accepted, but audio starting at 300 is refused. Starts before
  // zero count as 0.
  for (std::size_t i = video.size(); i < timings->size(); ++i) {
    const TrackTiming& track = (*timings)[i];
    if (distance(positive_milliseconds(track.start), screen_start) > kAlignmentToleranceMs ||
        distance(positive_milliseconds(track.end), screen_end) > kAlignmentToleranceMs)
      return std::unexpected(validation_failure());
  }
  // The track count was matched above, so a second timing exists here.
  if (expected_video_track_count >= 2 &&
      !RecordingTrackTimeline::camera_matches(positive_milliseconds(screen.duration()),
                                              positive_milliseconds((*timings)[1].duration()), frame_rate))
    return std::unexpected(validation_failure());

  // The file's length is where its last sample ends.
  const MediaTime own = latest_end(*timings);
  // The fallback replaces a length that is missing or not above zero. A positive length that
  // rounds to 0 ms is not replaced and fails below.
  const bool own_is_positive = own.is_numeric() && before(MediaTime::zero(), own);
  const std::int64_t duration_ms = positive_milliseconds(own_is_positive ? own : fallback_duration);
  if (duration_ms <= 0) return std::unexpected(validation_failure());
  return ValidatedRecording{duration_ms, size_bytes};
}

protocol::NativeResult<void> validate_audio(const EncodedSampleReader& reader, const std::string& path,
                                       std::int64_t expected_duration_ms) {
  // Unlike in validate_recording, a path that cannot be examined gives the fixed validation
  // failure here.
  if (!nonempty_regular_file_size(path)) return std::unexpected(validation_failure());
  auto file = reader.open(path);
  if (!file) return std::unexpected(unreadable("the audio file cannot be opened as a container"));
  const auto& streams = (*file)->streams();
  const auto audio = streams_of(streams, media::StreamKind::audio);
  if (!streams_of(streams, media::StreamKind::video).empty() || audio.size() != 1 ||
      !has_canonical_audio_format(streams[audio[0]]))
    return std::unexpected(validation_failure());
  const auto timings = sample_timings(**file, audio);
  if (!timings) return std::unexpected(validation_failure());
  // This is the time at which the track ends, counted from zero, not end minus start: audio from
  // 100 to 10000 ms is compared as 10000.
  const MediaTime duration = latest_end(*timings);
  if (!duration.is_numeric() || distance(positive_milliseconds(duration), expected_duration_ms) > kAlignmentToleranceMs)
    return std::unexpected(validation_failure());
  return {};
}

}  // namespace velmora::native::recording
