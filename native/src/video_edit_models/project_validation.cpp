/*
 * Decides whether an edit project may go on to media work. validate runs the checks from the
 * source outward: source, tracks and camera first, then clips and crop, then the overlays and
 * output versions that depend on the duration and frame size derived from those. Each check
 * returns either success or an error, and VELMORA_TRY_VOID passes the first error straight up.
 * Later checks rely on what earlier ones proved, so their order matters for arithmetic as well as
 * for which error is reported.
 */
#include "video_edit_models/project_validation.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <string>

#include "core/try.h"
#include "video_edit_models/edit_numbers.h"
#include "video_edit_models/edit_paths.h"
#include "video_edit_models/text_measure.h"

namespace velmora::native::video_edit_models {
namespace {

using Check = std::expected<void, VideoEditExportError>;

// Lets x + width pass when rounding lands it one step above 1; the next larger double is refused.
constexpr double kSumLimit = 1.0000000000000002;  // 1 + 2^-52
constexpr std::size_t kIdCharacters = 128;
constexpr std::size_t kNameCharacters = 60;
constexpr std::size_t kTextScalars = 200;
constexpr std::int64_t kShortestSpanMs = 100;
constexpr std::int64_t kCameraDurationSlackMs = 1500;
constexpr std::size_t kMostRecordedPositions = 8192;
constexpr std::size_t kMostFollowZooms = 128;
constexpr double kMostFollowZoomMs = 7200000;
constexpr std::size_t kMostOutputVersions = 8;
constexpr std::int64_t kLargestCanvasSide = 7680;
// These values and the clip rates are exact in binary, which is what makes the plain equality test
// in one_of dependable.
constexpr std::array kNarrationStrengths = {0.25, 0.5, 0.75, 1.0};
constexpr std::array kClipRates = {0.5, 1.0, 1.5, 2.0, 3.0};

Check refuse(VideoEditExportError e = VideoEditExportError::invalidProject) { return std::unexpected(e); }

// Inclusive; NaN fails, and an infinity fails every finite range.
bool within(double x, double low, double high) { return std::isfinite(x) && x >= low && x <= high; }

// Exact comparison with no tolerance: 0.3 is not taken for 0.25, and NaN equals nothing, so it is
// refused.
template <class A>
bool one_of(double x, const A& values) {
  return std::find(values.begin(), values.end(), x) != values.end();
}

bool has_role(const VideoEditSourceDTO& source, VideoEditAudioRole role) {
  return std::any_of(source.audio_tracks.begin(), source.audio_tracks.end(),
                     [&](const VideoEditAudioTrackDTO& t) { return t.role == role; });
}

bool point_is_valid(const NormalizedVideoPointDTO& p) { return within(p.x, 0, 1) && within(p.y, 0, 1); }

// The limit counts characters as the user sees them, not bytes. Emptiness is tested first, so an
// empty id fails without counting.
bool id_is_valid(std::string_view id) { return !id.empty() && grapheme_count(id) <= kIdCharacters; }

// end − start, when it does not overflow.
std::optional<std::int64_t> span(std::int64_t start, std::int64_t end) {
  // A start of -1 with the largest 64-bit end is one case that overflows. A reversed span does
  // not: it gives a negative length, which the callers' minimum then refuses.
  std::int64_t length = 0;
  if (__builtin_sub_overflow(end, start, &length)) return std::nullopt;
  return length;
}

// No narration setting is fine. When there is one, its strength must be a listed step and the
// source must have a microphone track for it to work on.
Check check_narration(const VideoEditProjectDTO& p) {
  if (!p.narration_audio) return {};
  if (!one_of(p.narration_audio->strength, kNarrationStrengths) || !has_role(p.source, VideoEditAudioRole::microphone))
    return refuse();
  return {};
}

Check check_source(const VideoEditProjectDTO& p, std::string_view session_id, std::string_view source_path) {
  if (p.source.session_id != session_id) return refuse();
  // The path is compared as text, so two spellings of the same file do not match. The duration and
  // sizes proved positive here are relied on by the camera check and the clip check.
  if (p.source.path != source_path || p.source.duration_ms < 1 || p.source.width_pixels < 1 ||
      p.source.height_pixels < 1)
    return refuse();
  return {};
}

// Neither a role nor a track index may occur twice, and a mixed track must be the only one: mixed
// beside microphone is refused even with distinct indexes. A source without tracks passes.
Check check_audio_tracks(const VideoEditSourceDTO& source) {
  std::set<VideoEditAudioRole> roles;
  std::set<std::int64_t> indexes;
  for (const VideoEditAudioTrackDTO& t : source.audio_tracks) {
    if (!roles.insert(t.role).second || !indexes.insert(t.source_track_index).second) return refuse();
  }
  if (roles.contains(VideoEditAudioRole::mixed) && source.audio_tracks.size() != 1) return refuse();
  return {};
}

// Source camera and project camera layer come together or not at all: a layer without a recording
// is refused, and so is a recording without a layer.
Check check_camera_source(const VideoEditProjectDTO& p) {
  if (!p.source.camera) return p.camera ? refuse() : Check{};
  const VideoCameraSourceDTO& c = *p.source.camera;
  if (!same_folder(c.path, p.source.path) || last_name(c.path) != "camera.mp4" || c.duration_ms < 1) return refuse();
  // Both durations are positive here, so the difference cannot overflow.
  if (std::max(p.source.duration_ms, c.duration_ms) - std::min(p.source.duration_ms, c.duration_ms) >
      kCameraDurationSlackMs)
    return refuse();
  // The layer is tested for presence before its rectangle is read, so the order of these
  // conditions must stay.
  if (c.width_pixels < 1 || c.height_pixels < 1 || !p.camera || !rect_is_valid(p.camera->rect)) return refuse();
  return {};
}

// Used for the project's own layer and for the layer of each output version. Recorded positions
// must start at 0 and strictly increase; the last may equal the source duration. Times 0, 40, 40
// are refused for the repeat.
Check check_camera_layer(const VideoCameraLayerDTO& layer, const VideoEditProjectDTO& p) {
  if (!p.source.camera || !rect_is_valid(layer.rect)) return refuse();
  if (!layer.recorded_positions) return {};
  const auto& positions = *layer.recorded_positions;
  // Emptiness is tested first because front() on an empty vector is undefined.
  if (positions.empty() || positions.size() > kMostRecordedPositions || positions.front().source_time_ms != 0)
    return refuse();
  for (std::size_t i = 0; i < positions.size(); ++i) {
    const VideoCameraPositionDTO& pos = positions[i];
    if (i > 0 && pos.source_time_ms <= positions[i - 1].source_time_ms) return refuse();
    if (pos.source_time_ms > p.source.duration_ms || !rect_is_valid(pos.rect)) return refuse();
  }
  return {};
}

// check_camera_source looks only at the project's layer, so this pass is what refuses a version's
// layer when the source has no camera.
Check check_camera_layers(const VideoEditProjectDTO& p) {
  if (p.camera) VELMORA_TRY_VOID(check_camera_layer(*p.camera, p));
  if (p.output_versions) {
    for (const VideoOutputVersionDTO& v : *p.output_versions) {
      if (v.camera) VELMORA_TRY_VOID(check_camera_layer(*v.camera, p));
    }
  }
  return {};
}

// Clips must be in source order without overlap. After a clip of 0 to 1000, the next may start at
// 1000 or later, leaving a gap, but not at 999. The ids are views into the project, which outlives
// the set.
Check check_clips(const VideoEditProjectDTO& p) {
  std::set<std::string_view> ids;
  std::int64_t previous_end = 0;
  for (const VideoEditClipDTO& c : p.clips) {
    if (c.id.empty() || !ids.insert(c.id).second) return refuse();
    if (c.source_start_ms < 0) return refuse();
    const auto length = span(c.source_start_ms, c.source_end_ms);
    if (!length || *length < kShortestSpanMs) return refuse();
    if (c.source_end_ms > p.source.duration_ms || c.source_start_ms < previous_end) return refuse();
    if (!one_of(c.rate, kClipRates)) return refuse();
    if (!within(c.volume, 0, 2)) return refuse();
    std::set<VideoEditAudioRole> muted;
    // A muted role must exist in the source and be named once; muting an absent track is refused,
    // not ignored.
    for (VideoEditAudioRole role : c.muted_roles) {
      if (!muted.insert(role).second || !has_role(p.source, role)) return refuse();
    }
    previous_end = c.source_end_ms;
  }
  return {};
}

bool same_folder_named(std::string_view path, std::string_view folder_of, std::string_view name) {
  return same_folder(path, folder_of) && last_name(path) == name;
}

// Overlay times lie on the output timeline, after the clip rates, so they are held against
// output_duration, while payload_is_valid gets the source duration for times inside the recording.
// Overlays may overlap each other, since only ids and bounds are compared.
Check check_overlays(const VideoEditProjectDTO& p, std::int64_t output_duration) {
  std::set<std::string_view> ids;
  bool interaction_seen = false;
  for (const VideoEditEffectDTO& e : p.overlays) {
    if (!id_is_valid(e.id()) || !ids.insert(e.id()).second) return refuse();
    if (e.start_ms() < 0) return refuse();
    const auto length = span(e.start_ms(), e.end_ms());
    if (!length || *length < kShortestSpanMs || e.end_ms() > output_duration) return refuse();
    if (!payload_is_valid(e, p.source.duration_ms)) return refuse();
    if (const auto* i = e.as<InteractionVideoEffectDTO>()) {
      // payload_is_valid has already tested the file name; what this adds is the folder, which
      // must be the recording's, and the limit of one interaction effect per project.
      if (interaction_seen || !same_folder_named(i->source_path, p.source.path, "interaction-events.jsonl"))
        return refuse();
      interaction_seen = true;
    }
  }
  return {};
}

// Zooms that follow the cursor need an interaction effect in the same project. The whole list is
// read before deciding, so that effect may come after the zooms.
Check check_follow_zooms(const VideoEditProjectDTO& p) {
  std::size_t count = 0;
  double total_ms = 0;
  bool interaction = false;
  for (const VideoEditEffectDTO& e : p.overlays) {
    interaction = interaction || e.kind() == VideoEditEffectKind::interaction;
    const auto* z = e.as<ZoomVideoEffectDTO>();
    // An unset follow_cursor counts as false, so such a zoom adds nothing to the limits.
    if (z == nullptr || !z->follow_cursor.value_or(false)) continue;
    ++count;
    // Summing as double keeps the total from overflowing before the count limit is tested after
    // the loop.
    total_ms += static_cast<double>(z->end_ms - z->start_ms);  // both checked by the overlay step
  }
  if (count == 0) return {};
  if (!interaction || count > kMostFollowZooms || !(total_ms <= kMostFollowZoomMs)) return refuse();
  return {};
}

// 1080 passes; 1081 is odd and 7682 is too large. The lower bound of 2 also keeps out zero and
// negative sides.
bool canvas_side_is_valid(std::int64_t side) { return side >= 2 && side <= kLargestCanvasSide && side % 2 == 0; }

// ids is shared by the calls for all versions: each call adds its own id, which is how a repeat is
// caught.
Check check_version(const VideoOutputVersionDTO& v, const PixelFrame& cropped, std::set<std::string_view>& ids) {
  if (v.caption_style && (!rect_is_valid(v.caption_style->rect) || !within(v.caption_style->font_scale, 0.02, 0.2)))
    return refuse();
  const VideoCanvasConfigDTO& c = v.canvas;
  if (c.content_frame && !rect_is_valid(*c.content_frame)) return refuse();
  if (!id_is_valid(v.id) || !ids.insert(v.id).second) return refuse();
  if (v.name.empty() || grapheme_count(v.name) > kNameCharacters || is_blank(v.name)) return refuse();
  if (!canvas_side_is_valid(c.width_pixels) || !canvas_side_is_valid(c.height_pixels)) return refuse();
  if (!within(c.manual_scale, 0.25, 4)) return refuse();
  if (!within(c.offset_x, -1, 1) || !within(c.offset_y, -1, 1)) return refuse();
  if (!within(c.padding, 0, 0.4) || !within(c.corner_radius, 0, 0.2)) return refuse();
  if (!color_is_valid(c.background.color) || !color_is_valid(c.background.secondary_color)) return refuse();
  if (!within(c.background.angle_degrees, 0, 360)) return refuse();
  // The original preset promises the cropped frame's own size, so a canvas of 1920 by 1080 over a
  // crop of 1280 by 720 is refused. Other presets may have any valid size.
  if (c.preset == VideoCanvasPresetDTO::original &&
      (c.width_pixels != cropped.width || c.height_pixels != cropped.height))
    return refuse();
  return {};
}

// Versions and active id are both present or both absent, and an empty list does not count as
// absent.
Check validate_outputs(const VideoEditProjectDTO& p, const PixelFrame& cropped) {
  if (!p.output_versions) return p.active_output_id ? refuse() : Check{};
  const auto& versions = *p.output_versions;
  if (versions.empty() || versions.size() > kMostOutputVersions || !p.active_output_id) return refuse();
  std::set<std::string_view> ids;
  for (const VideoOutputVersionDTO& v : versions) VELMORA_TRY_VOID(check_version(v, cropped, ids));
  // Must follow the loop, which fills ids; before it, every active id would look unknown.
  if (!ids.contains(*p.active_output_id)) return refuse();
  return {};
}

}  // namespace

bool rect_is_valid(const NormalizedVideoRectDTO& r) {
  if (!std::isfinite(r.x) || !std::isfinite(r.y) || !std::isfinite(r.width) || !std::isfinite(r.height)) return false;
  return r.x >= 0 && r.y >= 0 && r.width >= 0.02 && r.height >= 0.02 && r.x + r.width <= kSumLimit &&
         r.y + r.height <= kSumLimit;
}

bool color_is_valid(std::string_view color) {
  // The length is tested first, so front() is never called on an empty text.
  if ((color.size() != 7 && color.size() != 9) || color.front() != '#') return false;
  return std::all_of(color.begin() + 1, color.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  });
}

