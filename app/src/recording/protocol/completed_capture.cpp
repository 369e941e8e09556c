/*
 * Decides whether the paths, clock, tracks and share video of a finished capture agree with one
 * another, and condenses accepted records into a ValidatedCapture. The checks in
 * validate_completed_capture run in a fixed order, so a capture with several faults reports the
 * first one met. any_invalid_track fills the identifier list that the deliverable check then
 * reads, so the tracks have to go first.
 */
#include "recording/protocol/completed_capture.h"

#include <algorithm>

#include "core/path_components.h"

namespace velmora::recording::protocol {
namespace {

RecordingProtocolError invalid() { return {RecordingProtocolErrorKind::invalid_payload}; }

}  // namespace

bool is_contained_absolute_path(std::string_view path, std::string_view root) {
  if (path.empty() || path.front() != '/') return false;
  const auto parts = core::path_components(path).names;
  // The comparison is textual: under root /rec/s1, the path /rec/s1/../s2/a.mp4 would otherwise
  // match on its first two components.
  if (std::find(parts.begin(), parts.end(), "..") != parts.end()) return false;
  const auto root_parts = core::path_components(root).names;
  // Whole components are compared, so /rec/s1 does not contain /rec/s10/a.mp4. The size test must
  // come first, since std::equal reads as many parts as the root has. The root itself counts as
  // contained.
  return root_parts.size() <= parts.size() && std::equal(root_parts.begin(), root_parts.end(), parts.begin());
}

bool any_invalid_track(const std::vector<types::CaptureTrackPayload>& tracks, std::uint64_t program_duration_ms,
                       std::vector<std::string>& seen_ids) {
  for (const auto& t : tracks) {
    if (std::find(seen_ids.begin(), seen_ids.end(), t.id) != seen_ids.end()) return true;
    // Added before the remaining rules run, so the list is complete only when the result is false.
    seen_ids.push_back(t.id);
    if (!types::follows_finished_convention(t)) return true;
    if (t.duration_ms == 0 || t.duration_ms != program_duration_ms || t.size_bytes == 0) return true;
  }
  return false;
}

bool any_invalid_share_deliverable(const std::vector<types::CaptureDeliverablePayload>& deliverables,
                                   std::uint64_t program_duration_ms, const std::vector<std::string>& seen_ids) {
  for (const auto& d : deliverables) {
    // The identifier is fixed, so the search finds it only when a track already took the name
    // share-video.
    if (d.id != "share-video" || std::find(seen_ids.begin(), seen_ids.end(), d.id) != seen_ids.end()) return true;
    if (types::last_component(d.path) != "recording.mp4") return true;
    if (d.duration_ms == 0 || d.duration_ms != program_duration_ms) return true;
    if (d.size_bytes == 0 || d.width_pixels == 0 || d.height_pixels == 0) return true;
  }
  return false;
}

std::expected<ValidatedCapture, RecordingProtocolError> validate_completed_capture(
    std::string session_id, types::CaptureSessionClock clock, std::vector<types::CaptureTrackPayload> tracks,
    std::vector<types::CaptureDeliverablePayload> deliverables, std::string_view root, bool strict_clock) {
  for (const auto& t : tracks) {
    if (!is_contained_absolute_path(t.path, root)) return std::unexpected(RecordingProtocolError{RecordingProtocolErrorKind::unsafe_path});
  }
  for (const auto& d : deliverables) {
    if (!is_contained_absolute_path(d.path, root)) return std::unexpected(RecordingProtocolError{RecordingProtocolErrorKind::unsafe_path});
  }
  // Requiring exactly one deliverable is what allows front() to be read further down.
  if (tracks.empty() || tracks.size() > 16 || deliverables.size() != 1) return std::unexpected(invalid());

  if (clock.program_duration_ms == 0) return std::unexpected(invalid());
  if (clock.epoch_host_time_ns && *clock.epoch_host_time_ns == 0) return std::unexpected(invalid());
  // The capture may outlast the program but not fall short of it: 61000 against 60000 passes,
  // 59000 fails.
  if (clock.capture_duration_ms && *clock.capture_duration_ms < clock.program_duration_ms) return std::unexpected(invalid());
  if (strict_clock && (!clock.epoch_host_time_ns || !clock.capture_duration_ms)) return std::unexpected(invalid());

  std::vector<std::string> ids;
  if (any_invalid_track(tracks, clock.program_duration_ms, ids)) return std::unexpected(invalid());
  auto screen = std::find_if(tracks.begin(), tracks.end(),
                             [](const auto& t) { return t.kind == types::CaptureTrackKind::screen_video; });
  if (screen == tracks.end()) return std::unexpected(invalid());
  if (any_invalid_share_deliverable(deliverables, clock.program_duration_ms, ids)) return std::unexpected(invalid());

  ValidatedCapture v;
  v.final_output = deliverables.front().path;
  v.video_duration_ms = deliverables.front().duration_ms;
  v.video_width = *screen->width_pixels;
  v.video_height = *screen->height_pixels;
  v.video_codec = *screen->codec;
  auto camera = std::find_if(tracks.begin(), tracks.end(),
                             [](const auto& t) { return t.kind == types::CaptureTrackKind::camera_video; });
  if (camera != tracks.end()) v.camera_output = camera->path;
  // The lists are moved last, because the reads of tracks and deliverables.front() above need them
  // still filled.
  v.payload = types::RecordedVideoPayload{std::move(session_id), clock, std::move(tracks), std::move(deliverables)};
  return v;
}

}  // namespace velmora::recording::protocol
