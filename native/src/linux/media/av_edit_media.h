#pragma once
// The edit export's media work over FFmpeg: stream reads, exact freeze
// frames, the frame-by-frame render through the effect compositor, and the
// stream copy of passthrough exports.

#include "video_edit_exporter/edit_media.h"
#include "video_edit_exporter/output_validation.h"

namespace velmora::native::linux_platform::media {

class AvEditMedia final : public video_edit_exporter::EditMedia {
 public:
  cli::NativeResult<video_edit_exporter::EditAsset> open(const std::string& path) const override;
  cli::NativeResult<std::map<std::int64_t, image::Image>> freeze_frames(
      const std::string& path, std::span<const std::int64_t> times_ms) const override;
  cli::NativeResult<bool> can_copy_clips(
      const std::string& path, std::span<const video_edit_exporter::VideoEditCompositionInsertion> clips) const override;
  cli::NativeResult<void> render(const video_edit_exporter::RenderJob& job,
                                 const video_edit_exporter::RenderTarget& target) const override;
  cli::NativeResult<void> copy(const std::string& source_path, const video_edit_exporter::BuiltComposition& composition,
                               const video_edit_exporter::RenderTarget& target) const override;
};

class AvWrittenMediaReader final : public video_edit_exporter::WrittenMediaReader {
 public:
  cli::NativeResult<video_edit_exporter::WrittenMedia> read(const std::string& path) const override;
};

}  // namespace velmora::native::linux_platform::media
