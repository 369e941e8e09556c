#pragma once
// The helper's own check of an edit project, made before any media work: it
// trusts nothing the main application checked. The checks run in a fixed order,
// the first failure ends them, and nothing is corrected or clamped. Only the
// project is read; no file is touched.

#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>
#include <vector>

#include "protocol/video_edit_export_error.h"
#include "video_edit_models/edit_project.h"

namespace velmora::native::video_edit_models {

using protocol::VideoEditExportError;

// invalidCrop for a crop outside the rectangle rule, invalidProject for every
// other refusal. A project whose output duration, clip lengths or cropped frame
// would not fit a signed 64-bit integer is refused as invalidProject.
std::expected<void, VideoEditExportError> validate(const VideoEditProjectDTO& project, std::string_view session_id,
                                                   std::string_view source_path);

// Whether the members of the effect's own kind are in range; the common members
// (id, times) are validate's.
bool payload_is_valid(const VideoEditEffectDTO& effect, std::int64_t source_duration_ms);

// Finite; x, y at least 0; width, height at least 0.02; x + width and y + height
// at most the smallest double above 1.
bool rect_is_valid(const NormalizedVideoRectDTO& rect);
// "#" then 6 or 8 hexadecimal digits.
bool color_is_valid(std::string_view color);

// The sum of the clips' lengths at their rates, each rounded to a whole
// millisecond; none when a length or the sum does not fit 64 bits.
std::optional<std::int64_t> output_duration_ms(const std::vector<VideoEditClipDTO>& clips);

}  // namespace velmora::native::video_edit_models
