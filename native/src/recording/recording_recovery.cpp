/*
 * Runs a recovery as one forward pass: rebuild turns the request into paths, fills in the outputs
 * that are absent, measures the files through media_ and collects the records that recover then
 * writes as JSON. The order of steps matters. The screen file comes first because its duration is
 * the yardstick for the camera, the sound and the share video, and the audio files come before the
 * share video because it is joined from them. The first failure ends the pass; files made up to
 * then stay on disk, and the next call finds and checks them instead of merging again.
 */
#include "recording/recording_recovery.h"

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>

#include "core/log.h"
#include "recording/media_validator.h"

namespace velmora::native::recording {

using protocol::NativeFailure;
using protocol::NativeResult;
using media::StreamKind;

namespace {

// In seconds and inclusive: against a 10.0 s screen track, 10.25 s passes and 10.3 s does not.
constexpr double kDurationTolerance = 0.25;

std::unexpected<NativeFailure> failure(protocol::RecordingRecoveryError e) { return std::unexpected(NativeFailure{e}); }

std::unexpected<NativeFailure> platform_failure(const std::string& what, int error) {
  return std::unexpected(NativeFailure{protocol::UnexpectedError{what + ": " + std::strerror(error)}});
}

// lstat, so a link at an output's name counts as an item and is never followed.
bool item_exists(const std::string& path) {
  // Any lstat error other than ENOENT, such as a denied permission, also counts as existing, so
  // the callers do not merge onto a name whose state is unknown; the size check that follows then
  // reports the failure.
  struct stat st{};
  return ::lstat(path.c_str(), &st) == 0 || errno != ENOENT;
}

bool within_tolerance(double a, double b) { return std::abs(a - b) <= kDurationTolerance; }

// Rounded halves away from zero; none when the value has no 64-bit integer form.
std::optional<std::int64_t> rounded(double v) {
  // The bound lies just below 2^63 (about 9.22e18), because llround has no defined result for a
  // value outside the 64-bit range. Within it, 1234.5 gives 1235 and -2.5 gives -3.
  if (!std::isfinite(v) || std::abs(v) >= 9.2e18) return std::nullopt;
  return std::llround(v);
}

NativeResult<std::int64_t> regular_file_size(const std::string& path) {
  struct stat st{};
  if (::lstat(path.c_str(), &st) != 0) return platform_failure("file-status " + path, errno);
  // Since lstat does not follow links, a symbolic link fails S_ISREG here just as a folder does,
  // and an empty file is refused with them.
  if (!S_ISREG(st.st_mode) || st.st_size <= 0) return failure(protocol::RecordingRecoveryError::invalidMedia);
  return static_cast<std::int64_t>(st.st_size);
}

// Past the session folder's own checks, every failure is the media's fault.
template <class T>
NativeResult<T> as_media_failure(NativeResult<T> r) {
  // A value or a RecordingRecoveryError passes through untouched, so mergeFailed stays
  // mergeFailed; other errors, such as the UnexpectedError of platform_failure, become
  // invalidMedia.
  if (r || std::holds_alternative<protocol::RecordingRecoveryError>(r.error())) return r;
  return failure(protocol::RecordingRecoveryError::invalidMedia);
}

// Fills only what every kind of track has; the caller adds picture size and codec, or sample rate
// and channels, afterwards.
CaptureTrackPayload track(std::string id, CaptureTrackKind kind, CaptureTrackMediaType media_type, std::string path,
                          std::int64_t duration_ms, std::int64_t size) {
  CaptureTrackPayload t;
  t.id = std::move(id);
  t.kind = kind;
  t.media_type = media_type;
  t.path = std::move(path);
  t.duration_ms = duration_ms;
  t.size_bytes = size;
  return t;
}

}  // namespace

// Checks the file itself before its container is read, so a link or an empty file never reaches
// media_. The first video stream decides size and codec and later ones are ignored. The result
// carries the duration both in milliseconds for the reply and in unrounded seconds for the
// tolerance checks.
NativeResult<InspectedVideo> MergingRecordingRecoveryService::inspect_video(const std::string& path) const {
  auto size = regular_file_size(path);
  if (!size) return std::unexpected(size.error());
  auto info = media_->inspect(path);
  // Written as !(x > 0) so that a NaN duration is refused as well as zero and negative ones.
  if (!info || !info->duration_seconds || !(*info->duration_seconds > 0))
    return failure(protocol::RecordingRecoveryError::invalidMedia);
  const MediaStreamInfo* video = nullptr;
  for (const auto& s : info->streams)
    if (s.kind == StreamKind::video && video == nullptr) video = &s;
  if (video == nullptr) return failure(protocol::RecordingRecoveryError::invalidMedia);
  const auto& t = video->transform;
  const double w = static_cast<double>(video->width);
  const double h = static_cast<double>(video->height);
  // The displayed size is the stored size put through the linear part of the transform, with the
  // sign dropped because a rotation can turn an axis negative. For 1920x1080 with a=0, b=1, c=-1,
  // d=0 the width is |-1080| = 1080 and the height is |1920| = 1920.
  const auto width = rounded(std::abs(t.a * w + t.c * h));
  const auto height = rounded(std::abs(t.b * w + t.d * h));
  const auto duration_ms = rounded(*info->duration_seconds * 1000.0);
  if (!width || !height || !duration_ms || *width <= 0 || *height <= 0)
    return failure(protocol::RecordingRecoveryError::invalidMedia);
  RecordingCodec codec = RecordingCodec::h264;
  // Exactly these two tags are accepted; another tag, even for the same kind of coding, is invalid
  // media, since the reply could not name its codec.
  if (video->codec_tag == "avc1") {
    codec = RecordingCodec::h264;
  } else if (video->codec_tag == "hvc1") {
    codec = RecordingCodec::hevc;
  } else {
    return failure(protocol::RecordingRecoveryError::invalidMedia);
  }
  return InspectedVideo{*duration_ms, *info->duration_seconds, *width, *height, codec};
}

// Makes the audio file if nothing has its name, then puts a found file and a new one through the
// same checks and returns its size in bytes. expected_seconds is the screen track's duration, so
// the screen must have been inspected before.
NativeResult<std::int64_t> MergingRecordingRecoveryService::recover_audio(const std::vector<std::string>& segments,
                                                                          const std::string& output,
                                                                          std::int64_t audio_track_index,
                                                                          double expected_seconds) const {
  if (!item_exists(output) && !merger_.merge_audio(segments, output, audio_track_index))
    return failure(protocol::RecordingRecoveryError::mergeFailed);
  auto size = regular_file_size(output);
  if (!size) return std::unexpected(size.error());
  auto info = media_->inspect(output);
  // One audio stream and no video stream are required, so a file of another kind left under this
  // name is refused and not reported as a sound track.
  if (!info || count_streams(*info, StreamKind::audio) != 1 || count_streams(*info, StreamKind::video) != 0 ||
      !info->duration_seconds || !(*info->duration_seconds > 0) ||
      !within_tolerance(*info->duration_seconds, expected_seconds))
    return failure(protocol::RecordingRecoveryError::invalidMedia);
  for (const auto& s : info->streams)
    if (s.kind == StreamKind::audio && !has_canonical_audio_format(s))
      return failure(protocol::RecordingRecoveryError::invalidMedia);
  return size;
}

NativeResult<core::json::Json> MergingRecordingRecoveryService::recover(const NativeRecoveryRequest& request) const {
  auto payload = rebuild(request);
  if (!payload) return std::unexpected(payload.error());
  return payload->to_json();
}

// Builds the reply and, on the way, the absent output files. Tracks are added in a fixed order:
// screen, camera, system audio, microphone, interaction events, with those not asked for left out.
NativeResult<RecordingRecoveryPayload> MergingRecordingRecoveryService::rebuild(
    const NativeRecoveryRequest& request) const {
  auto validated = request.validated();
  if (!validated) return failure(validated.error());
  const auto& r = *validated;

  struct stat folder{};
  // A session folder that cannot be read is reported with the system's error text, unlike an
  // unreadable segment below, which is invalidMedia.
  if (::lstat(r.session_folder.c_str(), &folder) != 0) return platform_failure("session-folder", errno);
  if (!S_ISDIR(folder.st_mode)) return failure(protocol::RecordingRecoveryError::invalidMedia);
  for (const auto& segment : r.segments) {
    struct stat st{};
    // Checked for all segments before the first merge, so a missing or linked segment stops the
    // recovery while the folder is still unchanged.
    if (::lstat(segment.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) return failure(protocol::RecordingRecoveryError::invalidMedia);
  }

  // A share video already there is checked before anything is built.
  std::optional<InspectedVideo> existing_share;
  if (item_exists(r.output)) {
    auto inspected = inspect_video(r.output);
    if (!inspected) return failure(protocol::RecordingRecoveryError::invalidMedia);
    // Kept for the end of the pass, where it replaces both the merge and a second inspection of
    // the share video.
    existing_share = *inspected;
  }

  std::int64_t screen_size = 0;
  if (!item_exists(r.screen_output)) {
    // The screen is asked for with index 0 and the camera below with 1. The number returned here
    // is reported as the track's size in bytes, so the size is read from disk only for a file that
    // was already there.
    auto joined = merger_.merge_video_track(r.segments, r.screen_output, 0);
    if (!joined) return failure(protocol::RecordingRecoveryError::mergeFailed);
    screen_size = *joined;
  } else {
    auto size = regular_file_size(r.screen_output);
    if (!size) return std::unexpected(size.error());
    screen_size = *size;
  }
  if (r.camera_output && !item_exists(*r.camera_output) &&
      !merger_.merge_video_track(r.segments, *r.camera_output, 1))
    return failure(protocol::RecordingRecoveryError::mergeFailed);

  auto screen = as_media_failure(inspect_video(r.screen_output));
  if (!screen) return std::unexpected(screen.error());
  RecordingRecoveryPayload payload;
  // The screen's duration becomes the program's duration and is written into every track and the
  // deliverable, so the records agree even where files differ within the tolerance. A camera of
  // 10.1 s beside a screen of 10.0 s is reported as 10000 ms.
  payload.clock.program_duration_ms = screen->duration_ms;
  auto screen_track = track("screen", CaptureTrackKind::screenVideo, CaptureTrackMediaType::video, r.screen_output, screen->duration_ms, screen_size);
  screen_track.width_pixels = screen->width_pixels;
  screen_track.height_pixels = screen->height_pixels;
  screen_track.codec = screen->codec;
  payload.tracks.push_back(screen_track);

  if (r.camera_output) {
    auto camera = as_media_failure(inspect_video(*r.camera_output));
    if (!camera) return std::unexpected(camera.error());
    if (!within_tolerance(camera->duration_seconds, screen->duration_seconds))
      return failure(protocol::RecordingRecoveryError::invalidMedia);
    auto size = as_media_failure(regular_file_size(*r.camera_output));
    if (!size) return std::unexpected(size.error());
    auto entry = track("camera", CaptureTrackKind::cameraVideo, CaptureTrackMediaType::video, *r.camera_output, screen->duration_ms, *size);
    entry.width_pixels = camera->width_pixels;
    entry.height_pixels = camera->height_pixels;
    entry.codec = camera->codec;
    payload.tracks.push_back(entry);
  }

  std::vector<std::string> audio_files;
  // Recovers one audio file and records it twice: as a track for the reply and as a path in
  // audio_files for the share video. It must therefore run before the share video is merged,
  // system audio ahead of the microphone.
  const auto add_audio = [&](const std::string& path, std::int64_t index, const char* id,
                             CaptureTrackKind kind) -> NativeResult<void> {
    auto size = as_media_failure(recover_audio(r.segments, path, index, screen->duration_seconds));
    if (!size) return std::unexpected(size.error());
    auto entry = track(id, kind, CaptureTrackMediaType::audio, path, screen->duration_ms, *size);
    // Constants, not values read from the stream; what stands behind them is the
    // has_canonical_audio_format check in recover_audio.
    entry.sample_rate_hz = 48'000;
    entry.channel_count = 2;
    payload.tracks.push_back(entry);
    audio_files.push_back(path);
    return {};
  };
  if (r.system_audio_output) {
    if (auto added = add_audio(*r.system_audio_output, 0, "system-audio", CaptureTrackKind::systemAudio); !added)
      return std::unexpected(added.error());
  }
  if (r.microphone_output) {
    // Audio tracks are counted without gaps: with system audio the microphone is track 1, without
    // it track 0. The index follows the request's flags alone, so these must match what was
    // recorded.
    const std::int64_t index = r.system_audio_output ? 1 : 0;
    if (auto added = add_audio(*r.microphone_output, index, "microphone", CaptureTrackKind::microphoneAudio); !added)
      return std::unexpected(added.error());
  }

  InspectedVideo share;
  if (existing_share) {
    share = *existing_share;
  } else {
    // Joined from the track files checked above, not from the segments.
    if (!merger_.merge_share_video_from_tracks(r.screen_output, audio_files, r.output))
      return failure(protocol::RecordingRecoveryError::mergeFailed);
    auto inspected = as_media_failure(inspect_video(r.output));
    if (!inspected) return std::unexpected(inspected.error());
    share = *inspected;
  }
  // A share video the stop already wrote may run a few milliseconds past the
  // screen track (its sound's last packet); like the stop, the reply gives the
  // program's duration, which is what the app checks every deliverable against.
  if (!within_tolerance(share.duration_seconds, screen->duration_seconds))
    return failure(protocol::RecordingRecoveryError::invalidMedia);

  // Only reported, never rebuilt: the event file is written as the recording runs.
  if (r.interaction_events) {
    // An event file that is absent, empty or not a regular file is left out of the reply without
    // failing the recovery.
    if (auto size = regular_file_size(*r.interaction_events))
      payload.tracks.push_back(
          track("interaction-events", CaptureTrackKind::interactionEvents, CaptureTrackMediaType::data, *r.interaction_events, screen->duration_ms, *size));
  }

  auto share_size = as_media_failure(regular_file_size(r.output));
  if (!share_size) return std::unexpected(share_size.error());
  payload.deliverables.push_back(CaptureDeliverablePayload{.id = "share-video",
                                                           .kind = CaptureDeliverableKind::shareVideo,
                                                           .path = r.output,
                                                           .duration_ms = screen->duration_ms,
                                                           .size_bytes = *share_size,
                                                           .width_pixels = share.width_pixels,
                                                           .height_pixels = share.height_pixels,
                                                           .codec = share.codec});
  core::log::line("recording-recovered", {{"segments", std::to_string(r.segments.size())}});
  return payload;
}

}  // namespace velmora::native::recording
