/*
 * Decides whether a rendered file may be accepted, from facts the reader has already collected,
 * and builds the export reply from the same facts. The checks run from cheap to specific: file,
 * duration, video stream, codec tag, shown size, audio. The order matters, since later steps
 * dereference values that earlier ones proved present.
 */
#include "video_edit_exporter/output_validation.h"

#include <algorithm>
#include <cmath>

#include "video_edit_exporter/crop_plan.h"
#include "video_edit_models/edit_numbers.h"

namespace velmora::native::video_edit_exporter {

using protocol::VideoEditExportError;

protocol::NativeResult<video_edit_models::VideoEditExportPayload> validate_output(
    const WrittenMedia& media, const std::string& path, const video_edit::RenderSize& expected_size,
    video_edit_models::RecordingCodec expected_codec) {
  const auto failed = std::unexpected(protocol::NativeFailure{VideoEditExportError::exportFailed});
  if (!media.regular_file || media.size_bytes <= 0) return failed;
  if (!media.duration_seconds || !std::isfinite(*media.duration_seconds) || !(*media.duration_seconds > 0))
    return failed;
  // The reply carries whole milliseconds: 12.3456 s becomes 12345.6 and is reported as 12346.
  const auto duration_ms = video_edit_models::rounded_int64(*media.duration_seconds * 1000.0);
  if (!duration_ms) return failed;
  if (media.video.empty()) return failed;

  const WrittenVideoStream& video = media.video.front();
  const char* tag = expected_codec == video_edit_models::RecordingCodec::hevc ? "hvc1" : "avc1";
  if (video.codec_tag != tag) return failed;

  const RenderSize shown = oriented_size({static_cast<double>(video.width), static_cast<double>(video.height)},
                                         video.transform);
  // A transform can turn or flip the axes and leave a negative extent, so only magnitudes are
  // compared. Both sides are rounded, so an expected width of 1279.6 matches a shown 1280.
  const auto width = video_edit_models::rounded_int64(std::abs(shown.width));
  const auto height = video_edit_models::rounded_int64(std::abs(shown.height));
  const auto expected_width = video_edit_models::rounded_int64(expected_size.width);
  const auto expected_height = video_edit_models::rounded_int64(expected_size.height);
  if (!width || !height || !expected_width || !expected_height) return failed;
  if (*width != *expected_width || *height != *expected_height) return failed;

  // True for an empty list, so a silent movie passes.
  if (!std::ranges::all_of(media.audio_is_aac, [](bool aac) { return aac; })) return failed;
  return video_edit_models::VideoEditExportPayload{path, *duration_ms, *width, *height, media.size_bytes};
}

}  // namespace velmora::native::video_edit_exporter
