#pragma once
// The media work of an edit export, behind one interface so that the export's
// rules stay free of FFmpeg: reading a recording's streams, decoding freeze
// frames, rendering the built composition and copying kept samples.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "image/image.h"
#include "protocol/native_failure.h"
#include "video_edit_exporter/built_composition.h"
#include "video_edit_models/edit_enums.h"

namespace velmora::native::video_edit_exporter {

struct EditAsset {
  bool composable = false;  // every stream decodable
  std::optional<double> duration_seconds;
  std::vector<EditVideoTrack> video;  // in container order
  std::int64_t audio_track_count = 0;
};

// Where a render goes: an exclusively created file, written through its
// descriptor; the path only names it for reads back.
struct RenderTarget {
  int fd = -1;
  std::string path;
};

struct RenderJob {
  std::string source_path;
  std::optional<std::string> camera_path;  // read only with a camera track
  const BuiltComposition* composition = nullptr;
  video_edit_models::RecordingCodec codec = video_edit_models::RecordingCodec::h264;
};

class EditMedia {
 public:
  virtual ~EditMedia() = default;
  // Blocking. A file that cannot be opened is invalidMedia.
  virtual protocol::NativeResult<EditAsset> open(const std::string& path) const = 0;
  // The stored (unoriented) frame shown at each time, decoded exactly; any
  // failure is invalidMedia.
  virtual protocol::NativeResult<std::map<std::int64_t, image::Image>> freeze_frames(
      const std::string& path, std::span<const std::int64_t> times_ms) const = 0;
  // Whether the kept samples of every clip can be copied as they are: each
  // clip starts on a key frame and no frame is shown out of decode order.
  virtual protocol::NativeResult<bool> can_copy_clips(const std::string& path,
                                                 std::span<const VideoEditCompositionInsertion> clips) const = 0;
  virtual protocol::NativeResult<void> render(const RenderJob& job, const RenderTarget& target) const = 0;
  // The kept samples of the screen video and every audio track, joined.
  virtual protocol::NativeResult<void> copy(const std::string& source_path, const BuiltComposition& composition,
                                       const RenderTarget& target) const = 0;
};

}  // namespace velmora::native::video_edit_exporter
