/*
 * Derives from an edit project what the export needs, and converts the project to and from JSON.
 * cropped_frame turns the source size and crop into even pixel sides through even_floor.
 * active_output picks the chosen version, on which both active_output_changes_frame and
 * output_effects build. The derived views leave the project itself unchanged.
 */
#include "video_edit_models/edit_project.h"

#include <cmath>

#include "core/try.h"
#include "video_edit_models/edit_numbers.h"
#include "video_edit_models/record_json.h"

namespace velmora::native::video_edit_models {

using core::json::Fields;
using core::json::Json;
using core::json::Result;

// Rounds down to a whole number first and then to an even one: 1079.9 becomes 1079, then 1078.
std::optional<std::int64_t> VideoEditProjectDTO::even_floor(double x) {
  if (!std::isfinite(x)) return std::nullopt;
  auto n = whole_int64(std::floor(x));
  if (!n) return std::nullopt;
  // Catches zero, negatives and 1, which all rise to 2, as well as 2 itself. The mask below
  // therefore sees only values from 3 up, where clearing the lowest bit rounds down: 3 gives 2.
  if (*n < 3) return 2;
  return *n & ~std::int64_t{1};
}

// Each side is rounded on its own, so the aspect ratio can shift slightly: a 1920 by 1080 source
// with a crop of 0.5 by 0.333 gives 960 by 358, from 359.64.
std::optional<PixelFrame> VideoEditProjectDTO::cropped_frame() const {
  auto width = even_floor(static_cast<double>(source.width_pixels) * crop.width);
  auto height = even_floor(static_cast<double>(source.height_pixels) * crop.height);
  if (!width || !height) return std::nullopt;
  return PixelFrame{*width, *height};
}

// Returns null when there is no list, no active id or no match. The pointer refers into
// output_versions, so it must not be used after that list changes or the project is gone.
const VideoOutputVersionDTO* VideoEditProjectDTO::active_output() const {
  if (!output_versions || !active_output_id) return nullptr;
  for (const VideoOutputVersionDTO& v : *output_versions) {
    if (v.id == *active_output_id) return &v;
  }
  return nullptr;
}

bool VideoEditProjectDTO::active_output_changes_frame() const {
  const VideoOutputVersionDTO* active = active_output();
  if (active == nullptr) return false;
  const VideoCanvasConfigDTO& c = active->canvas;
  const std::optional<PixelFrame> frame = cropped_frame();
  // A frame that cannot be computed counts as a change, and testing it first guards the
  // dereferences that follow. The offsets, padding and radius are compared exactly with zero, so
  // even a tiny value counts.
  return !frame || c.width_pixels != frame->width || c.height_pixels != frame->height ||
         c.content_frame.has_value() || c.content_mode != VideoCanvasContentModeDTO::fit || c.offset_x != 0 ||
         c.offset_y != 0 || c.padding != 0 || c.corner_radius != 0 || c.shadow;
}

namespace {

bool is_caption_id(std::string_view id) { return id.starts_with("caption-en-") || id.starts_with("caption-zh-"); }

}  // namespace

// Keeps the number and order of the overlays. Without an active version, or when it has no caption
// style, they are returned as they are.
std::vector<VideoEditEffectDTO> VideoEditProjectDTO::output_effects() const {
  const VideoOutputVersionDTO* active = active_output();
  if (active == nullptr || !active->caption_style) return overlays;
  const VideoCaptionStyleDTO& style = *active->caption_style;
  std::vector<VideoEditEffectDTO> out;
  out.reserve(overlays.size());
  for (const VideoEditEffectDTO& effect : overlays) {
    const TextVideoEffectDTO* text = effect.as<TextVideoEffectDTO>();
    // A text effect is a caption only by its id prefix; other texts keep their own place and size.
    // The null test must come before the id is read.
    if (text == nullptr || !is_caption_id(text->id)) {
      out.push_back(effect);
      continue;
    }
    // Works on a copy, so the stored overlay keeps its own rectangle, scale and anchor.
    TextVideoEffectDTO caption = *text;
    caption.rect = style.rect;
    caption.font_scale = style.font_scale;
    caption.anchor = VideoLayerAnchorDTO::canvas;
    out.push_back(std::move(caption));
  }
  return out;
}

// Members are read in this order, and the first failure decides which error the caller sees.
Result<VideoEditProjectDTO> VideoEditProjectDTO::from_json(const Json& value, std::string_view path) {
  const Fields f = VELMORA_TRY(Fields::object(value, path));
  VideoEditProjectDTO p;
  p.schema_version = VELMORA_TRY(f.required<std::int64_t>("schemaVersion"));
  p.revision = VELMORA_TRY(f.required<std::int64_t>("revision"));
  p.source = VELMORA_TRY(f.required<VideoEditSourceDTO>("source"));
  p.clips = VELMORA_TRY(f.required<std::vector<VideoEditClipDTO>>("clips"));
  p.crop = VELMORA_TRY(f.required<NormalizedVideoCropDTO>("crop"));
  p.camera = VELMORA_TRY(f.optional<VideoCameraLayerDTO>("camera"));
  p.overlays = VELMORA_TRY(f.required<std::vector<VideoEditEffectDTO>>("overlays"));
  p.cover_frame_ms = VELMORA_TRY(f.optional<std::int64_t>("coverFrameMs"));
  p.output_versions = VELMORA_TRY(f.optional<std::vector<VideoOutputVersionDTO>>("outputVersions"));
  p.active_output_id = VELMORA_TRY(f.optional<std::string>("activeOutputId"));
  p.narration_audio = VELMORA_TRY(f.optional<NarrationAudioSettingsDTO>("narrationAudio"));
  return p;
}

// Uses the same keys as from_json; a new field has to be added to both, or it is lost when a
// project is written and read again.
Json VideoEditProjectDTO::to_json() const {
  Json j = Json::object();
  put(j, "schemaVersion", schema_version);
  put(j, "revision", revision);
  put(j, "source", source);
  put(j, "clips", clips);
  put(j, "crop", crop);
  put(j, "camera", camera);
  put(j, "overlays", overlays);
  put(j, "coverFrameMs", cover_frame_ms);
  put(j, "outputVersions", output_versions);
  put(j, "activeOutputId", active_output_id);
  put(j, "narrationAudio", narration_audio);
  return j;
}

}  // namespace velmora::native::video_edit_models