// An empty list gives 0, which is why validate refuses a project without clips itself.
std::optional<std::int64_t> output_duration_ms(const std::vector<VideoEditClipDTO>& clips) {
  std::int64_t total = 0;
  for (const VideoEditClipDTO& c : clips) {
    const auto length = span(c.source_start_ms, c.source_end_ms);
    if (!length) return std::nullopt;
    const auto at_rate = output_length(*length, c.rate);
    if (!at_rate || __builtin_add_overflow(total, *at_rate, &total)) return std::nullopt;
  }
  return total;
}

// The visitor has one overload per kind it accepts, and std::visit needs a match for each kind in
// the payload, so adding a kind calls for a rule here.
bool payload_is_valid(const VideoEditEffectDTO& effect, std::int64_t source_duration_ms) {
  struct Visitor {
    std::int64_t source_duration_ms;

    bool operator()(const ZoomVideoEffectDTO& z) const { return point_is_valid(z.center) && within(z.scale, 1.25, 4); }
    bool operator()(const RedactionVideoEffectDTO& r) const {
      // A redaction that carries tracking is refused outright, whatever its other members.
      return rect_is_valid(r.rect) && within(r.strength, 1, 100) && color_is_valid(r.color) && !r.tracking;
    }
    bool operator()(const TextVideoEffectDTO& t) const {
      return rect_is_valid(t.rect) && !is_blank(t.text) && scalar_count(t.text) <= kTextScalars &&
             color_is_valid(t.color) && color_is_valid(t.background_color) && within(t.font_scale, 0.02, 0.2);
    }
    bool operator()(const ArrowVideoEffectDTO& a) const {
      return point_is_valid(a.start) && point_is_valid(a.end) &&
             std::hypot(a.end.x - a.start.x, a.end.y - a.start.y) >= 0.01 && color_is_valid(a.color) &&
             within(a.stroke_width, 0.002, 0.05);
    }
    bool operator()(const ShapeVideoEffectDTO& s) const {
      return rect_is_valid(s.rect) && color_is_valid(s.color) && color_is_valid(s.fill_color) &&
             within(s.stroke_width, 0.002, 0.05);
    }
    bool operator()(const HighlightVideoEffectDTO& h) const {
      return rect_is_valid(h.rect) && color_is_valid(h.color) && within(h.opacity, 0.05, 1);
    }
    bool operator()(const NumberVideoEffectDTO& n) const {
      return point_is_valid(n.center) && n.value >= 1 && n.value <= 999 && color_is_valid(n.color);
    }
    bool operator()(const FreezeVideoEffectDTO& f) const {
      // The end is exclusive: in a 5000 ms source the last time that can be frozen is 4999.
      return f.source_time_ms >= 0 && f.source_time_ms < source_duration_ms;
    }
    bool operator()(const InteractionVideoEffectDTO& i) const {
      return last_name(i.source_path) == "interaction-events.jsonl" && within(i.cursor_size, 0.5, 3) &&
             color_is_valid(i.cursor_color) && color_is_valid(i.click_color) && i.dwell_threshold_ms >= 400 &&
             i.dwell_threshold_ms <= 3000;
    }
  };
  return std::visit(Visitor{source_duration_ms}, effect.payload());
}

