// The gate every project passes before it is stored, exported or acted on: it
// belongs to the session folder, refers to the folder's own media and stays
// inside the recording and the system's limits. The groups run in a fixed
// order and the first failing one names the result.

#include <cmath>
#include <limits>
#include <set>

#include "core/uuid.h"
#include "editor/types/project.h"
#include "core/unicode_text.h"

namespace velmora::editor::types {

namespace {

using Invalid = std::unexpected<ProjectInvalid>;
namespace fs = std::filesystem;

// Compares the path as text and never touches the file system. "/a/ID//" is trimmed to "/a/ID" and
// its last component "ID" must equal the session id byte for byte; "/" leaves an empty component
// and is refused.
bool folder_matches(std::string_view session_id, const fs::path& folder) {
  const std::string& text = folder.native();
  // The last component, ignoring trailing separators.
  std::string_view trimmed(text);
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.remove_suffix(1);
  auto slash = trimmed.rfind('/');
  std::string_view last = slash == std::string_view::npos ? trimmed : trimmed.substr(slash + 1);
  if (last.empty() || last == "." || last == ".." || last == "/") return false;
  if (!core::unicode_text::is_valid_utf8(last) || last != session_id) return false;
  if (!folder.is_absolute()) return false;
  // A matching last name is not enough: with ".." earlier in the path the folder could lie
  // somewhere other than its text suggests.
  for (const auto& part : folder) {
    if (part == "..") return false;
  }
  return true;
}

// Exact comparison works because these five values have exact binary forms. NaN equals none of
// them, and zero is refused, so clip_output_ms can divide by an accepted rate.
bool is_allowed_rate(double rate) { return rate == 0.5 || rate == 1.0 || rate == 1.5 || rate == 2.0 || rate == 3.0; }

std::expected<void, ProjectInvalid> check_source(const VideoEditProject& p, std::string_view session_id,
                                                 const fs::path& folder) {
  const auto& s = p.source;
  // The id must parse as a UUID, yet the comparisons that follow are on its text, so another
  // spelling of the same UUID does not match.
  if (!core::Uuid::parse_any(session_id)) return Invalid(ProjectInvalid::source);
  if (s.session_id != session_id) return Invalid(ProjectInvalid::source);
  if (!folder_matches(session_id, folder)) return Invalid(ProjectInvalid::source);
  if (!same_components(s.path.value, folder / "recording.mp4") || !s.path.value.is_absolute())
    return Invalid(ProjectInvalid::source);
  if (s.duration_ms == 0 || s.width_pixels == 0 || s.height_pixels == 0) return Invalid(ProjectInvalid::source);
  return {};
}

// Track indices and roles must each be unique. A mixed track has to be the only one, and narration
// settings need a microphone track to apply to.
std::expected<void, ProjectInvalid> check_audio(const VideoEditProject& p) {
  std::set<std::uint32_t> indices;
  std::set<AudioRole> roles;
  for (const auto& t : p.source.audio_tracks) {
    if (!indices.insert(t.source_track_index).second) return Invalid(ProjectInvalid::audio);
    if (!roles.insert(t.role).second) return Invalid(ProjectInvalid::audio);
  }
  if (roles.contains(AudioRole::mixed) && p.source.audio_tracks.size() != 1) return Invalid(ProjectInvalid::audio);
  if (p.narration_audio) {
    // Only these four steps are accepted; all are exact in binary, so no tolerance is needed.
    double s = p.narration_audio->strength;
    if (s != 0.25 && s != 0.5 && s != 0.75 && s != 1.0) return Invalid(ProjectInvalid::audio);
    if (!roles.contains(AudioRole::microphone)) return Invalid(ProjectInvalid::audio);
  }
  return {};
}

std::expected<void, ProjectInvalid> check_camera(const VideoEditProject& p, const fs::path& folder) {
  const auto& source = p.source;
  // The recorded camera and its layout come as a pair: a layout without a recording is refused
  // here, a recording without a layout further down.
  if (!source.camera) {
    if (p.camera) return Invalid(ProjectInvalid::camera);
    return {};
  }
  const auto& c = *source.camera;
  if (!same_components(c.path.value, folder / "camera.mp4") || !c.path.value.is_absolute())
    return Invalid(ProjectInvalid::camera);
  // The durations are unsigned, so the smaller is taken from the larger to avoid wrapping. Against
  // a 60,000 ms source, a camera of 58,500 ms has a gap of 1,500 and passes; 58,499 ms does not.
  const std::uint64_t gap =
      c.duration_ms > source.duration_ms ? c.duration_ms - source.duration_ms : source.duration_ms - c.duration_ms;
  if (c.duration_ms == 0 || gap > 1500 || c.width_pixels == 0 || c.height_pixels == 0)
    return Invalid(ProjectInvalid::camera);
  if (!p.camera || !p.camera->validate(source.duration_ms)) return Invalid(ProjectInvalid::camera);
  return {};
}

// Clips must follow source order without overlapping, though one may start exactly where the
// previous one ends. Gaps between them are allowed.
std::expected<void, ProjectInvalid> check_clips(const VideoEditProject& p) {
  if (p.clips.empty()) return Invalid(ProjectInvalid::clips);
  std::set<std::string_view> ids;
  const VideoEditClip* previous = nullptr;
  for (const auto& c : p.clips) {
    if (c.id.empty() || !ids.insert(c.id).second) return Invalid(ProjectInvalid::clips);
    // The order test comes first because the unsigned subtraction would wrap to a huge length if
    // the end lay before the start.
    if (c.source_end_ms <= c.source_start_ms || c.source_end_ms - c.source_start_ms < 100)
      return Invalid(ProjectInvalid::clips);
    if (c.source_end_ms > p.source.duration_ms) return Invalid(ProjectInvalid::clips);
    if (previous != nullptr && c.source_start_ms < previous->source_end_ms) return Invalid(ProjectInvalid::clips);
    if (!is_allowed_rate(c.rate)) return Invalid(ProjectInvalid::clips);
    // NaN would slip through both range comparisons, so finiteness is tested separately.
    if (!std::isfinite(c.volume) || c.volume < 0 || c.volume > 2.0) return Invalid(ProjectInvalid::clips);
    // A clip may mute only roles the source has a track for, and each of them once.
    std::set<AudioRole> muted;
    for (AudioRole role : c.muted_roles) {
      bool has_track = false;
      for (const auto& t : p.source.audio_tracks) has_track = has_track || t.role == role;
      if (!has_track || !muted.insert(role).second) return Invalid(ProjectInvalid::clips);
    }
    previous = &c;
  }
  return {};
}

std::expected<std::uint64_t, ProjectInvalid> output_duration(const VideoEditProject& p) {
  std::uint64_t total = 0;
  for (const auto& c : p.clips) {
    auto length = clip_output_ms(c);
    // The room left is checked before adding, since an unsigned sum would wrap silently to a small
    // duration.
    if (!length || total > std::numeric_limits<std::uint64_t>::max() - *length) return Invalid(ProjectInvalid::clips);
    total += *length;
  }
  return total;
}

// Overlay ranges are measured against the output duration, after cuts and rates, while payloads
// are checked against the source duration.
std::expected<void, ProjectInvalid> check_effects(const VideoEditProject& p, const fs::path& folder,
                                                  std::uint64_t duration) {
  std::set<std::string_view> ids;
  bool has_interaction = false;
  std::size_t following = 0;
  std::uint64_t following_ms = 0;
  for (const auto& effect : p.overlays) {
    const auto identity = effect.identity_and_range();
    if (identity.id.empty() || identity.id.size() > 128 || !ids.insert(identity.id).second)
      return Invalid(ProjectInvalid::effects);
    if (identity.end_ms <= identity.start_ms || identity.end_ms - identity.start_ms < 100 || identity.end_ms > duration)
      return Invalid(ProjectInvalid::effects);
    if (!effect.payload_is_valid(p.source.duration_ms)) return Invalid(ProjectInvalid::effects);
    // At most one interaction overlay may exist, and it must name the folder's own event file.
    if (const auto* interaction = std::get_if<VideoEditEffect::Interaction>(&effect.payload)) {
      if (has_interaction || !same_components(interaction->source_path.value, folder / "interaction-events.jsonl"))
        return Invalid(ProjectInvalid::effects);
      has_interaction = true;
    }
  }
  for (const auto& effect : p.overlays) {
    const auto* zoom = std::get_if<VideoEditEffect::Zoom>(&effect.payload);
    if (zoom == nullptr || zoom->follow_cursor != true) continue;
    const std::uint64_t length = zoom->end_ms - zoom->start_ms;
    // The count rises before the test, so 128 cursor-following zooms pass and the next one fails.
    if (++following > 128 || following_ms > std::numeric_limits<std::uint64_t>::max() - length)
      return Invalid(ProjectInvalid::effects);
    following_ms += length;
  }
  // Tested after both loops, so the interaction overlay may come before or after the zooms that
  // depend on it. Exactly 7,200,000 ms of following, two hours in total, still passes.
  if (following_ms > 7'200'000 || (following > 0 && !has_interaction)) return Invalid(ProjectInvalid::effects);
  // The cover frame must lie before the end: with a duration of 10,000 the last valid value is
  // 9,999.
  if (p.cover_frame_ms && *p.cover_frame_ms >= duration) return Invalid(ProjectInvalid::effects);
  return {};
}

}  // namespace

// Expects the clip's end to be no earlier than its start, as check_clips ensures. A span of 101 ms
// at rate 2.0 gives 50.5 and rounds to 51; 1,000 ms at 3.0 gives 333.
std::optional<std::uint64_t> clip_output_ms(const VideoEditClip& clip) {
  const double span = static_cast<double>(clip.source_end_ms - clip.source_start_ms);
  // std::round rounds halves away from zero.
  const double length = std::round(span / clip.rate);
  if (!std::isfinite(length) || length <= 0 || length > 18446744073709551616.0) return std::nullopt;
  // As a double this literal rounds to 2^64, so the branch catches exactly that value, which does
  // not fit the integer type and must not reach the cast.
  if (length >= 18446744073709551615.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(length);
}

// The order matters beyond naming the result: check_clips vets ranges and rates before
// output_duration divides by them, and check_effects needs the finished sum. A bad output version
// is reported as a source failure.
std::expected<void, ProjectInvalid> VideoEditProject::validate(std::string_view session_id,
                                                               const fs::path& session_folder) const {
  if (schema_version != 2) return Invalid(ProjectInvalid::schema);
  if (auto r = check_source(*this, session_id, session_folder); !r) return r;
  if (auto r = check_audio(*this); !r) return r;
  if (auto r = check_camera(*this, session_folder); !r) return r;
  if (!output_versions_are_valid(*this)) return Invalid(ProjectInvalid::source);
  if (auto r = check_clips(*this); !r) return r;
  if (!rect_is_valid(crop.x, crop.y, crop.width, crop.height)) return Invalid(ProjectInvalid::crop);
  auto duration = output_duration(*this);
  if (!duration) return std::unexpected(duration.error());
  return check_effects(*this, session_folder, *duration);
}

}  // namespace velmora::editor::types
