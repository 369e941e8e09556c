/*
 * Probes a recording and turns the result into the reply for a new edit project. The checks run in
 * a fixed order and the first that fails decides the error: probing, decoders, duration, video
 * stream, displayed size, then audio roles. The audio roles come from the caller's two flags, with
 * the number of audio streams as the test of whether those flags can be true. The payload is
 * filled only after every check has passed.
 */
#include "video_edit/video_asset_inspector.h"

#include <algorithm>
#include <cmath>

#include "core/try.h"
#include "video_edit_models/edit_numbers.h"

namespace velmora::native::video_edit {
namespace {

using media::ProbedStream;
using media::StreamKind;
using video_edit_models::VideoEditAudioRole;

template <class T = void>
std::expected<T, protocol::VideoAssetInspectionError> fail(protocol::VideoAssetInspectionError e) {
  return std::unexpected(e);
}

// "Composable": every picture and sound stream has a decoder in this build.
bool composable(const std::vector<ProbedStream>& streams) {
  // Streams of kind other need no decoder. An empty list passes here and is caught later, when no
  // video stream is found.
  return std::all_of(streams.begin(), streams.end(),
                     [](const ProbedStream& s) { return s.kind == StreamKind::other || s.decodable; });
}

std::expected<std::int64_t, protocol::VideoAssetInspectionError> duration_ms(std::optional<double> seconds) {
  // Written as !(x > 0), so zero and negative lengths both fail.
  if (!seconds || !std::isfinite(*seconds) || !(*seconds > 0)) return fail<std::int64_t>(protocol::VideoAssetInspectionError::invalidDuration);
  const auto ms = video_edit_models::rounded_int64(*seconds * 1000);
  // A positive length can still round to nothing: 0.0004 s is 0.4 ms, which becomes 0 and is
  // refused.
  if (!ms || *ms <= 0) return fail<std::int64_t>(protocol::VideoAssetInspectionError::invalidDuration);
  return *ms;
}

// A displayed side: the transformed length without its sign, halves rounded up.
std::optional<std::int64_t> displayed_side(double length) {
  // A rotation can make the length negative: -1080 gives 1080, and 1079.5 also gives 1080.
  const auto side = video_edit_models::whole_int64(std::floor(std::fabs(length) + 0.5));
  if (!side || *side <= 0) return std::nullopt;
  return side;
}

}  // namespace

std::expected<std::vector<VideoEditAudioRole>, protocol::VideoAssetInspectionError> VideoAssetInspector::audio_roles(
    bool system, bool microphone, std::size_t track_count) {
  using R = VideoEditAudioRole;
  if (!system && !microphone && track_count == 0) return std::vector<R>{};
  if (system && !microphone && track_count == 1) return std::vector<R>{R::system};
  if (!system && microphone && track_count == 1) return std::vector<R>{R::microphone};
  // One track for two expected sources means both were recorded into it.
  if (system && microphone && track_count == 1) return std::vector<R>{R::mixed};
  // With two tracks the order decides: the first is taken as system audio, the second as
  // microphone.
  if (system && microphone && track_count == 2) return std::vector<R>{R::system, R::microphone};
  return fail<std::vector<R>>(protocol::VideoAssetInspectionError::invalidAudioCapability);
}

std::expected<VideoAssetInspectionPayload, protocol::VideoAssetInspectionError> VideoAssetInspector::inspect(
    const ValidatedVideoAssetInspectionRequest& validated) const {
  auto media = probe_->probe(validated.source_url);
  if (!media) return fail<VideoAssetInspectionPayload>(protocol::VideoAssetInspectionError::invalidMedia);
  if (!composable(media->streams)) return fail<VideoAssetInspectionPayload>(protocol::VideoAssetInspectionError::notComposable);
  const std::int64_t duration = VELMORA_TRY(duration_ms(media->duration_seconds));

  const auto video = std::find_if(media->streams.begin(), media->streams.end(),
                                  [](const ProbedStream& s) { return s.kind == StreamKind::video; });
  if (video == media->streams.end()) return fail<VideoAssetInspectionPayload>(protocol::VideoAssetInspectionError::missingVideo);
  const media::AffineTransform& t = video->transform;
  const double w = static_cast<double>(video->width), h = static_cast<double>(video->height);
  // Only the linear part of the transform counts, since moving a picture does not change its size.
  // For a quarter turn (a=0, b=1, c=-1, d=0) of 1920 × 1080, the width is |-1080| = 1080 and the
  // height 1920.
  const auto width = displayed_side(t.a * w + t.c * h);
  const auto height = displayed_side(t.b * w + t.d * h);
  if (!width || !height) return fail<VideoAssetInspectionPayload>(protocol::VideoAssetInspectionError::invalidDimensions);

  const auto audio_count = static_cast<std::size_t>(std::count_if(
      media->streams.begin(), media->streams.end(), [](const ProbedStream& s) { return s.kind == StreamKind::audio; }));
  const auto roles = VELMORA_TRY(audio_roles(validated.request.expected_system_audio,
                                             validated.request.expected_microphone, audio_count));
  VideoAssetInspectionPayload payload;
  payload.source_path = validated.request.source_path;
  payload.duration_ms = duration;
  payload.width_pixels = *width;
  payload.height_pixels = *height;
  // On success there are as many roles as audio streams. The index counts audio streams only, so
  // it is not the stream's position in the container.
  for (std::size_t i = 0; i < roles.size(); ++i)
    payload.audio_tracks.push_back({static_cast<std::int64_t>(i), roles[i]});
  return payload;
}

}  // namespace velmora::native::video_edit