// The crop must be checked before cropped_frame and the clips before output_duration_ms, because
// both results are handed to the later checks. check_follow_zooms comes after check_overlays,
// which has proved that its subtraction cannot overflow.
std::expected<void, VideoEditExportError> validate(const VideoEditProjectDTO& p, std::string_view session_id,
                                                   std::string_view source_path) {
  VELMORA_TRY_VOID(check_narration(p));
  if (p.schema_version != 2 || p.revision < 0) return refuse();
  VELMORA_TRY_VOID(check_source(p, session_id, source_path));
  if (p.clips.empty()) return refuse();
  VELMORA_TRY_VOID(check_audio_tracks(p.source));
  VELMORA_TRY_VOID(check_camera_source(p));
  VELMORA_TRY_VOID(check_camera_layers(p));
  VELMORA_TRY_VOID(check_clips(p));
  if (!rect_is_valid(p.crop.rect())) return refuse(VideoEditExportError::invalidCrop);
  // Sizes and times the export computes from here on must fit 64 bits.
  const std::optional<PixelFrame> cropped = p.cropped_frame();
  const std::optional<std::int64_t> duration = output_duration_ms(p.clips);
  if (!cropped || !duration) return refuse();
  VELMORA_TRY_VOID(check_overlays(p, *duration));
  VELMORA_TRY_VOID(check_follow_zooms(p));
  // The cover is a time on the output timeline, with an exclusive end.
  if (p.cover_frame_ms && (*p.cover_frame_ms < 0 || *p.cover_frame_ms >= *duration)) return refuse();
  return validate_outputs(p, *cropped);
}

}  // namespace velmora::native::video_edit_models
