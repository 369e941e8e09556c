#pragma once
// What a new edit project starts from: the clips around the rejected footage,
// the camera bubble, and the "Original" output version. Pure functions over
// plain records; the identifiers they mint are fresh version 4 UUIDs.

#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "editor/commands/editor_errors.h"
#include "editor/types/project.h"
#include "recording/types/markers.h"
#include "recording/types/settings.h"

namespace velmora::editor::commands {

// The source cut into clips that leave out the rejected ranges. Gaps shorter
// than 100 ms are dropped instead of becoming tiny clips, and a range ending
// within 100 ms of the end has no effect.
std::expected<std::vector<types::VideoEditClip>, CommandError> default_clips_excluding_rejected(
    std::uint64_t duration_ms, std::span<const recording::types::RecordingRejectedRange> rejected);

// The default bubble size in pixels for a share video of `width` × `height`:
// a fifth of the width (at most 384), three quarters of that high, both even.
// A height below 2 is taken as 2.
struct BubblePixels {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const BubblePixels&) const = default;
};
BubblePixels default_bubble_pixels(std::uint32_t width, std::uint32_t height);

// The default bubble as fractions of the frame, set in from the chosen corner
// by a margin of at most 24 px.
types::NormalizedRect default_camera_rect(std::uint32_t width, std::uint32_t height,
                                          recording::types::CameraPosition position);

// The default layer: visible, rounded, at `default_camera_rect`.
types::VideoCameraLayer default_camera_layer(const types::VideoEditSource& source,
                                             recording::types::CameraPosition position);

// An output version showing `crop` of `source` on a canvas of the cropped size,
// each side rounded down to an even number of at least 2.
types::VideoOutputVersion default_output_version(const types::VideoEditSource& source,
                                                 const types::NormalizedCrop& crop, std::string name);

}  // namespace velmora::editor::commands
