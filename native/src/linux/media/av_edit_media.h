#pragma once
// The edit export's media work over FFmpeg: stream reads, exact freeze
// frames, the frame-by-frame render through the effect compositor, and the
// stream copy of passthrough exports.

#include <sys/types.h>

#include <ctime>
#include <mutex>
#include <optional>

#include "linux/media/av_handles.h"
#include "video_edit_exporter/edit_media.h"
#include "video_edit_exporter/output_validation.h"

namespace velmora::native::linux_platform::media {

class AvEditMedia final : public video_edit_exporter::EditMedia {
 public:
  protocol::NativeResult<video_edit_exporter::EditAsset> open(const std::string& path) const override;
  protocol::NativeResult<std::map<std::int64_t, image::Image>> freeze_frames(
      const std::string& path, std::span<const std::int64_t> times_ms) const override;
  protocol::NativeResult<bool> can_copy_clips(
      const std::string& path, std::span<const video_edit_exporter::VideoEditCompositionInsertion> clips) const override;
  protocol::NativeResult<void> render(const video_edit_exporter::RenderJob& job,
                                 const video_edit_exporter::RenderTarget& target) const override;
  protocol::NativeResult<void> copy(const std::string& source_path, const video_edit_exporter::BuiltComposition& composition,
                               const video_edit_exporter::RenderTarget& target) const override;

 private:
  // An export asks for its source's streams, then whether its clips can be
  // copied, then for the copy; each opening probes the streams again, which
  // decodes their first frames. The last source opened is kept for the next
  // call while the file is the same one, unchanged.
  struct FileIdentity {
    std::string path;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
  };
  static std::optional<FileIdentity> identify(const std::string& path);
  static bool same(const FileIdentity& a, const FileIdentity& b);
  struct Source {
    std::optional<FileIdentity> identity;  // taken before the file was opened
    FormatInput input;
  };
  protocol::NativeResult<Source> take_input(const std::string& path) const;
  void keep_input(Source source) const;

  mutable std::mutex kept_mutex_;
  mutable std::optional<FileIdentity> kept_identity_;  // guarded by kept_mutex_
  mutable FormatInput kept_;                           // guarded by kept_mutex_
};

class AvWrittenMediaReader final : public video_edit_exporter::WrittenMediaReader {
 public:
  protocol::NativeResult<video_edit_exporter::WrittenMedia> read(const std::string& path) const override;
};

}  // namespace velmora::native::linux_platform::media
